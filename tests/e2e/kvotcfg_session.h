// kvotcfg in a tmux session: the binary, and waiting for the screen to show a text (tmux and
// the program take a while to settle, so the pane is polled instead of sleeping fixed times).
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace kvot::testing {

inline const char* KvotcfgPath() { return KVOT_KVOTCFG_PATH; }

// Waits until the pane shows `text` (UTF-8); false after `timeout_seconds`.
inline bool WaitForText(TmuxSession& tmux, const std::string& text, int timeout_seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (tmux.Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The shell command that runs kvotcfg in `directory` with `environment` (assignments for env)
// and then prints its exit code as "exit=N" and stays, so the pane can be read afterwards.
inline std::string KvotcfgCommand(const std::string& directory, const std::string& environment,
                                  const std::string& arguments) {
  return "cd " + ShellQuote(directory) + " && echo before-kvotcfg && env " + environment + " " +
         ShellQuote(KvotcfgPath()) + " " + arguments + "; echo exit=$?; sleep 120";
}

}  // namespace kvot::testing
