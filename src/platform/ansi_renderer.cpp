/*
 * Draws a grid of DOS character cells on a terminal as escape sequences, sending after the first
 * frame only the cells that differ from the last one. FactsOfStandardOutput gathers what is known
 * of the terminal, ChooseAnsiOptions turns that into options or refuses, and the options then
 * shape the bytes a renderer builds. Between frames the renderer keeps drawn_ and shown_; the
 * stored picture is compared only while drawn_ is true.
 */
#include "platform/ansi_renderer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/job_control.h"
#include "platform/monochrome_look.h"
#include "platform/terminal_info.h"

namespace kvot {
namespace {

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

bool SendsSgr(const AnsiOptions& options) {
  return options.colours != ColourDepth::kNone || options.bold || options.reverse || options.blink;
}

}  // namespace

TerminalFacts FactsOfStandardOutput() {
  TerminalFacts facts;
  facts.is_terminal = ::isatty(STDOUT_FILENO) != 0;
  const char* term = std::getenv("TERM");
  facts.term = term != nullptr ? term : "";
  const char* no_color = std::getenv("NO_COLOR");
  facts.no_color = no_color != nullptr && *no_color != '\0';
  facts.capabilities = LookUpTerminal(facts.term);
  struct winsize size {};
  if (facts.is_terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    facts.columns = size.ws_col;
    facts.rows = size.ws_row;
  }
  // A terminal that does not tell its size (a serial line) is as large as its entry says.
  if ((facts.columns == 0 || facts.rows == 0) && facts.capabilities) {
    // Both values are replaced even if only one was 0, so the size comes from a single source.
    facts.columns = facts.capabilities->columns;
    facts.rows = facts.capabilities->lines;
  }
  facts.utf8 = LocaleIsUtf8();
  return facts;
}

std::optional<AnsiOptions> ChooseAnsiOptions(const TerminalFacts& facts) {
  if (!facts.is_terminal || facts.term.empty() || facts.term == "dumb") return std::nullopt;
  if (!facts.capabilities || !facts.capabilities->moves_cursor) return std::nullopt;
  // An unknown size passes: only a size known to be too small refuses the terminal.
  const bool size_known = facts.columns > 0 && facts.rows > 0;
  if (size_known && (facts.columns < Screen::kColumns || facts.rows < Screen::kRows)) {
    return std::nullopt;
  }
  const TerminalCapabilities& capabilities = *facts.capabilities;
  AnsiOptions options;
  // NO_COLOR takes away colours only; bold, reverse and blink stay as the terminal has them. A
  // terminal with 8 to 15 colours gets kEight, one with 256 gets kSixteen.
  options.colours = facts.no_color || capabilities.colours < 8 ? ColourDepth::kNone
                    : capabilities.colours < 16                ? ColourDepth::kEight
                                                               : ColourDepth::kSixteen;
  options.bold = capabilities.bold;
  options.reverse = capabilities.reverse;
  options.blink = capabilities.blink;
  options.utf8 = facts.utf8;
  return options;
}

std::string AnsiRenderer::AttributeSequence(std::uint8_t attribute, const AnsiOptions& options) {
  const bool blink = (attribute & 0x80) != 0;
  // The leading 0 resets everything first, so each sequence stands alone and nothing of the
  // previous cell's look carries over. Attribute 0x9E splits into blink, background 1, bright and
  // colour 6.
  std::string sequence = "\x1b[0";
  switch (options.colours) {
    case ColourDepth::kSixteen:
    case ColourDepth::kEight: {
      const bool bright = (attribute & 0x08) != 0;
      const int colour = TerminalColor(attribute & 0x07);
      if (options.colours == ColourDepth::kSixteen) {
        sequence += ";" + std::to_string(colour + (bright ? 90 : 30));
      } else {
        sequence += std::string(bright ? ";1" : "") + ";" + std::to_string(colour + 30);
      }
      sequence += ";" + std::to_string(TerminalColor((attribute >> 4) & 0x07) + 40);
      if (blink) sequence += ";5";
      break;
    }
    case ColourDepth::kNone: {
      if (!SendsSgr(options)) return "";
      const MonochromeLook look = MonochromeLookOf(attribute);
      if (options.bold && look.bold) sequence += ";1";
      if (options.reverse && look.reverse) sequence += ";7";
      if (options.blink && look.blink) sequence += ";5";
      break;
    }
  }
  return sequence + "m";
}

bool AnsiRenderer::SendsAttributes() const { return SendsSgr(options_); }

void AnsiRenderer::Emit(const std::string& bytes) { WriteToDescriptor(fd_, bytes); }

void AnsiRenderer::AppendCursor(const Screen& screen, std::string* out) const {
  *out += MoveTo(screen.cursor_row(), screen.cursor_column());
  *out += screen.cursor_shape() == CursorShape::kHidden ? "\x1b[?25l" : "\x1b[?25h";
}

void AnsiRenderer::Present(const Screen& screen) {
  const Screen::Snapshot now = screen.Save();
  if (TakeContinued()) drawn_ = false;  // the shell wrote over the screen while stopped
  std::string out;
  // Many terminals clear with the current background colour, so the reset has to come before the
  // clear.
  if (!drawn_) out += SendsAttributes() ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[H\x1b[2J";
  // No attribute byte equals -1, so the first cell drawn in a frame selects its attribute whatever
  // the terminal had before.
  int current_attribute = -1;
  for (int row = 1; row <= Screen::kRows; ++row) {
    int next_column = -1;  // where the terminal's cursor is after the last cell drawn
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1);
      const Cell& cell = now.cells[index];
      // A skipped cell leaves next_column behind, which makes the next drawn cell send a move:
      // with columns 5, 6 and 9 changed, moves go out for 5 and 9 only. Since next_column restarts
      // at -1 in each row, drawing does not depend on how the terminal wraps after the last
      // column.
      if (drawn_ && cell == shown_.cells[index]) continue;
      if (next_column != column) out += MoveTo(row, column);
      if (SendsAttributes() && cell.attribute != current_attribute) {
        out += AttributeSequence(cell.attribute, options_);
        current_attribute = cell.attribute;
      }
      // Both conversions turn bytes below 0x20 into printable characters, so a cell holding 0x1B
      // cannot start an escape sequence.
      if (options_.utf8) {
        AppendUtf8(Cp437ToUnicode(cell.character), &out);
      } else {
        out += Cp437ToAscii(cell.character);
      }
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
  std::string out = SendsAttributes() ? "\x1b[0m" : "";
  AppendCursor(screen, &out);
  Emit(out);
}

// Only builds the bytes; writing them is up to the caller, and drawn_ stays as it was.
std::string AnsiRenderer::LeaveSequence() const {
  return std::string(SendsAttributes() ? "\x1b[0m" : "") + MoveTo(Screen::kRows, 1) + "\x1b[?25h";
}

}  // namespace kvot
