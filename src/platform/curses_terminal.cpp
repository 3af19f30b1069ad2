#include "platform/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/job_control.h"
#include "platform/key_decoder.h"
#include "platform/monochrome_look.h"

namespace kvot {
namespace {

// The curses colour of a DOS colour number; curses numbers its colours as the terminal does.
short CursesColorNumber(int dos_color) { return static_cast<short>(TerminalColor(dos_color)); }
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
                  COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7,
              "curses numbers its colours as the terminal does");

// How long the rest of an escape sequence or of a UTF-8 character may take to arrive.
constexpr int kSequenceTimeoutMs = 30;
constexpr int kEscapeDelayMs = 25;

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kCtrlBackslash = 0x1C;

// What a signal that ends the editor puts back before the program ends: the terminal modes the
// shell had, and the bytes that leave the alternate screen with normal colours and the cursor
// shown.  Set up before the handlers are installed; only read by them.
struct termios g_shell_modes;
bool g_have_shell_modes = false;
std::string* g_leave_terminal = nullptr;
// SIGINT comes only from another program (Ctrl-C is a key in raw mode); ncurses' own handler
// would end the program with status 1, which says that the terminal could not be used.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
struct sigaction g_previous_actions[std::size(kEndSignals)];

extern "C" void OnEndSignal(int number) {
  if (g_leave_terminal != nullptr) WriteFromSignalHandler(STDOUT_FILENO, *g_leave_terminal);
  if (g_have_shell_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
  // Ctrl-\ (SIGQUIT) ends the editor as SIGTERM does, without a core file in the BBS directory.
  if (number == SIGQUIT) ::_exit(128 + SIGQUIT);
  ::signal(number, SIG_DFL);
  ::raise(number);
}

// The terminfo string `name`, or nothing when the terminal has none.
std::string TerminalString(const char* name) {
  const char* text = tigetstr(name);
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return "";
  return text;
}

// ncurses draws in the locale's character set: the Unicode forms of CP437 in a UTF-8 locale.
// Elsewhere the box characters become ncurses' own line-drawing characters, which it draws with
// the terminal's alternate character set or, where the terminal has none (or no double lines),
// with ASCII; the other characters become their ASCII stand-ins.  True for a UTF-8 locale.
bool TakeLocale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
}

// The ncurses line-drawing character that stands for a CP437 box, shade or block character
// outside a UTF-8 locale; nullptr for the others.  Valid once the terminal is started.
const cchar_t* LineDrawingOf(std::uint8_t character) {
  switch (character) {
    case 0xB3:  // single vertical
      return WACS_VLINE;
    case 0xC4:  // single horizontal
      return WACS_HLINE;
    case 0xBA:
      return WACS_D_VLINE;
    case 0xCD:
      return WACS_D_HLINE;
    // Corners, tees and crosses, by their shape; those that join a double horizontal line
    // to a single vertical one are drawn as double, like the line they end.
    case 0xDA:
    case 0xD6:
      return WACS_ULCORNER;
    case 0xBF:
    case 0xB7:
      return WACS_URCORNER;
    case 0xC0:
    case 0xD3:
      return WACS_LLCORNER;
    case 0xD9:
    case 0xBD:
      return WACS_LRCORNER;
    case 0xC3:
    case 0xC7:
      return WACS_LTEE;
    case 0xB4:
    case 0xB6:
      return WACS_RTEE;
    case 0xC2:
    case 0xD2:
      return WACS_TTEE;
    case 0xC1:
    case 0xD0:
      return WACS_BTEE;
    case 0xC5:
    case 0xD7:
      return WACS_PLUS;
    case 0xC9:
    case 0xD5:
      return WACS_D_ULCORNER;
    case 0xBB:
    case 0xB8:
      return WACS_D_URCORNER;
    case 0xC8:
    case 0xD4:
      return WACS_D_LLCORNER;
    case 0xBC:
    case 0xBE:
      return WACS_D_LRCORNER;
    case 0xCC:
    case 0xC6:
      return WACS_D_LTEE;
    case 0xB9:
    case 0xB5:
      return WACS_D_RTEE;
    case 0xCB:
    case 0xD1:
      return WACS_D_TTEE;
    case 0xCA:
    case 0xCF:
      return WACS_D_BTEE;
    case 0xCE:
    case 0xD8:
      return WACS_D_PLUS;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return WACS_CKBOARD;
    case 0xDB:
      return WACS_BLOCK;
    default:
      return nullptr;
  }
}

}  // namespace

