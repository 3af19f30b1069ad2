/*
 * Runs real programs for a test in two ways: inside a tmux server belonging to one session object,
 * or directly on a pseudo-terminal. The tmux side builds shell command lines and gets back only
 * the text they print, so success or failure is judged from that text. RunOnTerminal uses no
 * shell: it forks the program itself and gathers what it writes until the terminal closes. The
 * colour helpers work on such raw terminal output.
 */
#include "e2e_support.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>

namespace kvot::testing {
namespace {

// The exit status from pclose is dropped, so a caller that needs it must have the command print
// it, as WaitFor does. A pipe that cannot be opened gives an empty string.
std::string RunAndRead(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  ::pclose(pipe);
  return output;
}

}  // namespace

std::set<int> SgrParameters(const std::string& output) {
  std::set<int> parameters;
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), sgr);
       it != std::sregex_iterator(); ++it) {
    std::stringstream list((*it)[1].str());
    std::string parameter;
    // getline yields nothing from an empty list, so the short form ESC [ m is entered here as the
    // reset, 0. An empty place inside a list counts as 0 too: "1;;7" gives 1, 0 and 7.
    if ((*it)[1].str().empty()) parameters.insert(0);
    while (std::getline(list, parameter, ';')) {
      parameters.insert(parameter.empty() ? 0 : std::stoi(parameter));
    }
  }
  return parameters;
}

// The first range takes in 38 and 48, which introduce extended colours. {0, 1, 7} gives false, {0,
// 33} true.
bool SelectsAColour(const std::set<int>& parameters) {
  for (int p : parameters) {
    // 39 and 49 select the terminal's own colours, which is no colour of ours.
    if ((p >= 30 && p <= 48 && p != 39) || (p >= 90 && p <= 107)) return true;
  }
  return false;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(int columns, int rows) : columns_(columns), rows_(rows) {
  // The name is made of the process id and the size, so two sessions in one test process have
  // separate servers only when their sizes differ.
  socket_ = "kvot-test-" + std::to_string(::getpid()) + "-" + std::to_string(columns) + "x" +
            std::to_string(rows);
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

std::string TmuxSession::TmuxCommand() const { return "tmux -L " + socket_; }

std::string TmuxSession::Tmux(const std::string& arguments) {
  return RunAndRead(TmuxCommand() + " " + arguments + " 2>&1");
}

bool TmuxSession::Start(const std::string& command) {
  Tmux("-f /dev/null new-session -d -s " + session_ + " -x " + std::to_string(columns_) + " -y " +
       std::to_string(rows_) + " " + ShellQuote(command));
  // has-session is silent when the session exists; otherwise its error message, merged in by 2>&1,
  // makes the text non-empty.
  return Tmux("has-session -t " + session_).empty();
}

bool TmuxSession::WaitFor(const std::string& channel, int timeout_seconds) {
  const std::string command = "timeout " + std::to_string(timeout_seconds) + " " + TmuxCommand() +
                              " wait-for " + channel + " >/dev/null 2>&1; echo $?";
  return RunAndRead(command) == "0\n";
}

ProcessResult RunOnTerminal(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, int columns, int rows) {
  ProcessResult result;
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    for (const std::string& entry : environment) {
      const std::size_t equals = entry.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Read until the terminal is closed by the program's end (EIO once no one holds it open).
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.standard_output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  // The wait comes after the reading, because a program blocked on a full terminal buffer would
  // never end.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does it: SIGTERM, 15, gives 143.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::string arguments = "send-keys -t " + session_;
  for (const std::string& key : keys) arguments += " " + ShellQuote(key);
  Tmux(arguments);
}

std::string TmuxSession::Capture(bool escapes, bool joined) {
  return Tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + (joined ? "-J " : "") +
              "-t " + session_);
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux("resize-window -t " + session_ + " -x " + std::to_string(columns) + " -y " +
       std::to_string(rows));
}

void TmuxSession::Cursor(int* column, int* row) {
  const std::string text = Tmux("display-message -p -t " + session_ + " '#{cursor_x} #{cursor_y}'");
  *column = -1;
  *row = -1;
  std::sscanf(text.c_str(), "%d %d", column, row);
}

}  // namespace kvot::testing
