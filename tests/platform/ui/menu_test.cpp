/*
 * Plays scripted keys into a Menu and compares the screen it paints and the Choice it returns. A
 * test builds its levels first, queues keys and checks in keys_ and then calls Choose, which works
 * through the script in order, so a check sees the screen as the keys queued before it left it.
 * Screen, key source and menu live as long as one test: highlight, open pull-down and disabled
 * items carry over from one Choose to the next. The script for each call has to end with a key
 * that makes Choose return.
 */
#include "platform/ui/menu.h"

#include <gtest/gtest.h>

#include "screen_expectations.h"
#include "scripted_key_source.h"
#include "test_support.h"

namespace kvot {
namespace {

using testing::ExpectAttributes;
using testing::ExpectText;
using testing::ScriptedKeySource;

constexpr Key kEnter = Key::Named(KeyName::kEnter);
constexpr Key kEscape = Key::Named(KeyName::kEscape);

class MenuTest : public ::testing::Test {
 protected:
  MenuTest() { screen_.Clear(0x07); }

  // A bar with three items; "Two" has a pull-down of three items, "Three" one of one.
  void BuildBar() {
    // This reference is used again after both AddSubmenu calls, so adding a level must not move
    // the levels that exist.
    MenuLevel& bar = menu_.AddMainLevel({.orientation = MenuOrientation::kHorizontal,
                                         .left = 1,
                                         .top = 1,
                                         .width = 40,
                                         .title = "Bar",
                                         .help_row = 24});
    // On the bar the first number counts cells from the left border in column 1, so 2 puts the
    // label in column 3. The second is the hot character's place in the label, and 0 gives none.
    bar.AddItem({"One", 2, 0, 10, "help one"});
    bar.AddItem({"Two", 10, 0, 20, "help two"});
    // A submenu belongs to the item added last, so this call has to stand between "Two" and
    // "Three". The frame takes column 9 and a blank column 10, which puts the labels in column 11,
    // right under "Two".
    MenuLevel& two = bar.AddSubmenu({.left = 9, .top = 3, .help_row = 24});
    two.AddItem({"Alpha", 1, 1, 21, "help alpha"});
    two.AddItem({"Beta", 2, 1, 22, "help beta"});
    two.AddItem({"Gamma", 3, 1, 23, "help gamma"});
    bar.AddItem({"Three", 20, 0, 30, "help three"});
    MenuLevel& three = bar.AddSubmenu({.left = 19, .top = 3, .help_row = 24});
    three.AddItem({"Delta", 1, 0, 31, "help delta"});
  }

  // One vertical main level without frame, as the entry screens use.
  MenuLevel& BuildList() {
    MenuLevel& list = menu_.AddMainLevel(
        {.left = 5, .top = 5, .width = 10, .height = 4, .framed = false, .help_row = 24});
    // The labels start with a blank and name character 1 as the hot one, so the blank itself is
    // the hot key of the first two items.
    list.AddItem({" first", 1, 1, 201, "one"});
    list.AddItem({" second", 2, 1, 202, "two"});
    // On a vertical level the first number is a row counted from 1: 5 + 4 - 1 is row 8, the last
    // of the four, and row 7 stays empty.
    list.AddItem({" third", 4, 0, 203, "three"});
    return list;
  }

