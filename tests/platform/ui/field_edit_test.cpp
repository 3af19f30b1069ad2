// The field editors' steps, key by key, without a screen: the state each sequence of keys leaves
// and the outcome of its last key.
#include "platform/ui/field_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/line_editor.h"
#include "platform/ui/picture_editor.h"

namespace kvot {
namespace {

// Keys written as text: each character is that character's key, and a name in braces is a named
// key: {Left} {Right} {Home} {End} {BS} {Del} {Ins} {Enter} {Esc}, and {^Y} for Ctrl-Y.
std::vector<Key> KeysOf(std::string_view script) {
  // Names must match exactly, capitals included. Ctrl-Y has no name of its own and is sent as the
  // control character 0x19.
  const struct {
    std::string_view name;
    Key key;
  } named[] = {
      {"Left", Key::Named(KeyName::kLeft)},    {"Right", Key::Named(KeyName::kRight)},
      {"Home", Key::Named(KeyName::kHome)},    {"End", Key::Named(KeyName::kEnd)},
      {"BS", Key::Named(KeyName::kBackspace)}, {"Del", Key::Named(KeyName::kDelete)},
      {"Ins", Key::Named(KeyName::kInsert)},   {"Enter", Key::Named(KeyName::kEnter)},
      {"Esc", Key::Named(KeyName::kEscape)},   {"^Y", Key::Character(0x19)},
  };
  std::vector<Key> keys;
  while (!script.empty()) {
    if (script.front() == '{') {
      // A script must close each brace it opens: without a '}' end would be npos, end + 1 would
      // wrap to 0 and the loop would never move on. For the same reason '{' cannot be typed as a
      // plain character.
      const std::size_t end = script.find('}');
      const std::string_view name = script.substr(1, end - 1);
      bool found = false;
      for (const auto& n : named) {
        if (n.name == name) {
          keys.push_back(n.key);
          found = true;
        }
      }
      // An unknown name fails the test but does not stop it; the key is left out and the rest of
      // the script still runs.
      EXPECT_TRUE(found) << "no key named " << name;
      script.remove_prefix(end + 1);
    } else {
      // The cast keeps bytes from 0x80 up, such as 0x84, in the range 128 to 255 where char is
      // signed.
      keys.push_back(Key::Character(static_cast<std::uint8_t>(script.front())));
      script.remove_prefix(1);
    }
  }
  return keys;
}

// The state after each key of `script` in turn, and the last key's outcome.
template <class Field, class State>
EditStep<State> AfterKeys(const Field& field, State state, std::string_view script) {
  // An empty script returns the starting state with kGoOn, which is what the rows about the start
  // rely on.
  EditStep<State> step{std::move(state), KeyOutcome::kGoOn};
  // Each outcome replaces the one before, and a refusal does not end the run. In "abcdef{BS}x" on
  // a field of 5 the f is refused, yet the row ends with kGoOn because the x fits.
  for (const Key& key : KeysOf(script)) step = Apply(field, std::move(step.state), key);
  return step;
}

// One row of the line editor's tables: a field, the value it opens on, the keys pressed and the
// state they must leave. Positions count from 0.
struct LineCase {
  const char* name;
  LineEditorOptions options;
  // Also the limit applied to the starting value: "TOOLONG" in a field of 5 opens as "TOOLO".
  int max_length;
  const char* value;
  const char* keys;
  // Expected:
  const char* text;
  // An index into text, and equal to its length when the cursor stands after the last character.
  int cursor;
  // The index of the first character in view; it stays 0 until the text outgrows the field's
  // columns.
  int first;
  // Usually cursor - first, but held to the last column. A full "ABCDE" in 3 columns has cursor 5
  // and first 2, and shows the cursor in column 2 instead of 3.
  int column;  // where the cursor is shown, in the field
  bool insert;
  KeyOutcome outcome;
};

constexpr KeyOutcome kGoOn = KeyOutcome::kGoOn;
// The key had no effect on the text, and editing goes on from there.
constexpr KeyOutcome kRefused = KeyOutcome::kRefused;
constexpr KeyOutcome kAccept = KeyOutcome::kAccept;
constexpr KeyOutcome kAbandon = KeyOutcome::kAbandon;

void ExpectLineCases(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    const LineField field = MakeLineField(c.options, c.max_length);
    // StartLineEdit fits the value to the field and places the cursor; the script then runs on
    // that state, so every row begins afresh.
    const EditStep<LineEditState> step = AfterKeys(field, StartLineEdit(field, c.value), c.keys);
    EXPECT_EQ(step.state.text, c.text) << c.name;
    EXPECT_EQ(step.state.cursor, c.cursor) << c.name;
    EXPECT_EQ(step.state.first, c.first) << c.name;
    EXPECT_EQ(CursorColumn(field, step.state), c.column) << c.name;
    EXPECT_EQ(step.state.insert, c.insert) << c.name;
    EXPECT_EQ(step.outcome, c.outcome) << c.name;
    // raw and typed run alongside text with one entry for each character. An insertion or deletion
    // that missed one of them would leave the lengths unequal.
    EXPECT_EQ(step.state.raw.size(), step.state.text.size()) << c.name;
    EXPECT_EQ(step.state.typed.size(), step.state.text.size()) << c.name;
  }
}

// By default letters are upper-cased, the cursor starts after the text, typing inserts, and a
// character typed as the very first key replaces the value. So "OLD" with "new" gives "NEW", while
// "{Left}x" gives "OLXD".
TEST(LineEditStepTest, KeysOnTheDefaultOptions) {
  const LineEditorOptions options;
  // Ins counts as a first key as well: "{Ins}x" on a full "ABCDE" does not replace it, and the x
  // is refused because there is no character under the cursor to overwrite. In a new row, mind
  // that a hex escape runs on over any hex digits: "\x01x" works because x is not one.
  ExpectLineCases({
      {"the start: the cursor after the text", options, 5, "OLD", "", "OLD", 3, 0, 3, true, kGoOn},
      {"the start cuts the value", options, 5, "TOOLONG", "", "TOOLO", 5, 0, 5, true, kGoOn},
      {"the first character replaces the value", options, 5, "OLD", "new", "NEW", 3, 0, 3, true,
       kGoOn},
      {"a movement first keeps it", options, 5, "OLD", "{Left}x", "OLXD", 3, 0, 3, true, kGoOn},
      {"a control character first keeps it too", options, 5, "OLD", "\x01x", "OLDX", 4, 0, 4, true,
       kGoOn},
      {"Left stops at the start", options, 5, "OLD", "{Left}{Left}{Left}{Left}", "OLD", 0, 0, 0,
       true, kGoOn},
      {"Right stops after the end", options, 5, "OLD", "{Right}", "OLD", 3, 0, 3, true, kGoOn},
      {"Home, then End", options, 5, "AB", "{Home}{End}c", "ABC", 3, 0, 3, true, kGoOn},
      {"a character past the maximum is refused", options, 5, "", "abcdef", "ABCDE", 5, 0, 5, true,
       kRefused},
      {"and the next one that fits is not", options, 5, "", "abcdef{BS}x", "ABCDX", 5, 0, 5, true,
       kGoOn},
      {"Ins overwrites", options, 5, "ABCD", "{Home}{Ins}xy", "XYCD", 2, 0, 2, false, kGoOn},
      {"overwriting at the end appends", options, 5, "ABCD", "{Ins}{End}x", "ABCDX", 5, 0, 5, false,
       kGoOn},
      {"overwriting a full field at its end is refused", options, 5, "ABCDE", "{Ins}x", "ABCDE", 5,
       0, 5, false, kRefused},
      {"Backspace deletes to the left", options, 5, "OLD", "{BS}", "OL", 2, 0, 2, true, kGoOn},
      {"Backspace at the start does nothing", options, 5, "OLD", "{Home}{BS}", "OLD", 0, 0, 0, true,
       kGoOn},
      {"Del deletes at the cursor", options, 5, "OLD", "{Home}{Del}", "LD", 0, 0, 0, true, kGoOn},
      {"Del at the end does nothing", options, 5, "OLD", "{Del}", "OLD", 3, 0, 3, true, kGoOn},
      {"Ctrl-Y clears the line", options, 5, "OLD", "{Left}{^Y}", "", 0, 0, 0, true, kGoOn},
      {"Enter accepts", options, 5, "OLD", "x{Enter}", "X", 1, 0, 1, true, kAccept},
      {"Esc abandons", options, 5, "OLD", "x{Esc}", "X", 1, 0, 1, true, kAbandon},
      {"accented letters are upper-cased", options, 5, "", "\x84\x94", "\x8E\x99", 2, 0, 2, true,
       kGoOn},
      {"a field of no characters refuses them", options, 0, "", "a", "", 0, 0, 0, true, kRefused},
  });
}

// With host_paths_keep_case the case shown depends on whether the text starts with a slash. "srv"
// is shown upper-cased, turns into "/srv" once a slash is put in front, and "/srv" turns into
// "SRV" when the slash is deleted, so the letters' typed case has to survive in the state. Text
// found in the field is left alone even without a slash: "c:\\old" followed by x gives "c:\\oldX".
TEST(LineEditStepTest, KeysOnOtherOptions) {
  // Where a row leaves first_key_replaces at its default, its script begins with Ins, Home or End
  // so that the value is kept, unless the field starts empty.
  ExpectLineCases({
      {"the first character added",
       {.first_key_replaces = false},
       5,
       "OLD",
       "x",
       "OLDX",
       4,
       0,
       4,
       true,
       kGoOn},
      {"the cursor on the first character",
       {.first_key_replaces = false, .cursor_at_end = false},
       5,
       "OLD",
       "x",
       "XOLD",
       1,
       0,
       1,
       true,
       kGoOn},
      {"overwriting from the start",
       {.first_key_replaces = false, .insert_mode = false},
       5,
       "ABC",
       "{Home}z",
       "ZBC",
       1,
       0,
       1,
       false,
       kGoOn},
      {"Ins then inserts",
       {.insert_mode = false},
       5,
       "ABC",
       "{Ins}{Home}z",
       "ZABC",
       1,
       0,
       1,
       true,
       kGoOn},
      {"the case as typed", {.force_upper = false}, 5, "", "aB", "aB", 2, 0, 2, true, kGoOn},
      {"a host path keeps its case",
       {.host_paths_keep_case = true},
       40,
       "",
       "/srv",
       "/srv",
       4,
       0,
       4,
       true,
       kGoOn},
      {"a slash typed first makes one",
       {.host_paths_keep_case = true},
       40,
       "",
       "srv{Home}/",
       "/srv",
       1,
       0,
       1,
       true,
       kGoOn},
      {"and its deletion unmakes it",
       {.host_paths_keep_case = true},
       40,
       "",
       "/srv{Home}{Del}",
       "SRV",
       0,
       0,
       0,
       true,
       kGoOn},
      {"the text found keeps its case",
       {.host_paths_keep_case = true},
       40,
       "c:\\old",
       "{End}x",
       "c:\\oldX",
       7,
       0,
       7,
       true,
       kGoOn},
  });
}

TEST(LineEditStepTest, LongTextsScrollSoThatTheCursorStaysInView) {
  // Scroll width 3 with the extra column: 4 columns; without it, 3.
  const LineEditorOptions extra{.scroll_width = 3};
  // Without the extra column a full field has no room for a cursor after its text, so the cursor
  // is shown on the last character.
  const LineEditorOptions no_extra{.scroll_width = 3, .extra_cursor_column = false};
  EXPECT_EQ(MakeLineField(extra, 10).columns, 4);
  EXPECT_EQ(MakeLineField(no_extra, 5).columns, 3);
  // A negative maximum length counts as 0.
  EXPECT_EQ(MakeLineField(extra, -2).max_length, 0);
  // With 4 columns, six characters put the cursor at 6 and first at 6 - 3 = 3. Three Lefts bring
  // the cursor to 3, the left edge, without scrolling; the fourth moves both cursor and first to
  // 2. After four deletions from "ABCDEFGH" the cursor is at 4 and first falls from 5 to 1, so the
  // view stays filled.
  ExpectLineCases({
      {"typing scrolls", extra, 10, "", "abcdef", "ABCDEF", 6, 3, 3, true, kGoOn},
      {"Home scrolls back", extra, 10, "", "abcdef{Home}", "ABCDEF", 0, 0, 0, true, kGoOn},
      {"Left within the view keeps it", extra, 10, "", "abcdef{Left}{Left}{Left}", "ABCDEF", 3, 3,
       0, true, kGoOn},
      {"one more Left scrolls by one", extra, 10, "", "abcdef{Left}{Left}{Left}{Left}", "ABCDEF", 2,
       2, 0, true, kGoOn},
      {"End from the start", extra, 10, "ABCDEF", "{Home}{End}", "ABCDEF", 6, 3, 3, true, kGoOn},
      {"the start shows the end", extra, 10, "ABCDEFGH", "", "ABCDEFGH", 8, 5, 3, true, kGoOn},
      {"a deletion scrolls back to fill the view", extra, 10, "ABCDEFGH", "{BS}{BS}{BS}{BS}",
       "ABCD", 4, 1, 3, true, kGoOn},
      {"a full field shows the cursor on its last character", no_extra, 5, "", "abcde", "ABCDE", 5,
       2, 2, true, kGoOn},
      {"which is also where Left shows it", no_extra, 5, "", "abcde{Left}", "ABCDE", 4, 2, 2, true,
       kGoOn},
      {"a field not full shows it after the end", no_extra, 5, "", "abcd", "ABCD", 4, 2, 2, true,
       kGoOn},
  });
}

PictureEditorOptions FlagPicture() {
  PictureEditorOptions options;
  // The first set is the one the mask character '1' refers to. It accepts a dash and X, and a
  // typed x is turned into X before it is looked up.
  options.sets[0] = PictureCharacterSet{.accepted = "-X", .upper_case = true};
  return options;
}

// One row of the picture editor's table. The text keeps the mask's length throughout: keys write
// over positions or blank them, and nothing shifts.
struct PictureCase {
  const char* name;
  // '9' takes a digit, '!' a character turned into upper case, 'X' any character as typed, and '1'
  // one from the first set; '-' and '/' stand for themselves as literals.
  const char* mask;
  // Fitted to the mask column by column: blanks fill a short value, a long one is cut, and a
  // literal takes its column from the value. "12345" in "99/99" therefore opens as "12/45".
  const char* value;
  const char* keys;
  // Expected:
  const char* text;
  // Counts only the positions that can be typed in, leaving out literals.
  int at;
  // Counts the mask's literals too, so it can run ahead of at: "123" in "99/99" leaves at on 3 but
  // shows the cursor in column 4, past the slash.
  int column;
  KeyOutcome outcome;
};

TEST(PictureEditStepTest, KeysThroughAMask) {
  // Unlike the line editor's, this cursor never stands after the text. On the last position it
  // stays put, so "{End}xx" writes the same place twice and neither x is refused. A mask made of
  // literals has no position at all: a character typed there does nothing and is not refused, and
  // Enter still accepts.
  const PictureCase cases[] = {
      {"the start", "11111111", "X-X-----", "", "X-X-----", 0, 0, kGoOn},
      {"the start fills a short value", "11111111", "XX", "", "XX      ", 0, 0, kGoOn},
      {"the start cuts a long value", "111", "XXXXX", "", "XXX", 0, 0, kGoOn},
      {"typing writes over and moves on", "11111111", "X-X-----", "xx-", "XX------", 3, 3, kGoOn},
      {"a character the set lacks is refused", "11111111", "--------", "a", "--------", 0, 0,
       kRefused},
      {"the cursor stays on the last position", "11111111", "--------", "{End}xx", "-------X", 7, 7,
       kGoOn},
      {"Right stops on the last position", "111", "---", "{Right}{Right}{Right}", "---", 2, 2,
       kGoOn},
      {"Left stops on the first", "111", "---", "{Right}{Left}{Left}", "---", 0, 0, kGoOn},
      {"Backspace blanks to the left", "11111111", "XXXXXXXX", "{Right}{BS}", " XXXXXXX", 0, 0,
       kGoOn},
      {"Backspace on the first position does nothing", "111", "XXX", "{BS}", "XXX", 0, 0, kGoOn},
      {"Del blanks at the cursor", "111", "XXX", "{Right}{Del}", "X X", 1, 1, kGoOn},
      {"Ctrl-Y blanks them all", "111", "XXX", "{End}{^Y}", "   ", 0, 0, kGoOn},
      {"a control character is refused", "111", "XXX", "\x01", "XXX", 0, 0, kRefused},
      {"Enter accepts", "111", "XXX", "-{Enter}", "-XX", 1, 1, kAccept},
      {"Esc abandons", "111", "XXX", "-{Esc}", "-XX", 1, 1, kAbandon},
      {"literals are put in and skipped", "99/99", "", "123", "12/3 ", 3, 4, kGoOn},
      {"a literal typed over the value", "99/99", "12345", "", "12/45", 0, 0, kGoOn},
      {"a digit position refuses letters", "99/99", "", "1a", "1 /  ", 1, 1, kRefused},
      {"'!' turns into upper case", "!!", "", "a\x84", "A\x8E", 1, 1, kGoOn},
      {"'X' takes any character as typed", "XX", "", "a\x84", "a\x84", 1, 1, kGoOn},
      {"a mask of literals only", "--", "", "x{Left}", "--", 0, 0, kGoOn},
      {"which still ends on Enter", "--", "", "x{Enter}", "--", 0, 0, kAccept},
  };
  for (const PictureCase& c : cases) {
    // The same sets are passed for every row, though they matter only to masks containing '1'.
    const PictureField field = MakePictureField(FlagPicture(), c.mask);
    const EditStep<PictureEditState> step =
        AfterKeys(field, StartPictureEdit(field, c.value), c.keys);
    EXPECT_EQ(step.state.text, c.text) << c.name;
    EXPECT_EQ(step.state.at, c.at) << c.name;
    EXPECT_EQ(CursorColumn(field, step.state), c.column) << c.name;
    EXPECT_EQ(step.outcome, c.outcome) << c.name;
  }
}

// A set without upper_case compares the character as typed, so 'a' is accepted and 'A' refused.
// With it the character is raised first: 'y' passes as 'Y', while 'x' becomes 'X', is not listed
// and is refused.
TEST(PictureEditStepTest, TheCallersSetsAcceptWhatTheyList) {
  PictureEditorOptions options;
  options.sets[2] = PictureCharacterSet{.accepted = "ab", .upper_case = false};
  options.sets[7] = PictureCharacterSet{.accepted = "YN", .upper_case = true};
  // Mask digits count from 1 and the array from 0, so '3' uses sets[2] and '8' uses sets[7].
  const PictureField field = MakePictureField(options, "38");
  const struct {
    const char* keys;
    const char* text;
    KeyOutcome outcome;
  } cases[] = {
      {"a", "a ", kGoOn},  {"A", "  ", kRefused},  {"by", "bY", kGoOn},
      {"bN", "bN", kGoOn}, {"bx", "b ", kRefused}, {"{Right}n", " N", kGoOn},
  };
  for (const auto& c : cases) {
    const EditStep<PictureEditState> step = AfterKeys(field, StartPictureEdit(field, ""), c.keys);
    EXPECT_EQ(step.state.text, c.text) << c.keys;
    EXPECT_EQ(step.outcome, c.outcome) << c.keys;
  }
}

TEST(FieldEditStepTest, EnterAndEscChangeNothingButTheOutcome) {
  const Key enter = Key::Named(KeyName::kEnter);
  const Key escape = Key::Named(KeyName::kEscape);
  const LineField line = MakeLineField({.scroll_width = 3}, 10);
  // The keys bring the parts of the state away from where they start: the a replaces "OLD", six
  // letters scroll the view to 3, Left puts the cursor on 5 and Ins turns overwriting on. A reset
  // of one of them by Enter or Esc would then break the equality below.
  const LineEditState typed =
      AfterKeys(line, StartLineEdit(line, "OLD"), "abcdef{Left}{Ins}").state;
  // typed is const and is passed again for each key, so both keys act on the same state.
  EXPECT_EQ(Apply(line, typed, enter).state, typed);
  EXPECT_EQ(Apply(line, typed, enter).outcome, KeyOutcome::kAccept);
  EXPECT_EQ(Apply(line, typed, escape).state, typed);
  EXPECT_EQ(Apply(line, typed, escape).outcome, KeyOutcome::kAbandon);

  const PictureField picture = MakePictureField(FlagPicture(), "11-11");
  const PictureEditState marked = AfterKeys(picture, StartPictureEdit(picture, ""), "xx-").state;
  // The first dash is the mask's literal and the second was typed: the two x's fill columns 0 and
  // 1, the cursor skips column 2, and the '-' lands in column 3. The last position is still blank,
  // and Enter accepts the field all the same.
  EXPECT_EQ(marked.text, "XX-- ");
  EXPECT_EQ(Apply(picture, marked, enter).state, marked);
  EXPECT_EQ(Apply(picture, marked, enter).outcome, KeyOutcome::kAccept);
  EXPECT_EQ(Apply(picture, marked, escape).state, marked);
  EXPECT_EQ(Apply(picture, marked, escape).outcome, KeyOutcome::kAbandon);
}

}  // namespace
}  // namespace kvot
