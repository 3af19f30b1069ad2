// make_bench_jam: writes the JAM area of the message reader benchmark.
//
//   make_bench_jam AREA [COUNT]
//
// AREA is the area's path and base name (AREA.jhr, .jdt, .jdx and .jlr are made); COUNT
// messages (20,000 by default) are saved into it one by one, as the maintenance run saves its
// reports: each from one of a few senders to one of a few hundred users, with a subject, an
// origin and a destination address and a text of a few lines.  The same area is written every
// time.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_message.h"
#include "msgbase/jam_base.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/real_file_system.h"

namespace kvot {
namespace {

constexpr int kDefaultCount = 20000;

int Run(Env& env, const std::string& area, int count) {
  std::unique_ptr<msg::JamMessageBase> base = msg::JamMessageBase::Create(env);
  if (!base) {
    std::fprintf(stderr, "make_bench_jam: not enough memory\n");
    return 1;
  }
  base->SetBasePath(area);
  if (std::uint16_t rc = base->CreateBase(0, 0); rc != 0) {
    std::fprintf(stderr, "make_bench_jam: cannot create %s: error %u\n", area.c_str(), rc);
    return 1;
  }
  if (std::uint16_t rc = base->OpenBase(); rc != 0) {
    std::fprintf(stderr, "make_bench_jam: cannot open %s: error %u\n", area.c_str(), rc);
    return 1;
  }
  for (int i = 1; i <= count; ++i) {
    PutBenchMessage(*base, i);
    base->SetOrigAddress(msg::NetAddress{.zone = 2, .net = 250, .node = 10, .point = 0});
    base->SetDestAddress(msg::NetAddress{.zone = 2, .net = 250, .node = 1, .point = 0});
    if (std::uint16_t rc = base->SaveMessage(); rc != 0) {
      std::fprintf(stderr, "make_bench_jam: saving message %d failed: error %u\n", i, rc);
      return 1;
    }
  }
  base->CloseBase();
  return 0;
}

}  // namespace
}  // namespace kvot

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_bench_jam AREA [COUNT]\n");
    return 2;
  }
  const int count = argc == 3 ? std::atoi(argv[2]) : kvot::kDefaultCount;
  if (count < 1) {
    std::fprintf(stderr, "make_bench_jam: COUNT must be a positive number\n");
    return 2;
  }
  kvot::RealFileSystem files;
  kvot::FixedClock clock;  // every message of the benchmark's area dated alike
  kvot::SystemSleeper sleeper;
  kvot::Env env{.files = files, .clock = clock, .sleeper = sleeper};
  return kvot::Run(env, argv[1], count);
}
