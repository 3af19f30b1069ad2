/*
 * Finds the compiled description of a terminal on disk and reduces it to a few flags and numbers.
 * LookUpTerminal builds candidate paths from SearchDirectories, loads each one with ReadEntry and
 * passes the bytes to ParseTerminfo; the first entry that decodes is the answer. A file that is
 * missing, too large or damaged does not end the search, which just goes on to the next candidate.
 * Nothing is kept between calls, so each lookup reads the environment and the files afresh.
 */
#include "platform/terminal_capabilities.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/coding.h"

namespace kvot {
namespace {

constexpr int kLegacyMagic = 0432;     // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
constexpr std::size_t kHeaderSize = 12;
// An entry is small; anything much larger is not one.
constexpr std::size_t kMaximumEntrySize = 1 << 20;

// Positions in the numbers and strings sections, as every compiled entry has them.
constexpr std::size_t kColumnsNumber = 0;
constexpr std::size_t kLinesNumber = 2;
constexpr std::size_t kColoursNumber = 13;
constexpr std::size_t kCursorAddressString = 10;
constexpr std::size_t kBlinkString = 26;
constexpr std::size_t kBoldString = 27;
constexpr std::size_t kReverseString = 34;
constexpr std::size_t kSetForegroundString = 359;

// Does no bounds check: the caller must know that two bytes exist at `at`. The cast brings back
// the sign, so 0xFFFF becomes -1, which the parser takes as absent.
int Signed16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(DecodeFixed16(&bytes[at]));
}

std::int32_t Signed32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(DecodeFixed32(&bytes[at]));
}

std::optional<std::vector<std::uint8_t>> ReadEntry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  char buffer[4096];
  // The read that meets the end of the file fails but may still have delivered bytes, so gcount()
  // decides. A file of 5000 bytes gives 4096, then 904 with the stream already failed, then 0,
  // which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    if (bytes.size() > kMaximumEntrySize) return std::nullopt;
  }
  return bytes;
}

// The directories searched, in order.
std::vector<std::string> SearchDirectories() {
  std::vector<std::string> directories;
  auto variable = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
  };
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const std::string terminfo = variable("TERMINFO"); !terminfo.empty()) {
    directories.push_back(terminfo);
  }
  if (const std::string home = variable("HOME"); !home.empty()) {
    directories.push_back(home + "/.terminfo");
  }
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr) {
    std::string_view rest(dirs);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view directory = rest.substr(0, colon);
      // An empty element can stand anywhere: "/a::/b" gives /a, the system directories, then /b. A
      // variable that is set but empty is one empty element.
      if (directory.empty()) {
        directories.insert(directories.end(), system.begin(), system.end());
      } else {
        directories.emplace_back(directory);
      }
      // Must come before the prefix is removed: npos + 1 wraps to 0, so the last element would be
      // taken again without end.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  directories.insert(directories.end(), system.begin(), system.end());
  return directories;
}

}  // namespace

std::optional<TerminalCapabilities> ParseTerminfo(std::span<const std::uint8_t> entry) {
  // The header fields below are read unchecked, so all twelve bytes have to be there first.
  if (entry.size() < kHeaderSize) return std::nullopt;
  const int magic = Signed16(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const std::size_t number_size = magic == kExtendedMagic ? 4 : 2;
  const int names_size = Signed16(entry, 2);
  const int booleans = Signed16(entry, 4);
  const int numbers = Signed16(entry, 6);
  const int strings = Signed16(entry, 8);
  const int table_size = Signed16(entry, 10);
  // A negative size would turn into a huge offset in the unsigned sums below.
  if (names_size < 0 || booleans < 0 || numbers < 0 || strings < 0 || table_size < 0) {
    return std::nullopt;
  }
  // With 20 bytes of names and 7 booleans this gives 39, rounded up to 40; ten 16-bit numbers then
  // put the string offsets at 60.
  std::size_t at = kHeaderSize + static_cast<std::size_t>(names_size + booleans);
  at += at % 2;  // numbers start on an even offset
  const std::size_t numbers_at = at;
  const std::size_t strings_at = numbers_at + static_cast<std::size_t>(numbers) * number_size;
  const std::size_t table_at = strings_at + static_cast<std::size_t>(strings) * 2;
  const std::size_t table_end = table_at + static_cast<std::size_t>(table_size);
  // Once this holds, an index below its section's count cannot read outside the entry, and the
  // lambdas below rely on that. Bytes after the table are allowed.
  if (table_end > entry.size()) return std::nullopt;

  auto number = [&](std::size_t index) {
    if (index >= static_cast<std::size_t>(numbers)) return 0;
    const std::size_t offset = numbers_at + index * number_size;
    const std::int32_t value = number_size == 4 ? Signed32(entry, offset) : Signed16(entry, offset);
    return value < 0 ? 0 : static_cast<int>(value);
  };
  // A string is present when its offset lies inside the table and it ends there.
  bool damaged = false;
  auto has_string = [&](std::size_t index) {
    // An entry may stop before this index; that means the string is absent, not that the entry is
    // damaged.
    if (index >= static_cast<std::size_t>(strings)) return false;
    const int offset = Signed16(entry, strings_at + index * 2);
    if (offset < 0) return false;
    if (offset >= table_size) {
      damaged = true;
      return false;
    }
    for (std::size_t i = table_at + static_cast<std::size_t>(offset); i < table_end; ++i) {
      if (entry[i] == 0) return true;
    }
    damaged = true;
    return false;
  };

  TerminalCapabilities capabilities;
  capabilities.moves_cursor = has_string(kCursorAddressString);
  capabilities.bold = has_string(kBoldString);
  capabilities.reverse = has_string(kReverseString);
  capabilities.blink = has_string(kBlinkString);
  capabilities.colours = has_string(kSetForegroundString) ? number(kColoursNumber) : 0;
  capabilities.columns = number(kColumnsNumber);
  capabilities.lines = number(kLinesNumber);
  // Tested once after the lookups, because has_string only records damage. A further has_string
  // call has to go above this line.
  if (damaged) return std::nullopt;
  return capabilities;
}

std::optional<TerminalCapabilities> LookUpTerminal(std::string_view term) {
  // The name becomes part of a path, so it must be a single plain component. Refusing the empty
  // name also makes front() valid below.
  if (term.empty() || term == "." || term == ".." || term.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  char hex[3];
  // For "xterm" this gives "78". The unsigned cast keeps a byte above 0x7F from being
  // sign-extended into more than two digits.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term.front()));
  const std::string name(term);
  for (const std::string& directory : SearchDirectories()) {
    for (const std::string& subdirectory : {std::string(1, term.front()), std::string(hex)}) {
      const std::optional<std::vector<std::uint8_t>> entry =
          ReadEntry(directory + "/" + subdirectory + "/" + name);
      if (!entry) continue;
      if (const std::optional<TerminalCapabilities> capabilities = ParseTerminfo(*entry)) {
        return capabilities;
      }
    }
  }
  return std::nullopt;
}

}  // namespace kvot
