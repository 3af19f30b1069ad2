/*
 * Checks the terminfo reader in two ways: against entries built in memory and against those
 * installed on the system. EntryParts describes an entry, Entry turns it into bytes, and
 * ParseTerminfo must give back the capabilities or nothing. The damaged cases patch a good entry
 * at fixed offsets, so they depend on the exact layout Entry produces. LookUpTerminal is tried
 * with real terminal names, with tput as the reference for colours, and with search paths set in
 * the environment.
 */
#include "platform/terminal_capabilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "test_support.h"

namespace kvot {
namespace {

// A compiled terminfo entry: the legacy form (16-bit numbers) or the one with 32-bit numbers.
struct EntryParts {
  bool wide_numbers = false;
  std::string names = "kvot-test|a terminal of the tests";
  int booleans = 3;
  std::map<int, std::int32_t> numbers;  // index -> value; the others absent (-1)
  std::map<int, std::string> strings;   // index -> text; the others absent
  int number_count = 16;
  // Keys in strings must stay below this count, because Entry uses them to index a vector of this
  // size. 360 just makes room for index 359.
  int string_count = 360;
};

// Low byte first. A value of -1 becomes FF FF, the mark of an absent number or string.
void Put16(std::vector<std::uint8_t>* bytes, int value) {
  bytes->push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes->push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

std::vector<std::uint8_t> Entry(const EntryParts& parts) {
  std::string table;
  std::vector<int> offsets(static_cast<std::size_t>(parts.string_count), -1);
  for (const auto& [index, text] : parts.strings) {
    // The offset counts from the start of the string table. The map runs in index order, so
    // Colourful's entry 10 gets 0 and entry 26 gets 17, after 16 characters and a NUL.
    offsets[static_cast<std::size_t>(index)] = static_cast<int>(table.size());
    table += text;
    table += '\0';
  }
  std::vector<std::uint8_t> bytes;
  // The magic number tells the reader how wide the numbers are, so it has to agree with the loop
  // that writes them.
  Put16(&bytes, parts.wide_numbers ? 01036 : 0432);
  // The size includes the NUL pushed after the names.
  Put16(&bytes, static_cast<int>(parts.names.size() + 1));
  Put16(&bytes, parts.booleans);
  Put16(&bytes, parts.number_count);
  Put16(&bytes, parts.string_count);
  Put16(&bytes, static_cast<int>(table.size()));
  bytes.insert(bytes.end(), parts.names.begin(), parts.names.end());
  bytes.push_back(0);
  for (int i = 0; i < parts.booleans; ++i) bytes.push_back(1);
  // Numbers start on an even offset. With the defaults, 12 bytes of header, 34 of names and 3
  // booleans make 49, so one byte is added.
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  for (int i = 0; i < parts.number_count; ++i) {
    const auto found = parts.numbers.find(i);
    const std::int32_t value = found == parts.numbers.end() ? -1 : found->second;
    Put16(&bytes, value);
    // The upper half follows the lower one. 0x1000000 gives 00 00 00 01, and -1 stays -1 when
    // shifted, giving four FF bytes.
    if (parts.wide_numbers) Put16(&bytes, value >> 16);
  }
  for (int offset : offsets) Put16(&bytes, offset);
  bytes.insert(bytes.end(), table.begin(), table.end());
  return bytes;
}

// An entry with cols, lines, colors and cup, bold, rev, blink, setaf.
EntryParts Colourful() {
  EntryParts parts;
  parts.numbers = {{0, 80}, {2, 24}, {13, 8}};
  parts.strings = {{10, "\x1b[%i%p1%d;%p2%dH"},
                   {26, "\x1b[5m"},
                   {27, "\x1b[1m"},
                   {34, "\x1b[7m"},
                   {359, "\x1b[3%p1%dm"}};
  return parts;
}

TEST(TerminfoTest, ReadsTheCapabilitiesAtTheirPlaces) {
  const TerminalCapabilities colourful{.moves_cursor = true,
                                       .colours = 8,
                                       .bold = true,
                                       .reverse = true,
                                       .blink = true,
                                       .columns = 80,
                                       .lines = 24};
  EXPECT_EQ(ParseTerminfo(Entry(Colourful())), colourful);

  EntryParts wide = Colourful();
  wide.wide_numbers = true;
  wide.numbers[13] = 0x1000000;  // direct colour: more than 16 bits
  TerminalCapabilities direct = colourful;
  direct.colours = 0x1000000;
  EXPECT_EQ(ParseTerminfo(Entry(wide)), direct);

  EntryParts odd = Colourful();  // names and booleans end on an odd offset: one byte of padding
  // 12 + 34 + 4 = 50 is even, so Entry adds no byte here, whereas the 3 booleans of the other
  // entries end at 49. The reader has to cope with both.
  odd.booleans = 4;
  EXPECT_EQ(ParseTerminfo(Entry(odd)), colourful);

  EntryParts without_setaf = Colourful();  // colours it cannot select do not count
  without_setaf.strings.erase(359);
  // The number 8 is still in the entry, but without the string to select a colour the result is 0.
  TerminalCapabilities monochrome = colourful;
  monochrome.colours = 0;
  EXPECT_EQ(ParseTerminfo(Entry(without_setaf)), monochrome);

  EntryParts cancelled = Colourful();  // -2: cancelled, as absent
  cancelled.numbers[13] = -2;
  cancelled.strings.erase(27);
  // Starts from monochrome because a cancelled number also gives 0 colours, even with setaf
  // present.
  TerminalCapabilities plain = monochrome;
  plain.bold = false;
  EXPECT_EQ(ParseTerminfo(Entry(cancelled)), plain);

  EntryParts short_sections;  // an old entry that stops before the colours
  // Numbers stop at index 2 and strings at 29, so 13, 34 and 359 lie beyond the sections. The
  // reader must take them as absent and not read on into the next section.
  short_sections.number_count = 3;
  short_sections.string_count = 30;
  short_sections.numbers = {{0, 80}, {2, 24}};
  short_sections.strings = {{10, "\x1b[%i%p1%d;%p2%dH"}, {27, "\x1b[1m"}};
  EXPECT_EQ(ParseTerminfo(Entry(short_sections)),
            (TerminalCapabilities{.moves_cursor = true, .bold = true, .columns = 80, .lines = 24}));
}

TEST(TerminfoTest, DamagedEntriesAreNoEntries) {
  const std::vector<std::uint8_t> good = Entry(Colourful());
  std::vector<std::uint8_t> wrong_magic = good;
  wrong_magic[0] = 0x1B;
  std::vector<std::uint8_t> cut = good;
  // The header still announces the full table, which now runs 3 bytes past the end.
  cut.resize(cut.size() - 3);
  std::vector<std::uint8_t> outside = good;  // cup's offset past the table
  // Header, names with their NUL, booleans, padding and 16 two-byte numbers: 82. The offset of
  // string 10 is therefore at byte 102. Changing the names or counts in EntryParts moves this.
  const std::size_t strings_at = 12 + 34 + 3 + 1 + 16 * 2;
  // Together the two bytes read 0x7FF0, or 32752, while the table holds only 42 bytes.
  outside[strings_at + 10 * 2] = 0xF0;
  outside[strings_at + 10 * 2 + 1] = 0x7F;
  std::vector<std::uint8_t> unterminated = good;
  // The last byte of the entry is the NUL that ends the setaf string.
  unterminated.back() = 'm';
  std::vector<std::uint8_t> negative = good;  // a negative section size
  // Byte 9 is the high half of the string count, so 360 (0x0168) turns into 0x8068, negative as a
  // signed 16-bit number.
  negative[9] = 0x80;
  for (const auto& [name, bytes] : std::map<std::string, std::vector<std::uint8_t>>{
           {"empty", {}},
           {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12)},
           {"wrong magic", wrong_magic},
           {"cut short", cut},
           {"offset outside the table", outside},
           {"string without its end", unterminated},
           {"negative size", negative}}) {
    EXPECT_EQ(ParseTerminfo(bytes), std::nullopt) << name;
  }
}

// What the installed terminfo library says (tput, run as a black box): the number of colours
// where setaf selects them, else 0.
int TputColours(const std::string& term) {
  const testing::ProcessResult setaf =
      testing::RunProcess({"/usr/bin/tput", "-T", term, "setaf", "1"});
  if (setaf.exit_code != 0) return 0;
  const testing::ProcessResult colors =
      testing::RunProcess({"/usr/bin/tput", "-T", term, "colors"});
  // tput may print -1 for a terminal without colours, which counts as 0 here.
  return std::max(0, std::atoi(colors.standard_output.c_str()));
}

TEST(TerminfoTest, TheInstalledEntriesReadAsTheTerminfoLibraryReadsThem) {
  const struct {
    const char* term;
    bool moves_cursor;
    int colours;
  } cases[] = {
      {"vt100", true, 0}, {"xterm", true, 8}, {"xterm-256color", true, 256},
      {"dumb", false, 0}, {"linux", true, 8},
  };
  for (const auto& c : cases) {
    const std::optional<TerminalCapabilities> found = LookUpTerminal(c.term);
    ASSERT_TRUE(found.has_value()) << c.term;
    EXPECT_EQ(found->moves_cursor, c.moves_cursor) << c.term;
    EXPECT_EQ(found->colours, c.colours) << c.term;
  }
  EXPECT_TRUE(LookUpTerminal("vt100")->bold);
  EXPECT_TRUE(LookUpTerminal("vt100")->reverse);
  EXPECT_EQ(LookUpTerminal("vt100")->lines, 24);

  // The fixed names above have been checked by now; only the comparison needs tput.
  if (!testing::PathExists("/usr/bin/tput")) GTEST_SKIP() << "tput (ncurses-bin) is not installed";
  int compared = 0;
  for (const auto& letter : std::filesystem::directory_iterator("/lib/terminfo")) {
    for (const auto& entry : std::filesystem::directory_iterator(letter.path())) {
      const std::string term = entry.path().filename();
      const std::optional<TerminalCapabilities> found = LookUpTerminal(term);
      ASSERT_TRUE(found.has_value()) << term;
      EXPECT_EQ(found->colours, TputColours(term)) << term;
      ++compared;
    }
  }
  // Guards against a nearly empty directory, where the loops would compare next to nothing and
  // still pass.
  EXPECT_GT(compared, 10);
}

TEST(TerminfoTest, TheSearchFollowsTerminfoAndTheNameCannotLeaveTheDirectory) {
  testing::TempDir dir;
  ::mkdir(dir.File("6b").c_str(), 0777);  // the hexadecimal form of the first letter, "k"
  testing::WriteBytes(dir.File("6b/kvot-test"), Entry(Colourful()));
  ::setenv("TERMINFO", dir.path().c_str(), 1);
  // The result is kept and TERMINFO unset before the assertions, so a failed ASSERT cannot leave
  // the variable set for later tests.
  const std::optional<TerminalCapabilities> found = LookUpTerminal("kvot-test");
  ::unsetenv("TERMINFO");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->colours, 8);
  // The same name is unknown once TERMINFO is gone, which proves the entry came from the test's
  // directory.
  EXPECT_EQ(LookUpTerminal("kvot-test"), std::nullopt);

  ::setenv("TERMINFO_DIRS", (":" + dir.path()).c_str(), 1);  // the system's first, then ours
  EXPECT_TRUE(LookUpTerminal("kvot-test").has_value());
  EXPECT_TRUE(LookUpTerminal("vt100").has_value());
  ::unsetenv("TERMINFO_DIRS");

  // A name with a slash, a lone dot or no characters is refused before it can act as a path; the
  // last one is even an absolute path to an entry.
  for (const char* name : {"", ".", "..", "../v/vt100", "v/../vt100", "/lib/terminfo/v/vt100"}) {
    EXPECT_EQ(LookUpTerminal(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace kvot
