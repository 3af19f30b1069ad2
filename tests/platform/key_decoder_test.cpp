/*
 * Checks how bytes from a terminal and curses key codes become keys, and how DOS attributes become
 * curses colours. DecodeKeyBytes looks at the start of a buffer and gives a status, a key and the
 * number of bytes used, so a caller can drop those bytes and decode the rest. Its second argument
 * tells whether more bytes may still come, which decides between waiting and settling for what is
 * there. The colour tests compare single attributes with a table first and then run through all
 * the attributes without blink.
 */
#include "platform/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include "platform/curses_terminal.h"

namespace kvot {
namespace {

using Status = KeyDecoding::Status;

TEST(KeyDecoderTest, SequencesOfTheCursorAndEditingKeys) {
  // The length is what one key uses up: "\x1b[Axyz" takes 3 bytes and leaves "xyz" for the next
  // call. Modifiers are read but dropped, so "\x1b[1;5C" is a plain right arrow of 6 bytes. An Esc
  // followed by something that starts no sequence is the Esc key alone, with length 1.
  const struct {
    const char* bytes;
    KeyName name;
    std::size_t length;
  } cases[] = {
      {"\x1b[A", KeyName::kUp, 3},
      {"\x1b[B", KeyName::kDown, 3},
      {"\x1b[C", KeyName::kRight, 3},
      {"\x1b[D", KeyName::kLeft, 3},
      {"\x1bOA", KeyName::kUp, 3},
      {"\x1bOD", KeyName::kLeft, 3},
      {"\x1b[H", KeyName::kHome, 3},
      {"\x1b[F", KeyName::kEnd, 3},
      {"\x1bOH", KeyName::kHome, 3},
      {"\x1bOF", KeyName::kEnd, 3},
      {"\x1b[1~", KeyName::kHome, 4},
      {"\x1b[7~", KeyName::kHome, 4},
      {"\x1b[4~", KeyName::kEnd, 4},
      {"\x1b[8~", KeyName::kEnd, 4},
      {"\x1b[2~", KeyName::kInsert, 4},
      {"\x1b[3~", KeyName::kDelete, 4},
      {"\x1b[5~", KeyName::kPageUp, 4},
      {"\x1b[6~", KeyName::kPageDown, 4},
      {"\x1b[1;5C", KeyName::kRight, 6},
      {"\x1b[3;2~", KeyName::kDelete, 6},
      {"\x1b[Z", KeyName::kShiftTab, 3},
      {"\x1bOM", KeyName::kEnter, 3},
      {"\r", KeyName::kEnter, 1},
      {"\n", KeyName::kEnter, 1},
      {"\x7f", KeyName::kBackspace, 1},
      {"\x08", KeyName::kBackspace, 1},
      {"\t", KeyName::kTab, 1},
      {"\x1b[Axyz", KeyName::kUp, 3},
      {"\x1b\x1b[A", KeyName::kEscape, 1},
      {"\x1bx", KeyName::kEscape, 1},
  };
  for (const auto& c : cases) {
    // Passing true also shows that a complete sequence is told at once, without waiting for more.
    const KeyDecoding decoding = DecodeKeyBytes(c.bytes, true);
    EXPECT_EQ(decoding.status, Status::kKey) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decoding.key, Key::Named(c.name)) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decoding.length, c.length) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoderTest, TypedCharactersBecomeCp437) {
  // The input is UTF-8 and the result a single CP437 byte, so the length counts input bytes: a
  // umlaut comes as two bytes and becomes 0x84. Control characters without a key name of their own
  // pass through unchanged.
  const struct {
    const char* bytes;
    std::uint8_t character;
    std::size_t length;
  } cases[] = {
      {"a", 'a', 1},
      {"~", '~', 1},
      {"\xc3\xa4", 0x84, 2},      // a umlaut
      {"\xc3\x84", 0x8E, 2},      // A umlaut
      {"\xc3\xa9", 0x82, 2},      // e acute
      {"\xe2\x96\x92", 0xB1, 3},  // medium shade
      {"\xc2\xa3", 0x9C, 2},      // pound sign
      {"\x01", 0x01, 1},          // Ctrl-A: a control character
      {"\x19", 0x19, 1},          // Ctrl-Y
  };
  for (const auto& c : cases) {
    const KeyDecoding decoding = DecodeKeyBytes(c.bytes, true);
    EXPECT_EQ(decoding.status, Status::kKey) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decoding.key, Key::Character(c.character))
        << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decoding.length, c.length) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoderTest, IncompleteSequencesWaitAndThenCountAsWhatTheyAre) {
  // Each row is the start of something longer. While more may come the decoder waits; once nothing
  // more comes, the whole fragment is used up, so that the rest of a broken sequence such as
  // "[1;5" is not taken for typed text.
  const struct {
    const char* bytes;
    Status with_more;
    Status without_more;
    std::size_t length_without_more;
  } cases[] = {
      {"\x1b", Status::kNeedMore, Status::kKey, 1},  // a lone Esc is the Esc key
      {"\x1b[", Status::kNeedMore, Status::kIgnored, 2},
      {"\x1b[1;5", Status::kNeedMore, Status::kIgnored, 5},
      {"\x1bO", Status::kNeedMore, Status::kIgnored, 2},
      {"\xc3", Status::kNeedMore, Status::kNoCp437Form, 1},
      {"\xe2\x96", Status::kNeedMore, Status::kNoCp437Form, 2},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(DecodeKeyBytes(bytes, true).status, c.with_more) << testing::PrintToString(bytes);
    const KeyDecoding decoding = DecodeKeyBytes(bytes, false);
    EXPECT_EQ(decoding.status, c.without_more) << testing::PrintToString(bytes);
    EXPECT_EQ(decoding.length, c.length_without_more) << testing::PrintToString(bytes);
  }
  // The table compares only status and length, so the key of a lone Esc is checked here.
  EXPECT_EQ(DecodeKeyBytes("\x1b", false).key, Key::Named(KeyName::kEscape));
}

