// The ncursesw backend of kvotcfg: shows the virtual screen on the terminal and reads its keys.
//
// The program runs on the terminal's alternate screen, so the user's screen comes back
// unchanged at the end.  DOS attributes become 16 foreground and 8 background colours (bright
// foregrounds as bold on terminals with 8 colours) with blink; without colours (or with NO_COLOR
// set) the lighter of a cell's colours is its foreground, so highlights show in reverse video.
// In a UTF-8 locale CP437 characters are drawn as the matching Unicode characters; elsewhere
// box characters are ncurses' line-drawing characters and the others their ASCII stand-ins.  Keys
// come from ncurses' keypad handling, the rest through DecodeKeyBytes; a lone Esc counts after a
// short escape delay; typed characters that CP437 cannot show are refused with a beep.  A terminal
// made smaller than 80x25 shows one line asking for that size (keys are refused with a beep) and
// the screen again once it is large enough.  Ctrl-Z
// stops the program with the terminal given back and draws everything again on fg; SIGTERM, SIGHUP,
// SIGINT and SIGQUIT (Ctrl-\) give the terminal back and end the program, with nothing saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/key_source.h"
#include "platform/screen.h"

namespace kvot {

enum class ColorScheme { kNone, kEight, kSixteen };

// How one DOS attribute is shown: the colour pair (with the curses colours it is made of) and
// the video attributes.
struct CursesColor {
  short pair = 0;
  short foreground = 7;
  short background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};
CursesColor CursesColorOf(std::uint8_t attribute, ColorScheme scheme);

// The key of an ncurses keypad code (KEY_UP, KEY_DC, ...), if it is one the programs use.
std::optional<Key> KeyFromCursesCode(int code);

class CursesTerminal final : public Renderer, public KeySource {
 public:
  CursesTerminal() = default;
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Checks, before anything is drawn, that standard input and output are a terminal of at
  // least `columns` x `rows`.  Returns an empty text, or why the program cannot run there.
  static std::string CheckTerminal(int columns, int rows);

  // Takes the terminal (alternate screen, keys, colours).  False with the reason in `*error`.
  bool Start(std::string* error);
  // Gives the terminal back as it was found.  Called again, it does nothing.
  void Stop();

  void Present(const Screen& screen) override;
  void Beep() override;
  Key ReadKey() override;

  // Hands the terminal to another program: leaves the alternate screen and shows there, in
  // plain colours, the text of `screen` up to its cursor.  Resume takes the terminal back; the
  // next Present draws everything again.
  void Suspend(const Screen& screen);
  void Resume();

 private:
  // Ctrl-Z: gives the terminal back, stops the program until fg, then draws everything again.
  void StopForShell();
  void RestoreSignals();
  // Whether the terminal holds the whole screen; while it does not, it shows one line asking for
  // 80x25 instead of the screen, and keys are refused with a beep.
  bool LargeEnough() const;
  // The next key, whatever the terminal's size: ReadKey without its refusal.
  Key ReadAnyKey();
  void ShowSizeNotice();
  int ReadByteOrCode(int timeout_ms);
  void ApplyCursor(const Screen& screen);

  void* screen_handle_ = nullptr;  // the ncurses SCREEN
  bool started_ = false;
  ColorScheme scheme_ = ColorScheme::kNone;
  bool utf8_ = true;
  bool redraw_all_ = true;
  Screen::Snapshot shown_{};
  const Screen* last_screen_ = nullptr;
  std::string pending_;  // bytes read but not yet decoded
  int queued_code_ = 0;  // a keypad code read while a sequence was being completed
};

}  // namespace kvot
