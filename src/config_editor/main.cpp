// kvotcfg: the configuration editor of the voting door.
#include <sysexits.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "config_editor/config_check.h"
#include "config_editor/config_print.h"
#include "config_editor/dos_shell.h"
#include "config_editor/editor_shell.h"
#include "platform/clock.h"
#include "platform/curses_terminal.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/program_options.h"
#include "platform/real_file_system.h"
#include "platform/screen.h"

namespace {

constexpr const char* kUsage =
    "Usage: kvotcfg [--print | --check | -h | -V] [--] [CONFIG]\n"
    "Full-screen editor of the configuration of The Votaris voting door.\n"
    "\n"
    "CONFIG is the configuration file (default: KVOT.CFG in the current directory);\n"
    "a missing file is created on request.  Options may come before or after it, up\n"
    "to \"--\"; further words that are not options are ignored.  DOS drive paths\n"
    "(C:\\BBS\\) are mapped to host directories through KVOT_DRIVES, for example\n"
    "KVOT_DRIVES='C=/srv/bbs/c;D=/mnt/dos'.\n"
    "      --print        print every field as \"Label: value\", without a terminal\n"
    "      --check        the editor's checks without a terminal: one line per\n"
    "                     problem or warning; exit code 0 when there is none, 1\n"
    "                     for a problem, 2 for warnings only\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the version and end\n"
    "\n"
    "Needs a terminal of at least 80 columns and 25 rows.  Exit code 0, or 1 when\n"
    "the terminal cannot be used, 3 when the file stayed locked while saving, 64 for\n"
    "an unknown option, and a DOS error number when the file could not be created\n"
    "or written.\n";

// The shell runs on the real terminal, handed over by the backend for its duration.
class TerminalShellHost final : public kvot::ShellHost {
 public:
  // Keeps a reference, so the terminal must outlive this host; main declares the terminal first.
  explicit TerminalShellHost(kvot::CursesTerminal& terminal) : terminal_(terminal) {}
  void RunCommandInterpreter(const kvot::Screen& screen) override {
    // Suspend must come before the interpreter starts, or both would use the terminal at once;
    // Resume takes it back once the interpreter has ended. The screen is passed in because the
    // host keeps none of its own.
    terminal_.Suspend(screen);
    kvot::RunInteractive(kvot::CommandInterpreter());
    terminal_.Resume();
  }

 private:
  kvot::CursesTerminal& terminal_;
};

}  // namespace

int main(int argc, char** argv) {
  // The empty short names leave these two flags with their long form alone.
  static constexpr kvot::ProgramFlag kFlags[] = {{.short_name = "", .long_name = "--print"},
                                                 {.short_name = "", .long_name = "--check"}};
  const kvot::CommandLine command_line =
      kvot::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), kFlags);
  // A value here means the command line is already dealt with, such as help, the version or a
  // wrong option, and it becomes the exit code. Without one the program goes on.
  if (const auto code = kvot::AnswerCommandLine(
          command_line, {.name = "kvotcfg",
                         .usage = kUsage,
                         .version = "kvotcfg (The Votaris Configuration) 1.10\n",
                         .usage_exit_code = EX_USAGE}))
    return *code;
  const std::vector<std::string>& arguments = command_line.operands;
  // Tested before any file is opened, so the contradictory pair ends with the usage code and has
  // no other effect.
  if (command_line.Has("--print") && command_line.Has("--check")) {
    std::fprintf(stderr, "kvotcfg: --print and --check do not go together\n");
    return EX_USAGE;
  }
  kvot::RealFileSystem files;
  kvot::SystemClock clock;
  kvot::SystemSleeper sleeper;
  // Env refers to these three objects, so they are declared before it and stay alive until main
  // returns.
  kvot::Env env{.files = files, .clock = clock, .sleeper = sleeper};
  // Both modes without a terminal return before curses is touched, so they also work in a pipe or
  // a scheduled job.
  if (command_line.Has("--print")) {
    return kvot::PrintConfiguration(env, kvot::ConfigFilePath(arguments), std::cout, std::cerr);
  }
  if (command_line.Has("--check")) {
    return kvot::CheckConfiguration(env, kvot::ConfigFilePath(arguments), std::cout);
  }

  // The result is a reason in words, empty when the terminal will do. Asking before Start lets the
  // reason go to stderr while the terminal is still in its ordinary state.
  const std::string unusable =
      kvot::CursesTerminal::CheckTerminal(kvot::Screen::kColumns, kvot::Screen::kRows);
  if (!unusable.empty()) {
    std::fprintf(stderr, "kvotcfg: %s.\n", unusable.c_str());
    return 1;
  }
  kvot::CursesTerminal terminal;
  std::string error;
  if (!terminal.Start(&error)) {
    std::fprintf(stderr, "kvotcfg: %s.\n", error.c_str());
    return 1;
  }

  kvot::Screen screen;
  // The screen draws through the terminal by pointer. The terminal is declared earlier and
  // therefore destroyed later than the screen.
  screen.SetRenderer(&terminal);
  TerminalShellHost shell(terminal);
  kvot::EditorOutcome outcome;
  try {
    // The terminal is passed as the source of keys here, besides being the renderer of the screen.
    outcome = kvot::RunEditor(env, screen, terminal, shell, arguments);
  } catch (const std::exception& failure) {
    // Stop comes before the message, which would otherwise be written into the full-screen display
    // and lost with it.
    terminal.Stop();
    std::fprintf(stderr, "kvotcfg: %s\n", failure.what());
    return 1;
  }
  terminal.Stop();
  // Printed after Stop for the same reason; an empty message prints nothing, and the exit code is
  // returned either way.
  if (!outcome.message.empty()) std::fprintf(stderr, "kvotcfg: %s\n", outcome.message.c_str());
  return outcome.exit_code;
}
