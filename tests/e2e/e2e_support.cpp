#include "e2e_support.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>

namespace kvot::testing {
namespace {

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

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(int columns, int rows) : columns_(columns), rows_(rows) {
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
  return Tmux("has-session -t " + session_).empty();
}

bool TmuxSession::WaitFor(const std::string& channel, int timeout_seconds) {
  const std::string command = "timeout " + std::to_string(timeout_seconds) + " " + TmuxCommand() +
                              " wait-for " + channel + " >/dev/null 2>&1; echo $?";
  return RunAndRead(command) == "0\n";
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::string arguments = "send-keys -t " + session_;
  for (const std::string& key : keys) arguments += " " + ShellQuote(key);
  Tmux(arguments);
}

std::string TmuxSession::Capture(bool escapes) {
  return Tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t " + session_);
}

void TmuxSession::Cursor(int* column, int* row) {
  const std::string text = Tmux("display-message -p -t " + session_ + " '#{cursor_x} #{cursor_y}'");
  *column = -1;
  *row = -1;
  std::sscanf(text.c_str(), "%d %d", column, row);
}

}  // namespace kvot::testing
