// The virtual 80x25 text screen: cells of (CP437 byte, attribute), a cursor and its shape.
//
// All program code draws into this model; a backend (ANSI for ztk, ncursesw for kvotcfg) shows
// it on a terminal when `Present` is called.  Rows and columns count from 1, row 1 at the top.
// An attribute holds the background in its high nibble (bit 7 = blink) and the foreground in
// its low nibble, as in DOS text mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvot {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { kHidden, kNormal, kInsert };

// The terminal's number (ANSI and curses: red = 1, blue = 4) of the DOS colour `dos_color`
// 0-7 (blue = 1, red = 4).
constexpr int TerminalColor(int dos_color) {
  constexpr int kDosToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kDosToTerminal[dos_color & 7];
}

class Screen;

// Shows the model somewhere.  `Present` may be called often; it draws what changed.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Present(const Screen& screen) = 0;
  virtual void Beep() {}
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  struct Snapshot {
    std::array<Cell, kColumns * kRows> cells;
    int cursor_row;
    int cursor_column;
    CursorShape cursor_shape;
  };

  Screen();

  static bool Contains(int row, int column) {
    return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
  }
  // The cell at (row, column), which must be on the screen.
  const Cell& At(int row, int column) const;

  // Writes one cell; positions off the screen are ignored.
  void Put(int row, int column, std::uint8_t character, std::uint8_t attribute);
  // Writes text from (row, column) to the right, cut at the right edge; does not move the cursor.
  void WriteText(int row, int column, std::string_view text, std::uint8_t attribute);
  void Fill(int top, int left, int bottom, int right, std::uint8_t character,
            std::uint8_t attribute);
  // Changes the attributes of a rectangle and keeps its characters.
  void SetAttributes(int top, int left, int bottom, int right, std::uint8_t attribute);
  void Clear(std::uint8_t attribute);

  void SetCursor(int row, int column);
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }
  CursorShape cursor_shape() const { return cursor_shape_; }

  // The characters of a row (80 CP437 bytes), or `length` of them from `column`.
  std::string RowText(int row) const;
  std::string Text(int row, int column, int length) const;

  Snapshot Save() const;
  void Restore(const Snapshot& snapshot);

  void SetRenderer(Renderer* renderer) { renderer_ = renderer; }
  Renderer* renderer() const { return renderer_; }
  void Present();
  void Beep();
  int beep_count() const { return beep_count_; }

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }

  std::array<Cell, kColumns * kRows> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  CursorShape cursor_shape_ = CursorShape::kNormal;
  Renderer* renderer_ = nullptr;
  int beep_count_ = 0;
};

}  // namespace kvot