CursesColor CursesColorOf(std::uint8_t attribute, ColorScheme scheme) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CursesColor color;
  color.blink = (attribute & 0x80) != 0;
  switch (scheme) {
    case ColorScheme::kSixteen:
      color.pair = static_cast<short>(1 + background * 16 + foreground);
      color.foreground = static_cast<short>(CursesColorNumber(foreground) + (foreground & 8));
      color.background = CursesColorNumber(background);
      break;
    case ColorScheme::kEight:
      // Pair 0 is the terminal's default, set to light grey on black; the numbering puts that
      // colour at 0.
      color.pair = static_cast<short>(background * 8 + (7 - (foreground & 7)));
      color.foreground = CursesColorNumber(foreground);
      color.background = CursesColorNumber(background);
      color.bold = (foreground & 8) != 0;
      break;
    case ColorScheme::kNone: {
      const MonochromeLook look = MonochromeLookOf(attribute);
      color.bold = look.bold;
      color.reverse = look.reverse;
      break;
    }
  }
  return color;
}

std::optional<Key> KeyFromCursesCode(int code) {
  switch (code) {
    case KEY_UP:
      return Key::Named(KeyName::kUp);
    case KEY_DOWN:
      return Key::Named(KeyName::kDown);
    case KEY_LEFT:
      return Key::Named(KeyName::kLeft);
    case KEY_RIGHT:
      return Key::Named(KeyName::kRight);
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
      return Key::Named(KeyName::kHome);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return Key::Named(KeyName::kEnd);
    case KEY_PPAGE:
    case KEY_A3:
      return Key::Named(KeyName::kPageUp);
    case KEY_NPAGE:
    case KEY_C3:
      return Key::Named(KeyName::kPageDown);
    case KEY_IC:
      return Key::Named(KeyName::kInsert);
    case KEY_DC:
      return Key::Named(KeyName::kDelete);
    case KEY_BACKSPACE:
      return Key::Named(KeyName::kBackspace);
    case KEY_ENTER:
      return Key::Named(KeyName::kEnter);
    case KEY_BTAB:
      return Key::Named(KeyName::kShiftTab);
    default:
      return std::nullopt;
  }
}

CursesTerminal::~CursesTerminal() { Stop(); }

std::string CursesTerminal::CheckTerminal(int columns, int rows) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    return "standard input and output must be a terminal";
  }
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < columns || size.ws_row < rows)) {
    return "the terminal is " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) +
           "; at least " + std::to_string(columns) + "x" + std::to_string(rows) + " is needed";
  }
  return "";
}