TEST(KeyDecoderTest, CharactersWithoutACp437FormAndUnknownSequencesAreRefused) {
  // Refused input still has a length above 0, so a caller that skips it always moves on. Broken
  // input uses up only the bad part: after "\xc3(" the bracket is still there to be decoded, and
  // so is the \x01 that breaks off "\x1b[1".
  const struct {
    const char* bytes;
    Status status;
    std::size_t length;
  } cases[] = {
      {"\xe2\x82\xac", Status::kNoCp437Form, 3},      // euro sign
      {"\xf0\x9f\x98\x80", Status::kNoCp437Form, 4},  // an emoji
      {"\xff", Status::kNoCp437Form, 1},              // not UTF-8
      {"\xc3(", Status::kNoCp437Form, 1},             // broken UTF-8
      {"\x1b[15~", Status::kIgnored, 5},              // F5
      {"\x1bOP", Status::kIgnored, 3},                // F1
      {"\x1b[M", Status::kIgnored, 3},
      {"\x1b[1\x01", Status::kIgnored, 3},  // not a sequence: the rest stands alone
  };
  for (const auto& c : cases) {
    const KeyDecoding decoding = DecodeKeyBytes(c.bytes, true);
    EXPECT_EQ(decoding.status, c.status) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decoding.length, c.length) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(CursesTerminalTest, KeypadCodesOfTheKeysTheEditorUses) {
  const struct {
    int code;
    KeyName name;
  } cases[] = {{KEY_UP, KeyName::kUp},
               {KEY_DOWN, KeyName::kDown},
               {KEY_LEFT, KeyName::kLeft},
               {KEY_RIGHT, KeyName::kRight},
               {KEY_HOME, KeyName::kHome},
               {KEY_END, KeyName::kEnd},
               {KEY_PPAGE, KeyName::kPageUp},
               {KEY_NPAGE, KeyName::kPageDown},
               {KEY_IC, KeyName::kInsert},
               {KEY_DC, KeyName::kDelete},
               {KEY_BACKSPACE, KeyName::kBackspace},
               {KEY_ENTER, KeyName::kEnter},
               {KEY_A1, KeyName::kHome},
               {KEY_C3, KeyName::kPageDown}};
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFromCursesCode(c.code), Key::Named(c.name)) << c.code;
  }
  // A key without a counterpart gives an empty optional, not some default key.
  EXPECT_FALSE(KeyFromCursesCode(KEY_F(1)).has_value());
}

