/*
 * Checks what the message base formats share: cutting a stored text into lines, the default ways
 * of building a message, and choosing a format and path from a stored number. StringMessageBase
 * keeps its text in memory and reads it through a Hudson, JAM or Fido style cursor, so one table
 * of cases can run over all three. A text has to be loaded before NextTextLine is called, and each
 * call moves a position that GetTextPosition and SetTextPosition can save and restore. The path
 * tests need no object and call free functions.
 */
#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "string_message_base.h"

namespace kvot::msg {
namespace {

using testing::CursorStyle;
using testing::CursorStyleName;
using testing::StringMessageBase;

constexpr CursorStyle kAllStyles[] = {CursorStyle::kHudson, CursorStyle::kJam, CursorStyle::kFido};

// One expected line. wrapped is false when a CR ended the line and true otherwise, which includes
// a last line that simply runs out of text.
struct Line {
  std::string text;
  bool wrapped;
};

// Reads the expected lines one by one, then checks that the text is used up: one more call
// gives an empty line and leaves the cursor at the end.
void ExpectLines(CursorStyle style, const std::string& text, std::uint16_t max_length,
                 const std::vector<Line>& expected, const std::string& row) {
  StringMessageBase base(style);
  base.Load(text);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(row + ", " + CursorStyleName(style) + ", line " + std::to_string(i + 1));
    // The end must not be reported while lines are still due, even empty ones. A failed ASSERT
    // leaves this helper alone, so the remaining rows and styles still run.
    ASSERT_FALSE(base.AtTextEnd());
    EXPECT_EQ(base.NextTextLine(max_length), expected[i].text);
    EXPECT_EQ(base.LastLineWrapped(), expected[i].wrapped);
  }
  SCOPED_TRACE(row + ", " + CursorStyleName(style) + ", after the last line");
  EXPECT_EQ(base.NextTextLine(max_length), "");
  EXPECT_TRUE(base.AtTextEnd());
}

// A line that fills the width is cut after its last blank: at width 7, "aaaa bb" gives back "bb"
// and returns "aaaa ". Without a blank it is cut at the width. One blank right after a cut is
// dropped. The CR is not taken together with a line that exactly fills the width, so "abcde" at
// width 5 is followed by an empty line. Widths above 255 count as 255, which splits 300 characters
// into 255 and 45.
TEST(NextTextLineTest, WrapsTheSameOverEveryCursor) {
  const struct {
    const char* row;
    std::string text;
    std::uint16_t max_length;
    std::vector<Line> lines;
  } cases[] = {
      {"three words, width 7",
       "aaaa bbbb cccc",
       7,
       {{"aaaa ", true}, {"bbbb ", true}, {"cccc", true}}},
      {"three words, width 10", "aaaa bbbb cccc", 10, {{"aaaa bbbb ", true}, {"cccc", true}}},
      {"word longer than the width",
       "abcdefghij",
       4,
       {{"abcd", true}, {"efgh", true}, {"ij", true}}},
      {"cut after the blank, then CR", "aaaa bbbbbb\r", 10, {{"aaaa ", true}, {"bbbbbb", false}}},
      {"one blank after a wrap is dropped", "abcd efg\r", 4, {{"abcd", true}, {"efg", false}}},
      {"two blanks after a wrap leave one", "abcd  ef\r", 4, {{"abcd", true}, {" ef", false}}},
      {"a blank after a CR is kept", "ab\r cd\r", 79, {{"ab", false}, {" cd", false}}},
      {"a blank starting the text is kept", " ab\r", 79, {{" ab", false}}},
      {"LF and soft CR are skipped",
       "on\x8D"
       "e\r\ntwo\r\n",
       79,
       {{"one", false}, {"two", false}}},
      {"last character without CR", "abc", 79, {{"abc", true}}},
      {"empty lines", "\r\r", 79, {{"", false}, {"", false}}},
      {"exactly the width before CR", "abcde\r", 5, {{"abcde", true}, {"", false}}},
      {"width 1", "ab\r", 1, {{"a", true}, {"b", true}, {"", false}}},
      {"blank at the width is kept at the end",
       "abc defg\r",
       4,
       {{"abc ", true}, {"defg", true}, {"", false}}},
      {"width above 255 gives 255",
       std::string(300, 'x'),
       1000,
       {{std::string(255, 'x'), true}, {std::string(45, 'x'), true}}},
  };
  for (const auto& c : cases) {
    for (CursorStyle style : kAllStyles) ExpectLines(style, c.text, c.max_length, c.lines, c.row);
  }
}

TEST(NextTextLineTest, EmptyTextGivesAnEmptyLine) {
  for (CursorStyle style : kAllStyles) {
    StringMessageBase base(style);
    base.Load("");
    EXPECT_EQ(base.NextTextLine(79), "") << CursorStyleName(style);
    EXPECT_TRUE(base.AtTextEnd()) << CursorStyleName(style);
  }
}

TEST(NextTextLineTest, ZeroBytesAreTextOnlyInHudson) {
  // The length is given because a string made from the bare literal would stop at the zero byte.
  // The expected Hudson line below needs it for the same reason.
  const std::string text("a\0b\r", 4);
  StringMessageBase hudson(CursorStyle::kHudson, text);
  hudson.LoadText();
  EXPECT_EQ(hudson.NextTextLine(79), std::string("a\0b", 3));

  StringMessageBase jam(CursorStyle::kJam, text);
  jam.LoadText();
  EXPECT_EQ(jam.NextTextLine(79), "ab");

  // A Fido text ends at its zero byte.
  StringMessageBase fido(CursorStyle::kFido, text);
  fido.LoadText();
  EXPECT_EQ(fido.NextTextLine(79), "a");
  EXPECT_TRUE(fido.AtTextEnd());
}

TEST(NextTextLineTest, WidthZeroTakesNothing) {
  for (CursorStyle style : kAllStyles) {
    StringMessageBase base(style, "ab\r");
    base.LoadText();
    EXPECT_EQ(base.NextTextLine(0), "") << CursorStyleName(style);
    // Width 0 returns an empty line without moving, so a loop that reads until AtTextEnd must not
    // pass 0 or it never finishes. The text is still whole for the next call.
    EXPECT_EQ(base.GetTextPosition(), 0) << CursorStyleName(style);
    EXPECT_EQ(base.NextTextLine(79), "ab") << CursorStyleName(style);
  }
}

TEST(NextTextLineTest, ContinuesFromAPositionSetBetweenLines) {
  StringMessageBase base(CursorStyle::kJam, "first\rsecond\r");
  base.LoadText();
  EXPECT_EQ(base.NextTextLine(79), "first");
  // The position is taken between two lines and used purely as a value to return to. Reading can
  // go on from there with another width, as "sec" and "ond" show.
  const std::int32_t second = base.GetTextPosition();
  EXPECT_EQ(base.NextTextLine(79), "second");
  base.SetTextPosition(second);
  EXPECT_EQ(base.NextTextLine(3), "sec");
  EXPECT_EQ(base.NextTextLine(79), "ond");
}

// Text goes in as given, PutLine adds a CR, and a control line keeps its \x01 and gets a CR too.
// The CR from the first line is missing in the second result because BeginMessage empties what was
// built so far.
TEST(MessageBaseDefaultsTest, PutOperationsGoThroughPutChar) {
  StringMessageBase base(CursorStyle::kHudson);
  base.PutLine("");
  EXPECT_EQ(base.built(), "\r");
  base.BeginMessage();
  base.PutText("ab");
  base.PutLine("cd");
  base.PutControlLine("\x01PID: x");
  EXPECT_EQ(base.built(), "abcd\r\x01PID: x\r");
}

TEST(MessageBaseDefaultsTest, SharedAnswers) {
  StringMessageBase base(CursorStyle::kFido);
  base.set_msg_number(42);
  EXPECT_EQ(base.GetDisplayNumber(), 42);
  EXPECT_TRUE(base.BaseExists());
  // Without a lock of its own a format reports success for both calls, so callers can lock and
  // unlock any base in the same way.
  EXPECT_TRUE(base.LockBase());
  EXPECT_TRUE(base.UnlockBase());
  EXPECT_FALSE(base.LastLineWrapped());
  base.SetEchoPending(true);  // nothing to see: the default does nothing
  EXPECT_EQ(base.built(), "");
}

// The board number, 7 here, matters to the Hudson path alone; JAM and Fido return their path
// unchanged. Numbers above 3 give kUnknown and an empty path, while 0 gives kNone with an empty
// path too, so the path cannot tell the two apart.
TEST(MessageBaseSelectionTest, OldQuestionFormatChoosesTheType) {
  const struct {
    std::uint8_t format;
    MessageBaseType type;
    std::string path;
  } cases[] = {
      {0, MessageBaseType::kNone, ""},
      {1, MessageBaseType::kHudson, "007C:\\RA\\MSG\\"},
      {2, MessageBaseType::kJam, "C:\\RA\\JAM\\VOTES"},
      {3, MessageBaseType::kFido, "C:\\RA\\FIDO\\"},
      {4, MessageBaseType::kUnknown, ""},
      {255, MessageBaseType::kUnknown, ""},
  };
  for (const auto& c : cases) {
    // The braces turn the 8-bit format into an int, since a stream would print it as a character.
    EXPECT_EQ(MessageBaseTypeOf(c.format), c.type) << int{c.format};
    EXPECT_EQ(MessageBasePath(c.format, 7, "C:\\RA\\MSG\\", "C:\\RA\\JAM\\VOTES", "C:\\RA\\FIDO\\"),
              c.path)
        << int{c.format};
  }
}

// The board number is padded with zeros to three digits and put straight in front of the path.
// Longer or negative numbers are neither refused nor shortened: 1000 takes four digits and -5 gets
// no padding. The result is cut to 80 characters in all, so the long path of 110 characters loses
// its end, not the board number.
TEST(MessageBaseSelectionTest, HudsonPathText) {
  const std::string long_path = "/srv/bbs/" + std::string(100, 'm') + "/";
  const struct {
    std::int16_t board;
    std::string path;
    std::string expected;
  } cases[] = {
      {7, "C:\\RA\\MSG\\", "007C:\\RA\\MSG\\"},
      {1, "/srv/msg/", "001/srv/msg/"},
      {42, "C:\\RA\\MSG\\", "042C:\\RA\\MSG\\"},
      {99, "X\\", "099X\\"},
      {150, "C:\\RA\\MSG\\", "150C:\\RA\\MSG\\"},
      {200, "", "200"},
      {0, "C:\\RA\\MSG\\", "000C:\\RA\\MSG\\"},
      {1000, "C:\\", "1000C:\\"},
      {-5, "C:\\", "-5C:\\"},
      {7, long_path, ("007" + long_path).substr(0, 80)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HudsonBasePath(c.board, c.path), c.expected) << c.board << " " << c.path;
  }
}

}  // namespace
}  // namespace kvot::msg
