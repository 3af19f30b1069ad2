// Shows the virtual screen on an ANSI terminal: drawn in place from the terminal's top-left
// corner with SGR colours, CP437 shown as UTF-8.  Used by ztk when its output is a terminal.
#pragma once

#include <string>

#include "platform/screen.h"

namespace kvot {

enum class AnsiMode { kNone, kMonochrome, kColour };

// How ztk shows its screen: not at all off a terminal or on one that cannot move the cursor
// (TERM unset, empty or "dumb"); without colours when NO_COLOR is set and not empty.
AnsiMode ChooseAnsiMode(bool is_terminal, const char* term, const char* no_color);

class AnsiRenderer final : public Renderer {
 public:
  explicit AnsiRenderer(int fd, bool colours = true) : fd_(fd), colours_(colours) {}

  // The first call clears the terminal and draws every cell; later calls draw what changed, or
  // everything again after the program was continued (SIGCONT).
  void Present(const Screen& screen) override;
  void Beep() override;
  // Leaves the terminal with normal colours and the cursor where the model has it, so that the
  // shell's prompt appears below the output.
  void Finish(const Screen& screen);

  // What gives the terminal back while the program is stopped: normal colours, the cursor
  // shown on the last row.
  std::string LeaveSequence() const;

  // The escape sequence that selects a DOS text attribute.
  static std::string AttributeSequence(std::uint8_t attribute);

 private:
  void Emit(const std::string& bytes);
  void AppendCursor(const Screen& screen, std::string* out) const;

  int fd_;
  bool colours_;
  bool drawn_ = false;
  Screen::Snapshot shown_{};
};

}  // namespace kvot
