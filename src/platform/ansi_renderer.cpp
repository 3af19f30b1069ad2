#include "platform/ansi_renderer.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/job_control.h"

namespace kvot {
namespace {

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

AnsiMode ChooseAnsiMode(bool is_terminal, const char* term, const char* no_color) {
  if (!is_terminal || term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    return AnsiMode::kNone;
  }
  return (no_color != nullptr && *no_color != '\0') ? AnsiMode::kMonochrome : AnsiMode::kColour;
}

std::string AnsiRenderer::AttributeSequence(std::uint8_t attribute) {
  const int foreground = TerminalColor(attribute & 0x07) + ((attribute & 0x08) ? 90 : 30);
  const int background = TerminalColor((attribute >> 4) & 0x07) + 40;
  std::string sequence = "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background);
  if (attribute & 0x80) sequence += ";5";
  return sequence + "m";
}

void AnsiRenderer::Emit(const std::string& bytes) { WriteToDescriptor(fd_, bytes); }

void AnsiRenderer::AppendCursor(const Screen& screen, std::string* out) const {
  *out += MoveTo(screen.cursor_row(), screen.cursor_column());
  *out += screen.cursor_shape() == CursorShape::kHidden ? "\x1b[?25l" : "\x1b[?25h";
}

void AnsiRenderer::Present(const Screen& screen) {
  const Screen::Snapshot now = screen.Save();
  if (TakeContinued()) drawn_ = false;  // the shell wrote over the screen while stopped
  std::string out;
  if (!drawn_) out += colours_ ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[H\x1b[2J";
  int current_attribute = -1;
  for (int row = 1; row <= Screen::kRows; ++row) {
    int next_column = -1;  // where the terminal's cursor is after the last cell drawn
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1);
      const Cell& cell = now.cells[index];
      if (drawn_ && cell == shown_.cells[index]) continue;
      if (next_column != column) out += MoveTo(row, column);
      if (colours_ && cell.attribute != current_attribute) {
        out += AttributeSequence(cell.attribute);
        current_attribute = cell.attribute;
      }
      AppendUtf8(Cp437ToUnicode(cell.character), &out);
      next_column = column + 1;
    }
  }
  AppendCursor(screen, &out);
  Emit(out);
  shown_ = now;
  drawn_ = true;
}

void AnsiRenderer::Beep() { Emit("\a"); }

void AnsiRenderer::Finish(const Screen& screen) {
  Present(screen);
  std::string out = colours_ ? "\x1b[0m" : "";
  AppendCursor(screen, &out);
  Emit(out);
}

std::string AnsiRenderer::LeaveSequence() const {
  return std::string(colours_ ? "\x1b[0m" : "") + MoveTo(Screen::kRows, 1) + "\x1b[?25h";
}

}  // namespace kvot
