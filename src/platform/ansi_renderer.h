// Shows the virtual screen on an ANSI terminal: drawn in place from the terminal's top-left
// corner with SGR colours, CP437 shown as UTF-8.  Used by ztk when its output is a terminal.
#pragma once

#include <string>

#include "platform/screen.h"

namespace kvot {

class AnsiRenderer final : public Renderer {
 public:
  explicit AnsiRenderer(int fd) : fd_(fd) {}

  // The first call clears the terminal and draws every cell; later calls draw what changed.
  void Present(const Screen& screen) override;
  void Beep() override;
  // Leaves the terminal with normal colours and the cursor where the model has it, so that the
  // shell's prompt appears below the output.
  void Finish(const Screen& screen);

  // The escape sequence that selects a DOS text attribute.
  static std::string AttributeSequence(std::uint8_t attribute);

 private:
  void Emit(const std::string& bytes);
  void AppendCursor(const Screen& screen, std::string* out) const;

  int fd_;
  bool drawn_ = false;
  Screen::Snapshot shown_{};
};

}  // namespace kvot
