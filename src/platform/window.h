// Framed text windows on the virtual screen: frame characters, title in the top border, a
// shadow two columns wide and one row high, and the exploding opening effect.  Sound is never
// made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"

namespace kvot {

struct FrameChars {
  std::uint8_t top_left;
  std::uint8_t top_right;
  std::uint8_t bottom_left;
  std::uint8_t bottom_right;
  std::uint8_t horizontal;
  std::uint8_t vertical;
};

// Double horizontal and single vertical lines (CP437 D5 B8 D4 BE CD B3).
inline constexpr FrameChars kDoubleSingleFrame{0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};

struct WindowOptions {
  // The window including its frame, 1-based and inclusive.
  int left = 1;
  int top = 1;
  int right = Screen::kColumns;
  int bottom = Screen::kRows;
  bool framed = true;
  FrameChars frame = kDoubleSingleFrame;
  std::uint8_t window_attr = 0x07;
  std::uint8_t frame_attr = 0x07;
  std::uint8_t title_attr = 0x07;
  std::string title{};  // centred in the top border; empty for none
  bool clear_interior = true;
  bool save_underneath = true;
  bool shadow = false;
  std::uint8_t shadow_attr = 0x07;
  bool explode = false;
  unsigned explode_delay_ms = 0;  // pause after each stage of the explosion
  // Waits the pauses of the explosion; a window without one grows without pausing.
  Sleeper* sleeper = nullptr;
};

class Window {
 public:
  Window(Screen& screen, WindowOptions options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Draws the window (growing from its centre when exploding).
  void Open();
  // Puts back what was underneath, when it was saved; otherwise leaves the screen as it is.
  void Close();
  bool is_open() const { return open_; }

  const WindowOptions& options() const { return options_; }
  int interior_left() const { return options_.left + frame_width(); }
  int interior_top() const { return options_.top + frame_width(); }
  int interior_right() const { return options_.right - frame_width(); }
  int interior_bottom() const { return options_.bottom - frame_width(); }
  int interior_width() const { return interior_right() - interior_left() + 1; }

  // Writes text at a row and column of the interior (1-based), cut at the interior's right edge.
  void WriteInterior(int row, int column, std::string_view text, std::uint8_t attribute);
  void ClearInterior();
  // Redraws frame and title (for example after the screen underneath changed).
  void DrawFrame();

 private:
  int frame_width() const { return options_.framed ? 1 : 0; }
  void DrawBox(int left, int top, int right, int bottom, bool fill, bool with_title);
  void SaveUnderneath();

  Screen& screen_;
  WindowOptions options_;
  bool open_ = false;
  std::vector<Cell> underneath_;  // the saved rectangle, row by row
  int saved_top_ = 0;
  int saved_left_ = 0;
  int saved_bottom_ = -1;
  int saved_right_ = -1;
};

}  // namespace kvot
