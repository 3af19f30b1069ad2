// What the configuration editor keeps for its whole run.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "config_editor/quit_key.h"
#include "platform/env.h"
#include "platform/key_source.h"
#include "platform/record_file.h"
#include "platform/screen.h"
#include "platform/status.h"
#include "platform/ui/whole_screen.h"
#include "shared/config_record.h"
#include "shared/locked_file.h"

namespace kvot {

class ShellHost;

struct Editor {
  Editor(Env& env, Screen& screen, KeySource& keys, ShellHost& shell)
      : env(env),
        screen(screen),
        keys(keys),
        shell(shell),
        config_file(env.files),
        lock_retry(env.sleeper) {}

  Env& env;  // the files the configuration is in, and the sleeper of the lock's retries
  Screen& screen;
  QuitKeySource keys;  // the keys given, with Ctrl-C turned into the way to the quit menu
  ShellHost& shell;
  ConfigRecord config;     // the working copy; only SaveConfiguration writes it to disk
  RecordFile config_file;  // KVOT.CFG, open from LoadConfiguration until the editor ends
  std::string config_path;
  // config_file was made by the create dialogue: "Exit Without Saving" removes it again while
  // the name still holds it and it is still empty.
  bool created_config = false;
  LockRetry lock_retry;      // set by LoadConfiguration, as the door's programs set theirs
  SavedScreen start_screen;  // what the editor puts back when it ends
  bool quit_requested = false;
};

// Ends the editor from wherever it is: the create dialogue's "N", a lock that cannot be had, a
// file that cannot be created or written.
class EditorExit : public std::exception {
 public:
  EditorExit(int code, std::string message, bool restore_screen)
      : code_(code), message_(std::move(message)), restore_screen_(restore_screen) {}
  // A failure of a file step: the editor ends with its DOS error.
  EditorExit(const Status& failure, std::string message, bool restore_screen)
      : EditorExit(failure.dos_error(), std::move(message), restore_screen) {}
  const char* what() const noexcept override { return message_.c_str(); }

  int code() const { return code_; }
  // Shown once the terminal is given back; empty for none.
  const std::string& message() const { return message_; }
  // The start screen is put back before the editor ends.
  bool restore_screen() const { return restore_screen_; }

 private:
  int code_;
  std::string message_;
  bool restore_screen_;
};

}  // namespace kvot