bool CursesTerminal::Start(std::string* error) {
  if (started_) return true;
  utf8_ = TakeLocale();
  g_have_shell_modes = ::tcgetattr(STDIN_FILENO, &g_shell_modes) == 0;
  // Installed before ncurses starts, so that it leaves these signals to the editor.
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(kEndSignals[i], &action, &g_previous_actions[i]);
  }
  const char* term = std::getenv("TERM");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    RestoreSignals();
    *error = std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
    return false;
  }
  if (TerminalString("cup").empty()) {
    // A terminal that cannot move its cursor (TERM=dumb) would show nothing usable.
    endwin();
    delscreen(screen);
    RestoreSignals();
    *error = std::string("the terminal type \"") + (term ? term : "") +
             "\" cannot move the cursor; kvotcfg needs one that can";
    return false;
  }
  static std::string leave;
  leave = TerminalString("sgr0") + TerminalString("cnorm") + TerminalString("rmkx") +
          TerminalString("rmcup");
  g_leave_terminal = &leave;
  screen_handle_ = screen;
  started_ = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);

  scheme_ = ColorScheme::kNone;
  const char* no_color = std::getenv("NO_COLOR");
  const bool colours_wanted = no_color == nullptr || *no_color == '\0';
  if (colours_wanted && has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      scheme_ = ColorScheme::kSixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      scheme_ = ColorScheme::kEight;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    for (int attribute = 0; attribute < 0x80 && scheme_ != ColorScheme::kNone; ++attribute) {
      const CursesColor color = CursesColorOf(static_cast<std::uint8_t>(attribute), scheme_);
      if (color.pair != 0) init_pair(color.pair, color.foreground, color.background);
    }
  }
  redraw_all_ = true;
  return true;
}

void CursesTerminal::Stop() {
  if (!started_) return;
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_handle_));
  screen_handle_ = nullptr;
  started_ = false;
  RestoreSignals();
}

void CursesTerminal::RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    ::sigaction(kEndSignals[i], &g_previous_actions[i], nullptr);
  }
  g_leave_terminal = nullptr;
}

void CursesTerminal::StopForShell() {
  if (last_screen_ == nullptr) return;
  curs_set(1);
  endwin();
  const bool stopped = StopProcessGroup();  // returns after fg
  reset_prog_mode();
  if (!stopped) beep();
  redraw_all_ = true;
  Present(*last_screen_);
}

void CursesTerminal::ApplyCursor(const Screen& screen) {
  switch (screen.cursor_shape()) {
    case CursorShape::kHidden:
      curs_set(0);
      break;
    case CursorShape::kNormal:
      curs_set(1);
      break;
    case CursorShape::kInsert:
      if (curs_set(2) == ERR) curs_set(1);
      break;
  }
  move(screen.cursor_row() - 1, screen.cursor_column() - 1);
}

bool CursesTerminal::LargeEnough() const {
  return COLS >= Screen::kColumns && LINES >= Screen::kRows;
}

void CursesTerminal::ShowSizeNotice() {
  const std::string notice = "Please make the terminal at least " +
                             std::to_string(Screen::kColumns) + "x" +
                             std::to_string(Screen::kRows) + " (it is " + std::to_string(COLS) +
                             "x" + std::to_string(LINES) + ").";
  attrset(A_NORMAL);
  erase();
  mvaddnstr(0, 0, notice.c_str(), COLS);
  curs_set(0);
  refresh();
  // Everything is drawn again once it is large enough.
  redraw_all_ = true;
}

void CursesTerminal::Present(const Screen& screen) {
  last_screen_ = &screen;
  if (!started_) return;
  // A terminal made smaller than the screen would cut it off: it shows one line asking for the
  // size until it is large enough again.
  if (!LargeEnough()) {
    ShowSizeNotice();
    return;
  }
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1);
      const Cell& cell = screen.At(row, column);
      if (!redraw_all_ && cell == shown_.cells[index]) continue;
      shown_.cells[index] = cell;
      const CursesColor color = CursesColorOf(cell.attribute, scheme_);
      attr_t attributes = A_NORMAL;
      if (color.bold) attributes |= A_BOLD;
      if (color.blink) attributes |= A_BLINK;
      if (color.reverse) attributes |= A_REVERSE;
      cchar_t wide;
      if (utf8_) {
        const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), L'\0'};
        setcchar(&wide, text, attributes, color.pair, nullptr);
      } else if (const cchar_t* line = LineDrawingOf(cell.character)) {
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t line_attributes = A_NORMAL;
        short line_pair = 0;
        getcchar(line, text, &line_attributes, &line_pair, nullptr);
        setcchar(&wide, text, attributes | line_attributes, color.pair, nullptr);
      } else {
        const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToAscii(cell.character)), L'\0'};
        setcchar(&wide, text, attributes, color.pair, nullptr);
      }
      // The bottom-right cell cannot be written without the cursor moving off the screen;
      // ncurses draws it all the same and reports an error, which does not matter here.
      mvadd_wch(row - 1, column - 1, &wide);
    }
  }
  if (redraw_all_) clearok(curscr, TRUE);
  redraw_all_ = false;
  ApplyCursor(screen);
  refresh();
}

