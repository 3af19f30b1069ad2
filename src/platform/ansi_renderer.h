// Shows the virtual screen on an ANSI terminal: drawn in place from the terminal's top-left
// corner with SGR attributes, CP437 shown as UTF-8 or, outside a UTF-8 locale, as ASCII
// stand-ins.  Used by ztk when its output is a terminal that can show it.
#pragma once

#include <optional>
#include <string>

#include "platform/screen.h"
#include "platform/terminal_capabilities.h"

namespace kvot {

enum class ColourDepth { kNone, kEight, kSixteen };

struct AnsiOptions {
  // 16 colours: bright foregrounds as SGR 90-97; 8 colours: as bold; none: the monochrome look
  // (platform/monochrome_look.h) with those of bold, reverse and blink the terminal has.
  ColourDepth colours = ColourDepth::kSixteen;
  bool bold = true;
  bool reverse = true;
  bool blink = true;
  bool utf8 = true;
  bool operator==(const AnsiOptions&) const = default;
};

// What decides whether and how ztk shows its screen on its standard output.
struct TerminalFacts {
  bool is_terminal = false;
  std::string term;                                  // TERM
  bool no_color = false;                             // NO_COLOR set and not empty
  std::optional<TerminalCapabilities> capabilities;  // TERM's terminfo entry
  int columns = 0;  // the terminal's size now; 0 when it cannot be told
  int rows = 0;
  bool utf8 = false;  // the locale's character set is UTF-8
};

// The facts of this process's standard output and environment.
TerminalFacts FactsOfStandardOutput();

// How the screen is shown, or nothing when it is not drawn at all: off a terminal; with TERM
// unset, empty, "dumb" or without a terminfo entry; on a terminal that cannot move its cursor
// or is smaller than 80x25.  Colours only where terminfo has them and NO_COLOR is not set.
std::optional<AnsiOptions> ChooseAnsiOptions(const TerminalFacts& facts);

class AnsiRenderer final : public Renderer {
 public:
  explicit AnsiRenderer(int fd, AnsiOptions options = {}) : fd_(fd), options_(options) {}

  // The first call clears the terminal and draws every cell; later calls draw what changed, or
  // everything again after the program was continued (SIGCONT).
  void Present(const Screen& screen) override;
  void Beep() override;
  // Leaves the terminal with normal attributes and the cursor where the model has it, so that
  // the shell's prompt appears below the output.
  void Finish(const Screen& screen);

  // What gives the terminal back while the program is stopped: normal attributes, the cursor
  // shown on the last row.
  std::string LeaveSequence() const;

  // The escape sequence that selects a DOS text attribute; empty when the options send none.
  static std::string AttributeSequence(std::uint8_t attribute, const AnsiOptions& options = {});

 private:
  void Emit(const std::string& bytes);
  void AppendCursor(const Screen& screen, std::string* out) const;
  bool SendsAttributes() const;

  int fd_;
  AnsiOptions options_;
  bool drawn_ = false;
  Screen::Snapshot shown_{};
};

}  // namespace kvot
