// Running the editor on the virtual screen with a key script, against files in memory (or in a
// temporary directory), with the time of exploding windows and lock waits only recorded by the
// sleeper handed in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config_editor/dos_shell.h"
#include "config_editor/editor_shell.h"
#include "config_editor/screen_conventions.h"
#include "platform/fault_file_system.h"
#include "platform/memory_file_system.h"
#include "platform/screen.h"
#include "screen_expectations.h"
#include "scripted_key_source.h"
#include "shared/config_record.h"
#include "test_support.h"

namespace kvot::testing {

inline constexpr Key kEnter = Key::Named(KeyName::kEnter);
inline constexpr Key kEscape = Key::Named(KeyName::kEscape);
inline constexpr Key kUp = Key::Named(KeyName::kUp);
inline constexpr Key kDown = Key::Named(KeyName::kDown);
inline constexpr Key kLeft = Key::Named(KeyName::kLeft);
inline constexpr Key kRight = Key::Named(KeyName::kRight);
inline constexpr Key kBackspace = Key::Named(KeyName::kBackspace);

// Records what the shell was shown and lets a test act while it "runs".
class RecordingShellHost final : public ShellHost {
 public:
  void RunCommandInterpreter(const Screen& screen) override {
    ++runs;
    shown = screen.Save();
    if (while_running) while_running();
  }
  int runs = 0;
  Screen::Snapshot shown{};
  std::function<void()> while_running;
};

class EditorTest : public ::testing::Test {
 protected:
  // The files in memory, behind a wrapper that a test may fail or watch the changes through; with
  // `on_disk`, in a fresh directory on disk, for the tests that need what only the host has
  // (another user, another process).
  explicit EditorTest(bool on_disk = false)
      : files_(on_disk ? Disk() : watched_),
        root_(on_disk ? disk_.emplace().path() : std::string("/cfg")) {
    if (!on_disk) MakeDirectories(files_, root_);
  }

  // root_ + "/" + name
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string ConfigPath() const { return Path("KVOT.CFG"); }

  void WriteConfig(const ConfigRecord& record) {
    WriteBytes(files_, ConfigPath(),
               std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end()));
  }
  ConfigRecord ReadConfig() const {
    const std::vector<std::uint8_t> bytes = ReadBytes(files_, ConfigPath());
    ConfigRecord record;
    EXPECT_EQ(bytes.size(), ConfigRecord::kSize);
    std::copy_n(bytes.begin(), std::min(bytes.size(), ConfigRecord::kSize), record.bytes().begin());
    return record;
  }

  // Runs the editor on ConfigPath() with the keys queued so far, in the test's Env or in `env`.
  EditorOutcome Run() { return Run(env_); }
  EditorOutcome Run(Env& env) {
    EditorOutcome outcome = RunEditor(env, screen_, keys_, shell_, {ConfigPath()});
    EXPECT_TRUE(keys_.empty()) << "the editor ended before the key script";
    return outcome;
  }

  // Keys that leave the main loop from the bar: Esc, then the quit menu's second or third item.
  void QuitWithoutSaving() { keys_.Press(kEscape).Press(kDown).Press(kEnter); }
  void SaveAndQuit() { keys_.Press(kEscape).Press(kDown).Press(kDown).Press(kEnter); }

  // From the bar with "Misc" highlighted: the item of the bar `steps` to the right.
  void OpenBarItem(int steps) {
    for (int i = 0; i < steps; ++i) keys_.Press(kRight);
    keys_.Press(kEnter);
  }

  MemoryFileSystem memory_;
  FaultFileSystem watched_{memory_};
  std::optional<TempDir> disk_;
  FileSystem& files_;
  const std::string root_;  // the directory of KVOT.CFG
  FakeClock clock_{{}};
  RecordingSleeper sleeper_;
  Env env_{files_, clock_, sleeper_};
  Screen screen_;
  ScriptedKeySource keys_;
  RecordingShellHost shell_;
};

}  // namespace kvot::testing
