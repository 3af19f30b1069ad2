/*
 * Drives the text and number editors with scripted keys and checks the returned value, the cells,
 * the cursor and the beeps. LineEditor does the editing on the screen and works on a copy of the
 * value until Enter or Esc. An optional acceptor can refuse the text at Enter and keep the editor
 * open. The number functions run on top of a LineEditor and check the text against a range.
 * Expectations about the display are queued between the keys, so they see the screen in the middle
 * of an edit.
 */
#include "platform/ui/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/number_editor.h"
#include "screen_expectations.h"
#include "scripted_key_source.h"

namespace kvot {
namespace {

using testing::ExpectAttributes;
using testing::ExpectText;
using testing::ScriptedKeySource;

constexpr Key kEnter = Key::Named(KeyName::kEnter);
constexpr Key kEscape = Key::Named(KeyName::kEscape);
constexpr Key kLeft = Key::Named(KeyName::kLeft);
constexpr Key kHome = Key::Named(KeyName::kHome);
constexpr Key kEnd = Key::Named(KeyName::kEnd);
constexpr Key kBackspace = Key::Named(KeyName::kBackspace);
constexpr Key kDelete = Key::Named(KeyName::kDelete);
constexpr Key kInsert = Key::Named(KeyName::kInsert);
// Control characters arrive as plain character codes; Y is the 25th letter, hence 0x19.
constexpr Key kControlY = Key::Character(0x19);

std::vector<Key> Typed(std::string_view text) {
  std::vector<Key> keys;
  // The cast keeps characters above 0x7F, such as "\x84", from turning negative where char is
  // signed.
  for (char c : text) keys.push_back(Key::Character(static_cast<std::uint8_t>(c)));
  return keys;
}

// Lets a case mix typed text with named keys in one sequence.
std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

TEST(LineEditorTest, KeysOnTheEditorsDefaultOptions) {
  // The maximum is 5 in all of these. Seven typed letters give "ABCDE" and two beeps. Left moves
  // the cursor from after "D" to before it, so "x" gives "OLXD". A first character replaces the
  // old text only when no other key came before it. The cut to 5 characters is stored even when
  // the edit ends with Esc.
  const struct {
    const char* name;
    std::string initial;
    std::vector<Key> keys;
    std::string expected;
    EditResult result;
    int beeps;
  } cases[] = {
      {"first character replaces the old value", "OLD", Join({Typed("new"), {kEnter}}), "NEW",
       EditResult::kAccepted, 0},
      {"a movement first keeps it, cursor starts at the end", "OLD",
       Join({{kLeft}, Typed("x"), {kEnter}}), "OLXD", EditResult::kAccepted, 0},
      {"Backspace first deletes the last character",
       "OLD",
       {kBackspace, kEnter},
       "OL",
       EditResult::kAccepted,
       0},
      {"Home and Delete", "OLD", {kHome, kDelete, kEnter}, "LD", EditResult::kAccepted, 0},
      {"Ins switches to overwriting", "ABCD", Join({{kHome, kInsert}, Typed("xy"), {kEnter}}),
       "XYCD", EditResult::kAccepted, 0},
      {"typing at the maximum beeps", "", Join({Typed("abcdefg"), {kEnter}}), "ABCDE",
       EditResult::kAccepted, 2},
      {"Esc puts the old value back", "OLD", Join({Typed("new"), {kEscape}}), "OLD",
       EditResult::kAbandoned, 0},
      {"Esc keeps the value cut to the maximum",
       "TOOLONGVALUE",
       {kEscape},
       "TOOLO",
       EditResult::kAbandoned,
       0},
      {"Ctrl-Y clears the line", "OLD", Join({{kHome, kControlY}, Typed("q"), {kEnter}}), "Q",
       EditResult::kAccepted, 0},
      {"accented letters are upper-cased too", "", Join({Typed("\x84\x94"), {kEnter}}), "\x8E\x99",
       EditResult::kAccepted, 0},
      {"End after Home returns to the end", "AB", Join({{kHome, kEnd}, Typed("c"), {kEnter}}),
       "ABC", EditResult::kAccepted, 0},
  };
  for (const auto& c : cases) {
    Screen screen;
    ScriptedKeySource keys;
    for (const Key& key : c.keys) keys.Press(key);
    LineEditor editor(screen, keys);
    std::string value = c.initial;
    // The arguments are row, column and maximum length. The value is read as the initial text and
    // written on return.
    EXPECT_EQ(editor.Edit(5, 10, 5, &value), c.result) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
    EXPECT_EQ(screen.beep_count(), c.beeps) << c.name;
  }
}

TEST(LineEditorTest, HostPathsKeepTheCaseTheyAreTypedIn) {
  // A text that starts with "/" keeps its case; other typed characters are raised. In the third
  // case "srv" is typed first and stays lower case because "/" is put in front later. In the
  // fourth the "/" is deleted, so "srv" becomes "SRV". The editor must therefore remember what was
  // typed and decide again as the text changes.
  const struct {
    std::string initial;
    std::vector<Key> keys;
    std::string expected;
  } cases[] = {
      {"", Join({Typed("/srv/Bbs/ra"), {kEnter}}), "/srv/Bbs/ra"},
      {"", Join({Typed("c:\\bbs"), {kEnter}}), "C:\\BBS"},
      // The case follows the text as it ends: typed before the "/", typed after it.
      {"", Join({Typed("srv"), {kHome}, Typed("/"), {kEnd}, Typed("/x"), {kEnter}}), "/srv/x"},
      {"", Join({Typed("/srv"), {kHome, kDelete, kEnd}, Typed("x"), {kEnter}}), "SRVX"},
      // Text already there is kept as it is.
      {"/OLD/path", Join({{kEnd}, Typed("/new"), {kEnter}}), "/OLD/path/new"},
      {"c:\\old", Join({{kEnd}, Typed("x"), {kEnter}}), "c:\\oldX"},
  };
  for (const auto& c : cases) {
    Screen screen;
    ScriptedKeySource keys;
    for (const Key& key : c.keys) keys.Press(key);
    LineEditor editor(screen, keys, {.host_paths_keep_case = true});
    std::string value = c.initial;
    EXPECT_EQ(editor.Edit(5, 10, 40, &value), EditResult::kAccepted) << c.expected;
    EXPECT_EQ(value, c.expected);
    // The screen must show the same case as the returned value.
    ExpectText(screen, 5, 10, c.expected);
  }
}

TEST(LineEditorTest, ShowsTheFieldInItsAttributesWithTheInsertCursorAfterTheText) {
  Screen screen;
  // A shape the editor does not use itself, so the last check can tell that it was restored.
  screen.SetCursorShape(CursorShape::kHidden);
  ScriptedKeySource keys;
  keys.Check([&] {
        ExpectText(screen, 3, 20, "C:\\BBS\\ ");
        ExpectAttributes(screen, 3, 20, 20 + 8, 0x30);  // 8 columns + the cursor's column
        EXPECT_EQ(screen.At(3, 29).character, ' ') << "the field ends after 9 columns";
        EXPECT_EQ(screen.At(3, 29).attribute, 0x07);
        EXPECT_EQ(screen.cursor_row(), 3);
        // Seven characters starting at column 20 put the cursor at 27.
        EXPECT_EQ(screen.cursor_column(), 27);
        EXPECT_EQ(screen.cursor_shape(), CursorShape::kInsert);
      })
      .Press(kInsert)
      .Check([&] { EXPECT_EQ(screen.cursor_shape(), CursorShape::kNormal); })
      .Press(kEnter);
  LineEditor editor(screen, keys);
  std::string value = "C:\\BBS\\";
  editor.Edit(3, 20, 8, &value);
  EXPECT_EQ(screen.cursor_shape(), CursorShape::kHidden) << "the shape from before comes back";
}

TEST(LineEditorTest, ControlCharactersShowAsLettersInTheControlAttribute) {
  Screen screen;
  ScriptedKeySource keys;
  keys.Check([&] {
        ExpectText(screen, 1, 1, "aBc");
        // Code 2 is shown as "B", the letter 0x40 above it. Only the display changes; the value
        // keeps the control code.
        EXPECT_EQ(screen.At(1, 2).attribute, 0x3A);
        EXPECT_EQ(screen.At(1, 1).attribute, 0x30);
      })
      .Press(kEnter);
  LineEditor editor(screen, keys);
  // The literal is split because "\x02c" would be read as one hexadecimal escape.
  std::string value =
      "a\x02"
      "c";
  editor.Edit(1, 1, 10, &value);
  EXPECT_EQ(value,
            "a\x02"
            "c");
}

TEST(LineEditorTest, LongTextsScrollWithinTheScrollWidth) {
  Screen screen;
  ScriptedKeySource keys;
  const std::string value40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  // Scroll width 35 and no extra column: a full field of 40 shows 35 characters and the cursor
  // stops on the last one.
  keys.Check([&] {
        // 40 - 35 = 5 characters are scrolled off to the left, and the last one stands under the
        // cursor in column 35.
        ExpectText(screen, 1, 1, value40.substr(5, 35));
        EXPECT_EQ(screen.At(1, 36).attribute, 0x07) << "35 columns only";
        EXPECT_EQ(screen.cursor_column(), 35);
      })
      .Press(kHome)
      .Check([&] {
        ExpectText(screen, 1, 1, value40.substr(0, 35));
        EXPECT_EQ(screen.cursor_column(), 1);
      })
      .Press(kEnter);
  LineEditor editor(screen, keys, {.scroll_width = 35, .extra_cursor_column = false});
  // The smaller of the maximum and the scroll width, plus one if there is an extra cursor column:
  // 35 here, 39 + 1 = 40 for the second editor.
  EXPECT_EQ(editor.FieldColumns(40), 35);
  std::string value = value40;
  editor.Edit(1, 1, 40, &value);

  // Scroll width 39 with the extra column: 40 columns, the cursor may stand after a full text.
  LineEditor paths(screen, keys, {.scroll_width = 39});
  EXPECT_EQ(paths.FieldColumns(40), 40);
  keys.Check([&] {
        // One character is scrolled off, 39 remain visible, and the cursor rests on the blank in
        // column 40.
        ExpectText(screen, 2, 1, value40.substr(1, 39) + " ");
        EXPECT_EQ(screen.cursor_column(), 40);
      })
      .Press(kEnter);
  value = value40;
  paths.Edit(2, 1, 40, &value);
}

TEST(LineEditorTest, AcceptorRefusalBeepsAndEditingGoesOn) {
  Screen screen;
  ScriptedKeySource keys;
  // "1" replaces the "5" and is refused at Enter. It stays in the field, so Backspace has to
  // remove it before "9" is typed.
  keys.Type("1").Press(kEnter).Press(kBackspace).Type("9").Press(kEnter);
  LineEditor editor(screen, keys);
  std::string value = "5";
  const EditResult result =
      editor.Edit(1, 1, 2, &value, [](const std::string& text) { return text != "1"; });
  EXPECT_EQ(result, EditResult::kAccepted);
  EXPECT_EQ(value, "9");
  EXPECT_EQ(screen.beep_count(), 1);
}

TEST(NumberEditorTest, ParsesDecimalTextsWithinTheirRange) {
  // Blanks around the number are ignored, but the rest must be digits with at most one leading
  // minus, and that only when signed. Both limits are included. 65536 is refused and does not wrap
  // to 0, and an empty text is no number either.
  const struct {
    const char* text;
    bool is_signed;
    long lowest, highest;
    std::optional<long> expected;
  } cases[] = {
      {"5", true, 2, 99, 5},
      {" 42 ", true, 0, 255, 42},
      {"1", true, 2, 99, std::nullopt},
      {"366", true, 0, 365, std::nullopt},
      {"-3", true, -5, 5, -3},
      {"-3", false, 0, 9, std::nullopt},
      {"", true, 0, 9, std::nullopt},
      {"-", true, -9, 9, std::nullopt},
      {"1-2", true, 0, 999, std::nullopt},
      {"65535", false, 0, 65535, 65535},
      {"65536", false, 0, 65535, std::nullopt},
      {"12A", false, 0, 999, std::nullopt},
      {"9999999999", false, 0, 65535, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumber(c.text, c.is_signed, c.lowest, c.highest), c.expected)
        << "\"" << c.text << "\"";
  }
}

TEST(NumberEditorTest, OutOfRangeBeepsUntilAValidNumberAndEscLeavesTheValue) {
  Screen screen;
  ScriptedKeySource keys;
  keys.Type("1").Press(kEnter).Check([&] {
    EXPECT_EQ(screen.beep_count(), 1);
    // The refused text remains for correction. Without the extra cursor column the field is just 2
    // wide, columns 10 and 11.
    ExpectText(screen, 4, 10, "1 ");
    ExpectAttributes(screen, 4, 10, 11, 0x30);
  });
  keys.Press(kBackspace).Type("12").Press(kEnter);
  LineEditor editor(screen, keys, {.extra_cursor_column = false});
  std::int16_t timeout = 5;
  // After the position come the field width of 2 and the limits 2 and 99, so "1" is too low and
  // "12" passes.
  EXPECT_EQ(EditSignedNumber(editor, 4, 10, 2, 2, 99, &timeout), EditResult::kAccepted);
  EXPECT_EQ(timeout, 12);

  // 366 is above the limit and beeps, and Esc then leaves days untouched. The screen is shared, so
  // the beep count goes on from 1 to 2.
  keys.Type("366").Press(kEnter).Press(kEscape);
  std::int16_t days = 0;
  EXPECT_EQ(EditSignedNumber(editor, 5, 10, 3, 0, 365, &days), EditResult::kAbandoned);
  EXPECT_EQ(days, 0);
  EXPECT_EQ(screen.beep_count(), 2);

  // The highest 16-bit value does not fit the signed variant, which stores into an int16_t.
  keys.Type("65535").Press(kEnter);
  std::uint16_t security = 0;
  EXPECT_EQ(EditUnsignedNumber(editor, 6, 10, 5, 0, 65535, &security), EditResult::kAccepted);
  EXPECT_EQ(security, 65535);
}

}  // namespace
}  // namespace kvot
