// make_bench_hudson: writes the Hudson Message Base of the message reader benchmark.
//
//   make_bench_hudson DIRECTORY [COUNT]
//
// COUNT messages (30,000 by default) are saved one by one into the base in DIRECTORY (which
// must exist; the base is made there), as the maintenance run saves its reports: message i goes
// to board i mod 200 + 1, so that every board's messages lie spread over the files as a BBS
// leaves them, each from one of a few senders to one of a few hundred users, with a subject and
// a text of a few lines.  The same base is written every time.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_message.h"
#include "msgbase/hudson_base.h"
#include "msgbase/message_base.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/real_file_system.h"

namespace kvot {
namespace {

constexpr int kDefaultCount = 30000;
// A Hudson base numbers its messages with 16 bits, and its text file holds at most FF00h blocks.
constexpr int kMaxCount = 65000;

int Run(Env& env, const std::string& directory, int count) {
  for (int i = 1; i <= count; ++i) {
    // The board is part of the base path: each message is saved by an object of its board.
    std::unique_ptr<msg::HudsonMessageBase> base = msg::HudsonMessageBase::Create(env);
    if (!base) {
      std::fprintf(stderr, "make_bench_hudson: not enough memory\n");
      return 1;
    }
    const auto board = static_cast<std::int16_t>(i % msg::kHudsonBoards + 1);
    base->SetBasePath(msg::HudsonBasePath(board, directory));
    if (std::uint16_t rc = base->OpenBase(); rc != 0) {
      std::fprintf(stderr, "make_bench_hudson: cannot open the base in %s: error %u\n",
                   directory.c_str(), rc);
      return 1;
    }
    PutBenchMessage(*base, i);
    if (std::uint16_t rc = base->SaveMessage(); rc != 0) {
      std::fprintf(stderr, "make_bench_hudson: saving message %d failed: error %u\n", i, rc);
      return 1;
    }
    base->CloseBase();
  }
  return 0;
}

}  // namespace
}  // namespace kvot

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_bench_hudson DIRECTORY [COUNT]\n");
    return 2;
  }
  const int count = argc == 3 ? std::atoi(argv[2]) : kvot::kDefaultCount;
  if (count < 1 || count > kvot::kMaxCount) {
    std::fprintf(stderr, "make_bench_hudson: COUNT must be a number from 1 to %d\n",
                 kvot::kMaxCount);
    return 2;
  }
  std::string directory = argv[1];
  if (directory.back() != '/') directory += '/';
  kvot::RealFileSystem files;
  kvot::FixedClock clock;  // every message of the benchmark's base dated alike
  kvot::SystemSleeper sleeper;
  kvot::Env env{.files = files, .clock = clock, .sleeper = sleeper};
  return kvot::Run(env, directory, count);
}
