// Running the real programs: paths of the binaries, a tmux session for terminal tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace kvot::testing {

inline const char* ZtkPath() { return KVOT_ZTK_PATH; }
inline const char* MakeDemoBbsPath() { return KVOT_MAKE_DEMO_BBS_PATH; }

// A detached tmux session of a given size on a private server, killed with the object.
class TmuxSession {
 public:
  TmuxSession(int columns, int rows);
  ~TmuxSession();

  // Starts a shell command in the session's window.
  bool Start(const std::string& command);
  // Waits until the command calls `tmux wait-for -S <channel>`; false after the timeout.
  bool WaitFor(const std::string& channel, int timeout_seconds);
  void SendKeys(const std::vector<std::string>& keys);
  // The pane's text; with `escapes`, colours as escape sequences; with `joined`, a line that
  // wrapped at the pane's edge as one line.
  std::string Capture(bool escapes = false, bool joined = false);
  // Cursor position, 0-based.
  void Cursor(int* column, int* row);
  // Makes the window `columns` x `rows`, as a user resizing the terminal does.
  void Resize(int columns, int rows);
  // The tmux command prefix for a command run inside the session (it talks to this server).
  std::string TmuxCommand() const;

 private:
  std::string Tmux(const std::string& arguments);

  std::string socket_;
  std::string session_ = "kvot";
  int columns_;
  int rows_;
};

// Runs a program on a pseudo-terminal of `columns` x `rows` (its standard input, output and
// error) until it ends; the result holds its exit code and, as standard output, every byte it
// sent to the terminal, escape sequences included.  `environment` entries "NAME=VALUE" set a
// variable, a bare "NAME" removes it.
ProcessResult RunOnTerminal(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, int columns = 80,
                            int rows = 25);

// Every parameter of the SGR sequences (ESC [ ... m) in a program's terminal output: 0 reset, 1
// bold, 5 blink, 7 reverse, 30-37 and 90-97 foreground, 40-47 background colours.
std::set<int> SgrParameters(const std::string& output);
// Whether one of them selects a colour (39 and 49, the terminal's own, do not count).
bool SelectsAColour(const std::set<int>& parameters);

// Quotes a text for a POSIX shell.
std::string ShellQuote(const std::string& text);

}  // namespace kvot::testing
