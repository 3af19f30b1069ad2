// make_bench_fido: writes the Fido *.MSG directory of the message reader benchmark.
//
//   make_bench_fido [--upper-case] DIRECTORY [COUNT]
//
// COUNT messages (5,000 by default) are written as 2.msg, 3.msg, ... into DIRECTORY (which
// must exist), or as 2.MSG, 3.MSG, ... with --upper-case, as DOS programs name them; each a
// stored message as mail programs leave them: a 190-byte header from one of a few senders to
// one of a few hundred users, with a subject and a date, an INTL line and a text of a few
// lines, and the closing zero byte.  The files are written straight, not saved
// one by one: the benchmark times the reading, and saving flushes every file to disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultCount = 5000;

void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size,
             const std::string& text) {
  for (std::size_t i = 0; i < text.size() && i + 1 < size; ++i) bytes[offset + i] = text[i];
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::vector<std::uint8_t> Message(int i) {
  static const char* const kSenders[] = {"The Votaris", "John Sysop", "Carol King", "Dave Brubeck"};
  std::vector<std::uint8_t> bytes(190, 0);
  PutText(bytes, 0, 36, kSenders[i % 4]);
  PutText(bytes, 36, 36, "User " + std::to_string(i % 300));
  PutText(bytes, 72, 72, "Expired question " + std::to_string(i));
  PutText(bytes, 144, 20, "15 Jun 95  21:05:00");
  PutWord(bytes, 166, 1);    // destination node
  PutWord(bytes, 168, 10);   // origin node
  PutWord(bytes, 172, 250);  // origin net
  PutWord(bytes, 174, 250);  // destination net
  PutWord(bytes, 186, 0x0100);
  const std::string text =
      "\x01INTL 2:250/1 2:250/10\r"
      "Question: Which BBS software do you run at home?\r"
      "  Remote Access   12 votes   60%\r"
      "  Maximus          5 votes   25%\r"
      "  Wildcat!         3 votes   15%\r";
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const bool upper_case = argc > 1 && std::string(argv[1]) == "--upper-case";
  if (upper_case) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_bench_fido [--upper-case] DIRECTORY [COUNT]\n");
    return 2;
  }
  const int count = argc == 3 ? std::atoi(argv[2]) : kDefaultCount;
  if (count < 1 || count > 65534) {
    std::fprintf(stderr, "make_bench_fido: COUNT must be a number from 1 to 65534\n");
    return 2;
  }
  for (int i = 1; i <= count; ++i) {
    const std::string path =
        std::string(argv[1]) + "/" + std::to_string(i + 1) + (upper_case ? ".MSG" : ".msg");
    const std::vector<std::uint8_t> bytes = Message(i);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_bench_fido: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