TEST(CursesTerminalTest, DosAttributesAsCursesColours) {
  // An attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink in
  // bit 7. With 16 colours the pair is 1 + 16 * background + foreground, so 0x1F gives 1 + 16 + 15
  // = 32. With 8 colours it is 8 * background + 7 - (foreground without its bright bit), so 0x71
  // gives 56 + 6 = 62. DOS and curses number colours differently: blue is 1 in DOS and 4 in
  // curses.
  const struct {
    std::uint8_t attribute;
    ColorScheme scheme;
    short pair, foreground, background;
    bool bold, blink, reverse;
  } cases[] = {
      // Bright white on blue: 16 colours give colour 15, 8 colours white and bold.
      {0x1F, ColorScheme::kSixteen, 1 + 16 + 15, COLOR_WHITE + 8, COLOR_BLUE, false, false, false},
      {0x1F, ColorScheme::kEight, 8 + 0, COLOR_WHITE, COLOR_BLUE, true, false, false},
      // Light grey on black is the default pair 0 with 8 colours.
      {0x07, ColorScheme::kEight, 0, COLOR_WHITE, COLOR_BLACK, false, false, false},
      {0x71, ColorScheme::kEight, 56 + 6, COLOR_BLUE, COLOR_WHITE, false, false, false},
      {0x0E, ColorScheme::kSixteen, 1 + 14, COLOR_YELLOW + 8, COLOR_BLACK, false, false, false},
      {0x13, ColorScheme::kEight, 8 + 4, COLOR_CYAN, COLOR_BLUE, false, false, false},
      {0x9C, ColorScheme::kSixteen, 1 + 16 + 12, COLOR_RED + 8, COLOR_BLUE, false, true, false},
      // Without colours the lighter colour is the foreground: the editor's highlight (0x79),
      // fields (0x30) and the Error window (0x70) in reverse video, its windows (0x1F) not.
      {0x70, ColorScheme::kNone, 0, 7, 0, false, false, true},
      {0x79, ColorScheme::kNone, 0, 7, 0, true, false, true},
      {0x30, ColorScheme::kNone, 0, 7, 0, false, false, true},
      {0x1F, ColorScheme::kNone, 0, 7, 0, true, false, false},
      {0x1B, ColorScheme::kNone, 0, 7, 0, true, false, false},
      {0x0E, ColorScheme::kNone, 0, 7, 0, true, false, false},
      {0x00, ColorScheme::kNone, 0, 7, 0, false, false, false},
  };
  for (const auto& c : cases) {
    const CursesColor color = CursesColorOf(c.attribute, c.scheme);
    // Printed as decimal numbers, since a uint8_t sent to a stream would come out as a character.
    const std::string row = "attribute " + std::to_string(c.attribute) + " scheme " +
                            std::to_string(static_cast<int>(c.scheme));
    EXPECT_EQ(color.pair, c.pair) << row;
    // Without colours only the pair and the three flags are compared; the 7 and 0 in those rows
    // are not looked at.
    if (c.scheme != ColorScheme::kNone) {
      EXPECT_EQ(color.foreground, c.foreground) << row;
      EXPECT_EQ(color.background, c.background) << row;
    }
    EXPECT_EQ(color.bold, c.bold) << row;
    EXPECT_EQ(color.blink, c.blink) << row;
    EXPECT_EQ(color.reverse, c.reverse) << row;
  }
  // Every attribute has its own pair within the terminal's pairs.
  for (ColorScheme scheme : {ColorScheme::kEight, ColorScheme::kSixteen}) {
    // Larger than either limit below, so a pair that passed the ASSERT is a valid index.
    std::vector<bool> used(200, false);
    for (int attribute = 0; attribute < 0x80; ++attribute) {
      const CursesColor color = CursesColorOf(static_cast<std::uint8_t>(attribute), scheme);
      // 8 backgrounds times 8 foregrounds use pairs 0 to 63. With 16 foregrounds the pairs start
      // at 1, and the highest is 1 + 7 * 16 + 15 = 128.
      const int limit = scheme == ColorScheme::kEight ? 64 : 129;
      ASSERT_LT(color.pair, limit) << attribute;
      // With 8 colours the bright bit becomes bold and not a pair of its own: 0x17 and 0x1F both
      // have pair 8. Masking with 0x77 clears that bit, so only attributes without it must differ
      // from each other. With 16 colours every attribute counts.
      const int base = scheme == ColorScheme::kEight ? (attribute & 0x77) : attribute;
      if (base == attribute) {
        EXPECT_FALSE(used[static_cast<std::size_t>(color.pair)]) << attribute;
        used[static_cast<std::size_t>(color.pair)] = true;
      }
    }
  }
}

}  // namespace
}  // namespace kvot