  Screen screen_;
  ScriptedKeySource keys_;
  // Declared last because it is built from the two members above, which must exist before it and
  // outlive it.
  Menu menu_{screen_, keys_};
};

TEST_F(MenuTest, BarItemsStandAtTheirDisplayPositionsWithTheFirstHighlighted) {
  BuildBar();
  // Queued before the first key, so it sees the bar as Choose first draws it.
  keys_.Check([&] {
    ExpectText(screen_, 2, 3, "One");  // display position 2: column 3
    ExpectText(screen_, 2, 11, "Two");
    ExpectText(screen_, 2, 21, "Three");
    ExpectAttributes(screen_, 2, 3, 5, 0x79);
    ExpectAttributes(screen_, 2, 11, 13, 0x1F);
    ExpectText(screen_, 1, 19, "Bar");  // centred in the top border of columns 1..40
    EXPECT_EQ(screen_.At(1, 19).attribute, 0x1B);
    EXPECT_EQ(screen_.At(1, 1).attribute, 0x1F);
    ExpectText(screen_, 24, 1, "help one ");
    ExpectAttributes(screen_, 24, 1, 8, 0x0E);
    EXPECT_EQ(screen_.cursor_shape(), CursorShape::kHidden);
  });
  keys_.Press(KeyName::kRight).Press(KeyName::kRight).Press(kEnter).Press(kEnter);
  // Set to a shape other than the hidden one that the check expects during the call, so that the
  // last line proves Choose puts the caller's shape back.
  screen_.SetCursorShape(CursorShape::kNormal);
  const Menu::Choice choice = menu_.Choose();
  EXPECT_EQ(choice.command, MenuCommand::kChoose);
  // Right twice from "One" reaches "Three": Enter opens its pull-down, Enter chooses Delta.
  EXPECT_EQ(choice.key, 31u);
  EXPECT_EQ(screen_.cursor_shape(), CursorShape::kNormal);
}

TEST_F(MenuTest, EnterOnAnItemWithASubmenuOpensItAndChoosesThere) {
  BuildBar();
  keys_.Press(KeyName::kRight).Press(kEnter).Check([&] {
    // A framed vertical item: a blank and the label from the interior's left column.
    ExpectText(screen_, 4, 10, " Alpha ");
    // The highlight covers the whole interior, five letters and two blanks in columns 10 to 16,
    // and the hot A in column 11 loses its own colour under it.
    ExpectAttributes(screen_, 4, 10, 16, 0x79);
    ExpectAttributes(screen_, 5, 10, 10, 0x1F);
    EXPECT_EQ(screen_.At(5, 11).attribute, 0x1B) << "the hot character (B)";
    ExpectText(screen_, 24, 1, "help alpha");
  });
  keys_.Press(KeyName::kDown).Press(kEnter);
  const Menu::Choice choice = menu_.Choose();
  EXPECT_EQ(choice.key, 22u);
  EXPECT_EQ(choice.command, MenuCommand::kChoose);
  // The pull-down stays open between calls and the next call goes on there.
  keys_.Press(KeyName::kUp).Press(kEnter);
  // Up leads from Beta to Alpha without opening anything first. Had the pull-down closed after the
  // first call, Up would have acted on the bar.
  EXPECT_EQ(menu_.Choose().key, 21u);
}

TEST_F(MenuTest, EscInAPullDownClosesItOnlyAndEscOnTheBarLeaves) {
  BuildBar();
  // Filled by a check while Choose runs, so it has to be declared out here, where the later check
  // can still reach it. It is saved after Right and before Enter, with "Two" highlighted and
  // nothing open.
  Screen::Snapshot bar_only{};
  keys_.Press(KeyName::kRight)
      .Check([&] { bar_only = screen_.Save(); })
      .Press(kEnter)
      .Press(kEscape)
      .Check([&] {
        EXPECT_EQ(screen_.Text(4, 10, 7), std::string(7, ' ')) << "the pull-down is gone";
        for (int row = 1; row <= 23; ++row) {  // the help rows hold the help of "Two"
          EXPECT_EQ(screen_.RowText(row), testing::RowTextOf(bar_only, row)) << "row " << row;
        }
      })
      .Press(kEscape);
  // One call takes both Escapes: the first closes the pull-down and goes on reading keys, the
  // second finds the bar on its own and returns.
  const Menu::Choice choice = menu_.Choose();
  EXPECT_EQ(choice.command, MenuCommand::kLeave);
  EXPECT_EQ(choice.key, 20u) << "the key of the highlighted item";
}

TEST_F(MenuTest, LeftAndRightInAPullDownMoveAlongTheBarAndOpenTheNeighbour) {
  BuildBar();
  keys_.Press(KeyName::kRight).Press(kEnter).Press(KeyName::kRight).Check([&] {
    ExpectText(screen_, 4, 20, " Delta");
    // Columns 10 to 14 lay inside Two's interior and are clear of Three's frame, which starts in
    // column 19, so text left here could come from the old pull-down alone.
    ExpectText(screen_, 4, 10, std::string(5, ' '));  // Two's pull-down is closed
    ExpectAttributes(screen_, 2, 21, 25, 0x79);
  });
  // Right from "Three" wraps to "One", which has no pull-down.
  keys_.Press(KeyName::kRight).Check([&] { ExpectAttributes(screen_, 2, 3, 5, 0x79); });
  // "One" has no submenu, so a single Enter chooses it and returns its key 10.
  keys_.Press(kEnter);
  EXPECT_EQ(menu_.Choose().key, 10u);
}

TEST_F(MenuTest, VerticalMainLevelReturnsTheLeaveAndSideCommands) {
  BuildList();
  const struct {
    Key key;
    MenuCommand command;
  } cases[] = {{Key::Named(KeyName::kLeft), MenuCommand::kLeft},
               {Key::Named(KeyName::kRight), MenuCommand::kRight},
               {kEscape, MenuCommand::kLeave},
               {kEnter, MenuCommand::kChoose}};
  for (const auto& c : cases) {
    // Each case is a call of its own and Down moves on from the item where the last call stopped.
    // The item therefore differs from case to case, and the test asks just for a key other than
    // zero.
    keys_.Press(KeyName::kDown).Press(c.key);
    const Menu::Choice choice = menu_.Choose();
    EXPECT_EQ(static_cast<int>(choice.command), static_cast<int>(c.command)) << DescribeKey(c.key);
    EXPECT_NE(choice.key, 0u) << DescribeKey(c.key);
  }
}

TEST_F(MenuTest, UnframedItemsArePaddedToTheMenuWidthAtTheirRows) {
  BuildList();
  keys_.Check([&] {
    ExpectText(screen_, 5, 5, " first    ");
    ExpectAttributes(screen_, 5, 5, 14, 0x79);
    ExpectText(screen_, 6, 5, " second   ");
    EXPECT_EQ(screen_.At(6, 5).attribute, 0x1B) << "hot-key position 1 is the leading blank";
    ExpectAttributes(screen_, 6, 6, 14, 0x1F);
    ExpectText(screen_, 7, 5, std::string(10, ' '));  // row 3 holds no item
    ExpectText(screen_, 8, 5, " third    ");
  });
  keys_.Press(kEscape);
  // The checks run while Choose reads the script, so the call is needed although its result is not
  // used; the Escape before it lets it return.
  menu_.Choose();
}

TEST_F(MenuTest, TheSpaceBarChoosesTheFirstEnabledItemWithABlankHotKey) {
  BuildList();
  // Two Downs put the highlight on the third item, which shows that the search for a hot key
  // starts at the first item and not at the highlight. The blank chooses at once, without Enter.
  keys_.Press(KeyName::kDown).Press(KeyName::kDown).Type(" ");
  EXPECT_EQ(menu_.Choose().key, 201u);
  menu_.SetItemEnabled(201, false);
  keys_.Type(" ");
  EXPECT_EQ(menu_.Choose().key, 202u) << "a disabled item is passed over";
}

TEST_F(MenuTest, DisabledItemsAreSkippedAndDrawnInTheDisabledColour) {
  BuildList();
  menu_.SetItemEnabled(202, false);
  // The disabled colour covers all ten columns, the hot blank in column 5 included. Down then goes
  // from row 5 straight to row 8.
  keys_.Check([&] { ExpectAttributes(screen_, 6, 5, 14, 0x13); })
      .Press(KeyName::kDown)
      .Check([&] { ExpectAttributes(screen_, 8, 5, 14, 0x79); })
      .Press(KeyName::kDown)
      .Check([&] { ExpectAttributes(screen_, 5, 5, 14, 0x79); })  // wraps past the disabled one
      .Press(KeyName::kEnd)
      .Press(kEnter);
  EXPECT_EQ(menu_.Choose().key, 203u);
  EXPECT_FALSE(menu_.IsItemEnabled(202));
  // The highlight leaves an item that becomes disabled.
  menu_.SetItemEnabled(203, false);
  // The call before ended on item 203. With 202 disabled as well, 201 is the one item left for the
  // highlight, and Enter returns it.
  keys_.Press(kEnter);
  EXPECT_EQ(menu_.Choose().key, 201u);
}

TEST_F(MenuTest, HelpTextsFlowFromTheHelpRowOntoTheNextRow) {
  MenuLevel& list = menu_.AddMainLevel({.left = 1, .top = 1, .framed = false, .help_row = 24});
  // 160 characters fill two rows of 80: the a's end exactly in column 80 of row 24 and the b's
  // begin in column 1 of row 25.
  list.AddItem({"x", 1, 0, 1, std::string(80, 'a') + std::string(80, 'b')});
  keys_.Check([&] {
    ExpectText(screen_, 24, 1, std::string(80, 'a'));
    ExpectText(screen_, 25, 1, std::string(80, 'b'));
    ExpectAttributes(screen_, 25, 1, 80, 0x0E);
  });
  keys_.Press(kEscape);
  menu_.Choose();
}

TEST_F(MenuTest, FramedLevelsWidenToTheirLabelsAndShrinkToKeepTheShadowOnScreen) {
  // With a width of 80 the frame would end in column 80. The shadow needs two columns on the
  // right, so the frame gives them up and ends in column 78.
  MenuLevel& bar = menu_.AddMainLevel(
      {.orientation = MenuOrientation::kHorizontal, .width = 80, .shadow = true});
  bar.AddItem({"A", 2, 0, 1, ""});
  MenuLevel& box =
      bar.AddSubmenu({.left = 20, .top = 10, .width = 10, .height = 5, .shadow = true});
  box.AddItem({std::string(20, 'w'), 1, 0, 2, ""});
  keys_.Check([&] {
    EXPECT_EQ(screen_.At(1, 78).character, 0xB8) << "the bar ends at column 78";
    EXPECT_EQ(screen_.At(2, 79).attribute, 0x00) << "its shadow";
  });
  keys_.Press(kEnter).Check([&] {
    // 20 characters with a blank on each side: interior 22 columns, frame at 20 and 43.
    EXPECT_EQ(screen_.At(10, 43).character, 0xB8);
    // Just the width grows with the label: a height of 5 from row 10 still puts the lower border
    // on row 14.
    EXPECT_EQ(screen_.At(14, 20).character, 0xD4);
    ExpectText(screen_, 11, 21, " " + std::string(20, 'w') + " ");
  });
  keys_.Press(kEnter);
  EXPECT_EQ(menu_.Choose().key, 2u);
}

TEST_F(MenuTest, EraseKeepsTheHighlightAndRedrawPaintsTheOpenLevelsAgain) {
  BuildBar();
  keys_.Press(KeyName::kRight).Press(kEnter).Press(KeyName::kDown).Press(kEnter);
  EXPECT_EQ(menu_.Choose().key, 22u);
  const Screen::Snapshot drawn = screen_.Save();
  // The two areas share row 3, where the top border of the pull-down lies over the lower border of
  // the bar. Redraw has to paint the bar first and the pull-down after it to get the saved cells
  // back.
  screen_.Fill(1, 1, 3, 40, 'x', 0x07);  // the bar
  screen_.Fill(3, 9, 7, 17, 'x', 0x07);  // Two's pull-down
  menu_.Redraw();
  EXPECT_TRUE(screen_.Save().cells == drawn.cells);

  menu_.Erase();
  for (int row = 1; row <= 7; ++row) {
    EXPECT_EQ(screen_.Text(row, 1, 40), std::string(40, ' ')) << "row " << row;
  }
  // The first Enter opens Two's pull-down from the bar and the second chooses Beta, with no Right
  // or Down needed to find them again.
  keys_.Press(kEnter).Press(kEnter);
  EXPECT_EQ(menu_.Choose().key, 22u) << "Two and Beta are still highlighted";
}

}  // namespace
}  // namespace kvot