void CursesTerminal::Beep() {
  if (started_) beep();
}

int CursesTerminal::ReadByteOrCode(int timeout_ms) {
  timeout(timeout_ms);
  const int code = getch();
  timeout(-1);
  return code;
}

Key CursesTerminal::ReadKey() {
  if (!started_) throw std::runtime_error("the terminal is not started");
  for (;;) {
    const Key key = ReadAnyKey();
    // Keys would act on a screen that cannot be seen.
    if (LargeEnough()) return key;
    beep();
  }
}

Key CursesTerminal::ReadAnyKey() {
  int errors = 0;
  for (;;) {
    if (!pending_.empty()) {
      KeyDecoding decoding = DecodeKeyBytes(pending_, true);
      if (decoding.status == KeyDecoding::Status::kNeedMore) {
        const int code = ReadByteOrCode(kSequenceTimeoutMs);
        if (code != ERR && code <= 0xFF) {
          pending_.push_back(static_cast<char>(code));
          continue;
        }
        if (code != ERR) queued_code_ = code;
        decoding = DecodeKeyBytes(pending_, false);
      }
      pending_.erase(0, decoding.length == 0 ? pending_.size() : decoding.length);
      switch (decoding.status) {
        case KeyDecoding::Status::kKey:
          // With the terminal's own keys off, Ctrl-Z and Ctrl-\ arrive here as characters.
          if (decoding.key == Key::Character(kCtrlZ)) {
            StopForShell();
            continue;
          }
          if (decoding.key == Key::Character(kCtrlBackslash)) {
            ::raise(SIGQUIT);
            continue;
          }
          return decoding.key;
        case KeyDecoding::Status::kNoCp437Form:
          beep();
          continue;
        default:
          continue;
      }
    }
    int code;
    if (queued_code_ != 0) {
      code = std::exchange(queued_code_, 0);
    } else {
      code = getch();
    }
    if (code == ERR) {
      // A signal interrupts the wait now and then; a terminal that is gone fails every time.
      if (errno == EINTR || ++errors < 100) continue;
      throw std::runtime_error("cannot read from the terminal");
    }
    errors = 0;
    if (code == KEY_RESIZE) {
      redraw_all_ = true;
      if (last_screen_ != nullptr) Present(*last_screen_);
      continue;
    }
    if (code > 0xFF) {
      if (const std::optional<Key> key = KeyFromCursesCode(code)) return *key;
      continue;
    }
    pending_.push_back(static_cast<char>(code));
  }
}

void CursesTerminal::Suspend(const Screen& screen) {
  if (!started_) return;
  curs_set(1);
  endwin();
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  for (int row = 1; row <= screen.cursor_row(); ++row) {
    std::string text = screen.RowText(row);
    if (row == screen.cursor_row())
      text.resize(static_cast<std::size_t>(screen.cursor_column() - 1));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    out += utf8_ ? Cp437ToUtf8(text) : Cp437ToAscii(text);
    if (row < screen.cursor_row()) out += "\r\n";
  }
  out += "\x1b[" + std::to_string(screen.cursor_row()) + ";" +
         std::to_string(screen.cursor_column()) + "H";
  WriteToDescriptor(STDOUT_FILENO, out);
}

void CursesTerminal::Resume() {
  if (!started_) return;
  reset_prog_mode();
  redraw_all_ = true;
  if (last_screen_ != nullptr) Present(*last_screen_);
}

}  // namespace kvot
