/*
 * Draws windows on the virtual screen and puts back the cells they covered. Open saves those
 * cells, draws any growth stages and then the full window with its shadow; Close writes the saved
 * cells back. DrawBox serves the stages, the final picture and DrawFrame alike. Open and Close
 * present the screen themselves, while the interior writers and DrawFrame leave that to the
 * caller.
 */
#include "platform/window.h"

#include <algorithm>

#include "platform/clock.h"

namespace kvot {

Window::Window(Screen& screen, WindowOptions options)
    : screen_(screen), options_(std::move(options)) {}

Window::~Window() {
  // An open window still draws while it is destroyed, so the screen must outlive it.
  if (open_) Close();
}

void Window::DrawBox(int left, int top, int right, int bottom, bool fill, bool with_title) {
  const WindowOptions& o = options_;
  if (!o.framed) {
    if (fill) screen_.Fill(top, left, bottom, right, ' ', o.window_attr);
    return;
  }
  // Without the fill, the cells inside the frame keep what they showed before.
  if (fill) screen_.Fill(top + 1, left + 1, bottom - 1, right - 1, ' ', o.window_attr);
  for (int column = left + 1; column < right; ++column) {
    screen_.Put(top, column, o.frame.horizontal, o.frame_attr);
    screen_.Put(bottom, column, o.frame.horizontal, o.frame_attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    screen_.Put(row, left, o.frame.vertical, o.frame_attr);
    screen_.Put(row, right, o.frame.vertical, o.frame_attr);
  }
  screen_.Put(top, left, o.frame.top_left, o.frame_attr);
  screen_.Put(top, right, o.frame.top_right, o.frame_attr);
  screen_.Put(bottom, left, o.frame.bottom_left, o.frame_attr);
  screen_.Put(bottom, right, o.frame.bottom_right, o.frame_attr);
  if (with_title && !o.title.empty()) {
    const int inner = std::max(right - left - 1, 0);
    const std::string title = o.title.substr(0, static_cast<std::size_t>(inner));
    // An odd blank left over goes to the right: with 10 inner columns, a title of 5 starts after 2
    // and leaves 3.
    screen_.WriteText(top, left + 1 + (inner - static_cast<int>(title.size())) / 2, title,
                      o.title_attr);
  }
}

void Window::DrawFrame() {
  DrawBox(options_.left, options_.top, options_.right, options_.bottom, false, true);
}

void Window::Open() {
  const WindowOptions& o = options_;
  // Saving must come before any drawing, or Close would put back parts of the window itself.
  if (o.save_underneath) SaveUnderneath();

  if (o.explode) {
    // The window grows from its centre in stages, one row more at the top and at the bottom
    // each time, the width growing in proportion.
    const int width = o.right - o.left + 1;
    const int height = o.bottom - o.top + 1;
    // A height of 10 gives 5 stages: the loop draws stages 1 to 4, and the full box after it is
    // the last.
    const int stages = std::max(1, (height + 1) / 2);
    for (int stage = 1; stage < stages; ++stage) {
      // For height 10, stages 1 to 4 give half heights 1 to 4, so the box is 2, 4, 6 and 8 rows
      // high.
      const int half_rows = std::max(1, (height * stage) / (2 * stages));
      const int half_columns = std::max(1, (width * stage) / (2 * stages));
      const int middle_row = o.top + height / 2;
      const int middle_column = o.left + width / 2;
      const int top = std::max(o.top, middle_row - half_rows);
      // The remainder adds the middle row of an odd height: rows 1 to 5 have their middle at 3,
      // and a half height of 1 covers rows 2 to 4.
      const int bottom = std::min(o.bottom, middle_row + half_rows - 1 + (height % 2));
      const int left = std::max(o.left, middle_column - half_columns);
      const int right = std::min(o.right, middle_column + half_columns - 1 + (width % 2));
      // A frame needs two rows and two columns for its corners, so a smaller stage is skipped
      // along with its pause.
      if (bottom - top < 1 || right - left < 1) continue;
      DrawBox(left, top, right, bottom, true, false);
      screen_.Present();
      if (o.explode_delay_ms > 0 && o.sleeper != nullptr) {
        o.sleeper->SleepMilliseconds(o.explode_delay_ms);
      }
    }
  }

  DrawBox(o.left, o.top, o.right, o.bottom, o.clear_interior, true);
  if (o.shadow) {
    // The shadow recolours cells and keeps their characters. This strip at the right includes the
    // lower corner, so the one below the window ends at the right edge.
    screen_.SetAttributes(o.top + 1, o.right + 1, o.bottom + 1, o.right + 2, o.shadow_attr);
    screen_.SetAttributes(o.bottom + 1, o.left + 2, o.bottom + 1, o.right, o.shadow_attr);
  }
  open_ = true;
  screen_.Present();
}

void Window::Close() {
  if (!open_) return;
  open_ = false;
  // Only the window's own cells (and its shadow) go back; what was drawn elsewhere meanwhile,
  // such as help lines, stays.
  if (!underneath_.empty()) {
    // The index follows the row-by-row order in which SaveUnderneath stored the cells; both loops
    // must stay alike.
    std::size_t i = 0;
    for (int row = saved_top_; row <= saved_bottom_; ++row) {
      for (int column = saved_left_; column <= saved_right_; ++column, ++i) {
        screen_.Put(row, column, underneath_[i].character, underneath_[i].attribute);
      }
    }
    underneath_.clear();
  }
  screen_.Present();
}

void Window::SaveUnderneath() {
  const WindowOptions& o = options_;
  const int extra_rows = o.shadow ? 1 : 0;
  const int extra_columns = o.shadow ? 2 : 0;
  // The rectangle, widened by the shadow, is clipped to the screen, and the clipped bounds are
  // kept so that Close walks exactly the saved cells.
  saved_top_ = std::max(o.top, 1);
  saved_left_ = std::max(o.left, 1);
  saved_bottom_ = std::min(o.bottom + extra_rows, Screen::kRows);
  saved_right_ = std::min(o.right + extra_columns, Screen::kColumns);
  underneath_.clear();
  for (int row = saved_top_; row <= saved_bottom_; ++row) {
    for (int column = saved_left_; column <= saved_right_; ++column) {
      underneath_.push_back(screen_.At(row, column));
    }
  }
}

void Window::WriteInterior(int row, int column, std::string_view text, std::uint8_t attribute) {
  const int screen_row = interior_top() + row - 1;
  const int screen_column = interior_left() + column - 1;
  if (screen_row < interior_top() || screen_row > interior_bottom()) return;
  // Room counts the start column too: starting at screen column 18 with the interior ending at 20
  // leaves 3 characters.
  const int room = interior_right() - screen_column + 1;
  if (room <= 0) return;
  screen_.WriteText(screen_row, screen_column, text.substr(0, static_cast<std::size_t>(room)),
                    attribute);
}

void Window::ClearInterior() {
  screen_.Fill(interior_top(), interior_left(), interior_bottom(), interior_right(), ' ',
               options_.window_attr);
}

}  // namespace kvot
