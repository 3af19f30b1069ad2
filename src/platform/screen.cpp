/*
 * Drawing changes only the cells and cursor held here; Present hands the screen to the renderer.
 * Writing calls clip to the screen, so rectangles may reach past its edges. Without a renderer,
 * Present does nothing and Beep only counts.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cassert>

namespace kvot {

Screen::Screen() { cells_.fill(Cell{}); }

const Cell& Screen::At(int row, int column) const {
  // Unlike Put, this cannot skip a bad position, and the assert is gone when NDEBUG is defined.
  assert(Contains(row, column));
  return cells_[Index(row, column)];
}

void Screen::Put(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  if (!Contains(row, column)) return;
  cells_[Index(row, column)] = Cell{character, attribute};
}

void Screen::WriteText(int row, int column, std::string_view text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each character is clipped alone, so text that starts left of the screen shows its tail:
    // "ABCD" at column -1 puts C in column 1.
    Put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attribute);
  }
}

void Screen::Fill(int top, int left, int bottom, int right, std::uint8_t character,
                  std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) Put(row, column, character, attribute);
  }
}

void Screen::SetAttributes(int top, int left, int bottom, int right, std::uint8_t attribute) {
  // Clamped here because the cells are indexed directly, without the check in Put.
  for (int row = std::max(top, 1); row <= std::min(bottom, kRows); ++row) {
    for (int column = std::max(left, 1); column <= std::min(right, kColumns); ++column) {
      cells_[Index(row, column)].attribute = attribute;
    }
  }
}

void Screen::Clear(std::uint8_t attribute) {
  cells_.fill(Cell{' ', attribute});
  SetCursor(1, 1);
}

void Screen::SetCursor(int row, int column) {
  // An outside position moves to the nearest edge: (0, 90) becomes (1, 80).
  cursor_row_ = std::clamp(row, 1, kRows);
  cursor_column_ = std::clamp(column, 1, kColumns);
}

std::string Screen::RowText(int row) const { return Text(row, 1, kColumns); }

std::string Screen::Text(int row, int column, int length) const {
  std::string text;
  // Cut at the right edge, so the result may be shorter than `length`; `row` and `column` must be
  // on the screen.
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    text += static_cast<char>(At(row, c).character);
  }
  return text;
}

Screen::Snapshot Screen::Save() const {
  return Snapshot{cells_, cursor_row_, cursor_column_, cursor_shape_};
}

// The renderer and beep count are left alone, and the picture shows at the next Present.
void Screen::Restore(const Snapshot& snapshot) {
  cells_ = snapshot.cells;
  cursor_row_ = snapshot.cursor_row;
  cursor_column_ = snapshot.cursor_column;
  cursor_shape_ = snapshot.cursor_shape;
}

void Screen::Present() {
  if (renderer_ != nullptr) renderer_->Present(*this);
}

void Screen::Beep() {
  ++beep_count_;
  if (renderer_ != nullptr) renderer_->Beep();
}

}  // namespace kvot
