/*
 * Checks the 25-row, 80-column Screen and the Window drawn on it by reading back single cells,
 * runs of text and the cursor. Rows and columns count from 1, and frame characters are single
 * bytes such as 0xCD. A window draws itself on Open and on Close puts back the cells it covered,
 * its shadow's included. The stages of an exploding window are followed through a sleeper that
 * records its pauses and a renderer that counts presentations.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include "platform/window.h"
#include "test_support.h"

namespace kvot {
namespace {

TEST(ScreenTest, TextIsCutAtTheRightEdgeAndOffScreenWritesAreIgnored) {
  Screen screen;
  // Columns 78 to 80 take "abc" and the rest is dropped. It does not wrap, so the first cell of
  // row 2 stays blank.
  screen.WriteText(1, 78, "abcdef", 0x1F);
  EXPECT_EQ(screen.Text(1, 78, 3), "abc");
  EXPECT_EQ(screen.At(1, 80).attribute, 0x1F);
  EXPECT_EQ(screen.At(2, 1).character, ' ');
  // These lie just outside the screen: rows 26 and 0, and column 81. Row 25 is looked at
  // afterwards because a row number clamped to the screen would leave its mark there.
  screen.WriteText(26, 1, "x", 0x1F);
  screen.WriteText(0, 1, "x", 0x1F);
  screen.Put(5, 81, 'x', 0x1F);
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
}

TEST(ScreenTest, SnapshotsRestoreCellsAndCursor) {
  Screen screen;
  screen.WriteText(3, 3, "keep", 0x0E);
  screen.SetCursor(10, 20);
  // A snapshot holds the cursor's position and shape as well as the cells. The shape is still the
  // initial kNormal at this point, which is what Restore has to bring back over kHidden.
  const Screen::Snapshot saved = screen.Save();
  screen.Clear(0x00);
  screen.SetCursorShape(CursorShape::kHidden);
  screen.Restore(saved);
  EXPECT_EQ(screen.Text(3, 3, 4), "keep");
  EXPECT_EQ(screen.cursor_row(), 10);
  EXPECT_EQ(screen.cursor_column(), 20);
  EXPECT_EQ(screen.cursor_shape(), CursorShape::kNormal);
}

TEST(WindowTest, FrameTitleAndInterior) {
  Screen screen;
  Window window(screen, WindowOptions{.left = 20,
                                      .top = 10,
                                      .right = 60,
                                      .bottom = 14,
                                      .window_attr = 0x0C,
                                      .frame_attr = 0x0B,
                                      .title_attr = 0x0A,
                                      .title = "Error"});
  window.Open();
  EXPECT_EQ(screen.At(10, 20).character, 0xD5);
  EXPECT_EQ(screen.At(10, 60).character, 0xB8);
  EXPECT_EQ(screen.At(14, 20).character, 0xD4);
  EXPECT_EQ(screen.At(14, 60).character, 0xBE);
  EXPECT_EQ(screen.At(10, 30).character, 0xCD);
  EXPECT_EQ(screen.At(12, 20).character, 0xB3);
  EXPECT_EQ(screen.At(12, 20).attribute, 0x0B);
  // "Error" centred between the corners: 39 columns, (39 - 5) / 2 = 17 after column 20.
  EXPECT_EQ(screen.Text(10, 38, 5), "Error");
  EXPECT_EQ(screen.At(10, 38).attribute, 0x0A);
  // The interior begins one cell inside the frame: column 20 + 1 = 21, row 10 + 1 = 11, and 60 -
  // 20 - 1 = 39 columns wide.
  EXPECT_EQ(window.interior_left(), 21);
  EXPECT_EQ(window.interior_top(), 11);
  EXPECT_EQ(window.interior_width(), 39);
  // Interior positions count from 1, so column 38 is screen column 21 + 38 - 1 = 58. "a" and "b"
  // fill 58 and 59, the c is dropped, and column 60 still shows the frame's 0xB3.
  window.WriteInterior(1, 38, "abc", 0x0C);  // cut at the interior's edge
  EXPECT_EQ(screen.Text(11, 58, 3), "ab\xB3");
}

TEST(WindowTest, ShadowAndCloseRestoreWhatWasUnderneath) {
  Screen screen;
  // Every cell gets the same character and colour, so a cell that the window or its shadow changed
  // stands out.
  screen.Fill(1, 1, 25, 80, 0xB1, 0x71);
  screen.WriteText(24, 1, "help", 0x0E);
  {
    Window window(screen, WindowOptions{.left = 10,
                                        .top = 8,
                                        .right = 70,
                                        .bottom = 13,
                                        .window_attr = 0x1F,
                                        .frame_attr = 0x1F,
                                        .title_attr = 0x1B,
                                        .shadow = true,
                                        .shadow_attr = 0x00});
    window.Open();
    // Two columns to the right from the second row, one row below from the third column.
    EXPECT_EQ(screen.At(8, 71).attribute, 0x71);
    // The window covers columns 10 to 70 and rows 8 to 13, so its shadow takes columns 71 and 72
    // from row 9, and row 14 from column 12 to column 72.
    EXPECT_EQ(screen.At(9, 71).attribute, 0x00);
    EXPECT_EQ(screen.At(9, 72).character, 0xB1);  // characters stay, only colours change
    EXPECT_EQ(screen.At(9, 72).attribute, 0x00);
    EXPECT_EQ(screen.At(14, 11).attribute, 0x71);
    EXPECT_EQ(screen.At(14, 12).attribute, 0x00);
    EXPECT_EQ(screen.At(14, 72).attribute, 0x00);
    // Row 25 lies below the shadow. If Close put back the whole screen instead of the covered
    // part, this text would be lost.
    screen.WriteText(25, 1, "written while open", 0x0E);
    window.Close();
  }
  // A cell of the shadow, outside the frame, gets its old colour back too.
  EXPECT_EQ(screen.At(9, 72).attribute, 0x71);
  EXPECT_EQ(screen.At(10, 20).character, 0xB1);
  EXPECT_EQ(screen.Text(25, 1, 7), "written");  // outside the window: left alone
}

TEST(WindowTest, ExplodingWindowsPauseAfterEachStage) {
  testing::RecordingSleeper sleeper;
  Screen screen;
  Window window(screen, WindowOptions{.left = 1,
                                      .top = 1,
                                      .right = 80,
                                      .bottom = 15,
                                      .explode = true,
                                      .explode_delay_ms = 5,
                                      .sleeper = &sleeper});
  window.Open();
  // Without this check an empty list of pauses would pass the loop below.
  ASSERT_FALSE(sleeper.sleeps().empty());
  for (unsigned ms : sleeper.sleeps()) EXPECT_EQ(ms, 5u);
  EXPECT_EQ(screen.At(1, 1).character, 0xD5);  // the final window is complete
  EXPECT_EQ(screen.At(15, 80).character, 0xBE);
}

// Counts the presentations of the screen.
class CountingRenderer final : public Renderer {
 public:
  void Present(const Screen&) override { ++presents; }
  int presents = 0;
};

// The same window is opened once with a sleeper and once without, and the counts of presentations
// are compared.
TEST(WindowTest, AWindowWithoutASleeperGrowsThroughTheSameStagesWithoutPausing) {
  testing::RecordingSleeper sleeper;
  int presents[2] = {0, 0};
  for (const bool pausing : {true, false}) {
    Screen screen;
    CountingRenderer renderer;
    screen.SetRenderer(&renderer);
    // Declared last, so the window is destroyed before the renderer and the screen it draws on.
    Window window(screen, WindowOptions{.left = 1,
                                        .top = 1,
                                        .right = 80,
                                        .bottom = 15,
                                        .explode = true,
                                        .explode_delay_ms = 5,
                                        .sleeper = pausing ? &sleeper : nullptr});
    window.Open();
    // The bool serves as the index: 0 without the sleeper, 1 with it.
    presents[pausing] = renderer.presents;
    EXPECT_EQ(screen.At(1, 1).character, 0xD5) << pausing;
    EXPECT_EQ(screen.At(15, 80).character, 0xBE) << pausing;
  }
  EXPECT_EQ(presents[false], presents[true]);
  // One pause after each stage but the finished window, and none without the sleeper.
  EXPECT_EQ(sleeper.sleeps().size(), static_cast<std::size_t>(presents[true] - 1));
}

}  // namespace
}  // namespace kvot
