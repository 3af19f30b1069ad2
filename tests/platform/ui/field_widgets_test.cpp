// The pick list, the yes/no question, the picture-mask editor and the whole-screen copies.
#include <gtest/gtest.h>

#include "platform/ui/pick_list.h"
#include "platform/ui/picture_editor.h"
#include "platform/ui/whole_screen.h"
#include "platform/ui/yes_no_question.h"
#include "screen_expectations.h"
#include "scripted_key_source.h"

namespace kvot {
namespace {

using testing::ExpectAttributes;
using testing::ExpectText;
using testing::ScriptedKeySource;

constexpr Key kEnter = Key::Named(KeyName::kEnter);
constexpr Key kEscape = Key::Named(KeyName::kEscape);

// Two items start with "A" and surround the "B", so a search can stay, move on or wrap. Rows 5 to
// 7 hold exactly the three items, with no frame around them.
PickListOptions ThreeItems() {
  return PickListOptions{.left = 10,
                         .top = 5,
                         .right = 25,
                         .bottom = 7,
                         .items = {"Apple", "Banana", "Avocado"},
                         .search = PickSearch::kChooseByFirstCharacter};
}

TEST(PickListTest, ItemsFollowABlankAndTheHighlightedOneIsInTheSelectedColour) {
  Screen screen;
  ScriptedKeySource keys;
  PickList pick(screen, keys, ThreeItems());
  pick.SetCurrent(2);
  // The checks are queued like keys and run while Pick is waiting, after it has drawn the list and
  // before it receives Up.
  keys.Check([&] {
        ExpectText(screen, 5, 10, " Apple          ");
        // Columns 10 to 25 are 16 wide. The colour fills the whole width, not just the text.
        ExpectAttributes(screen, 5, 10, 25, 0x1F);
        ExpectText(screen, 6, 10, " Banana         ");
        ExpectAttributes(screen, 6, 10, 25, 0x79);
      })
      .Press(KeyName::kUp)
      .Press(kEnter);
  const PickList::Result result = pick.Pick();
  EXPECT_TRUE(result.chosen);
  EXPECT_EQ(result.item, 1);
  EXPECT_EQ(screen.At(5, 11).attribute, 0x79) << "the bar stays after the pick list returns";
  keys.Press(kEscape);
  const PickList::Result left = pick.Pick();
  EXPECT_FALSE(left.chosen);
  // The highlighted item outlives the first call, and leaving with Esc still reports it, so
  // callers must look at chosen before using item.
  EXPECT_EQ(left.item, 1);
}

TEST(PickListTest, SearchChoosesTheFirstMatchFromTheHighlightedItemWrapping) {
  const struct {
    int current;
    char typed;
    int chosen;
  } cases[] = {{1, 'a', 1}, {2, 'a', 3}, {3, 'A', 3}, {2, 'b', 2}, {3, 'b', 2}};
  for (const auto& c : cases) {
    Screen screen;
    ScriptedKeySource keys;
    PickList pick(screen, keys, ThreeItems());
    pick.SetCurrent(c.current);
    // No Enter follows, because a matching character both moves the bar and ends the pick.
    keys.Type(std::string(1, c.typed));
    const PickList::Result result = pick.Pick();
    EXPECT_TRUE(result.chosen) << "from " << c.current << " typing " << c.typed;
    EXPECT_EQ(result.item, c.chosen) << "from " << c.current << " typing " << c.typed;
  }
}

TEST(PickListTest, CharactersNoItemBeginsWithDoNothing) {
  Screen screen;
  ScriptedKeySource keys;
  PickList pick(screen, keys, ThreeItems());
  keys.Type("zq").Press(KeyName::kDown).Press(kEnter);
  // The bar starts on item 1. Had "z" or "q" moved it, Down would not end on 2.
  EXPECT_EQ(pick.Pick().item, 2);
}

TEST(PickListTest, CloseRestoresWhatWasUnderTheWindow) {
  Screen screen;
  screen.Fill(1, 1, 25, 80, 0xB1, 0x71);
  ScriptedKeySource keys;
  {
    PickList pick(screen, keys, ThreeItems());
    keys.Press(kEscape);
    // Pick leaves the window on the screen; it is the destructor at the end of this block that
    // restores the cells.
    pick.Pick();
  }
  EXPECT_EQ(screen.At(6, 12).character, 0xB1);
  EXPECT_EQ(screen.At(6, 12).attribute, 0x71);
}

TEST(YesNoTest, PromptDefaultAndAnswers) {
  const struct {
    Key key;
    bool yes;
    char shown;
  } cases[] = {{kEnter, false, 'N'},
               {kEscape, false, 'N'},
               {Key::Character('y'), true, 'Y'},
               {Key::Character('Y'), true, 'Y'},
               {Key::Character('n'), false, 'N'}};
  for (const auto& c : cases) {
    Screen screen;
    ScriptedKeySource keys;
    keys.Check([&] {
          // The 12 characters of the prompt fill columns 30 to 41. A blank and the bracket follow,
          // which puts the answer at column 44.
          ExpectText(screen, 14, 30, "Create it ?  [N] ");
          ExpectAttributes(screen, 14, 30, 46, 0x70);
          EXPECT_EQ(screen.cursor_column(), 44) << "on the answer";
          EXPECT_EQ(screen.cursor_row(), 14);
        })
        .Type("q")  // neither answer: a beep
        .Press(c.key);
    EXPECT_EQ(AskYesNo(screen, keys, 14, 30, "Create it ? ", false, 0x70), c.yes)
        << DescribeKey(c.key);
    EXPECT_EQ(screen.At(14, 44).character, c.shown) << DescribeKey(c.key);
    // The single beep comes from "q"; the accepted key adds none.
    EXPECT_EQ(screen.beep_count(), 1);
  }
}

PictureEditorOptions FlagPicture() {
  PictureEditorOptions options;
  // The first set serves the mask's "1" positions. "x" is accepted because it is turned into "X",
  // which the set contains.
  options.sets[0] = PictureCharacterSet{.accepted = "-X", .upper_case = true};
  return options;
}

TEST(PictureEditorTest, FlagMaskAcceptsDashAndXTurningxIntoX) {
  // The editor overwrites in place and keeps the length of the mask. In the first case x, x and -
  // replace positions 1 to 3 of "X-X-----", giving "XX------". After End both x's land on position
  // 8 without a beep. Backspace and Del leave a blank and do not pull the rest of the text to the
  // left.
  const struct {
    const char* name;
    std::string initial;
    std::vector<Key> keys;
    std::string expected;
    int beeps;
  } cases[] = {
      {"typed over from the first position",
       "X-X-----",
       {Key::Character('x'), Key::Character('x'), Key::Character('-'), kEnter},
       "XX------",
       0},
      {"other characters beep",
       "--------",
       {Key::Character('a'), Key::Character('1'), Key::Character('X'), kEnter},
       "X-------",
       2},
      {"the cursor stays on the last position",
       "--------",
       {Key::Named(KeyName::kEnd), Key::Character('x'), Key::Character('x'), kEnter},
       "-------X",
       0},
      {"Backspace blanks to the left",
       "XXXXXXXX",
       {Key::Named(KeyName::kRight), Key::Named(KeyName::kBackspace), kEnter},
       " XXXXXXX",
       0},
      {"Del blanks at the cursor",
       "XXXXXXXX",
       {Key::Named(KeyName::kDelete), kEnter},
       " XXXXXXX",
       0},
      {"Esc puts the old text back", "X-X-----", {Key::Character('-'), kEscape}, "X-X-----", 0},
      {"a short text is filled with blanks", "XX", {kEnter}, "XX      ", 0},
  };
  for (const auto& c : cases) {
    Screen screen;
    ScriptedKeySource keys;
    for (const Key& key : c.keys) keys.Press(key);
    // EditPicture changes this text in place. It may be shorter than the mask, as "XX" is, and
    // comes back with 8 characters.
    std::string value = c.initial;
    EditPicture(screen, keys, FlagPicture(), 9, 37, "11111111", &value);
    EXPECT_EQ(value, c.expected) << c.name;
    EXPECT_EQ(screen.beep_count(), c.beeps) << c.name;
    ExpectText(screen, 9, 37, c.expected);
    ExpectAttributes(screen, 9, 37, 44, 0x30);
  }
}

TEST(PictureEditorTest, LiteralsAreShownAndSkipped) {
  Screen screen;
  ScriptedKeySource keys;
  keys.Type("1234").Press(kEnter);
  std::string value;
  EditPicture(screen, keys, {}, 1, 1, "99/99", &value);
  // The cursor jumps over "/" after the second digit, so only digits are typed, yet the literal is
  // part of the returned text.
  EXPECT_EQ(value, "12/34");
}

TEST(WholeScreenTest, RestorePutsBackCellsAndCursorPositionAndFreesTheBuffer) {
  Screen screen;
  screen.WriteText(3, 3, "dos prompt", 0x07);
  screen.SetCursor(4, 1);
  SavedScreen saved = SaveWholeScreen(screen);
  screen.Clear(0x1F);
  screen.SetCursor(20, 20);
  screen.SetCursorShape(CursorShape::kHidden);
  // Takes the address of the copy, so it can leave the caller's variable null after restoring.
  RestoreWholeScreen(screen, &saved);
  EXPECT_EQ(saved, nullptr);
  ExpectText(screen, 3, 3, "dos prompt");
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_shape(), CursorShape::kHidden) << "the shape is not part of the copy";
}

}  // namespace
}  // namespace kvot
