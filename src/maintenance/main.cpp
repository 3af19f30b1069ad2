// ztk: the nightly maintenance utility of the voting door.
#include <sysexits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "maintenance/maintenance_run.h"
#include "maintenance/run_context.h"
#include "platform/ansi_renderer.h"
#include "platform/break_key.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/job_control.h"
#include "platform/program_options.h"
#include "platform/real_file_system.h"
#include "platform/screen.h"

namespace {

constexpr const char* kUsage =
    "Usage: ztk [-n] [--recover | --undo] [-h | -V] [--] [CONFIG]\n"
    "Nightly maintenance of The Votaris voting door.\n"
    "\n"
    "CONFIG is the configuration file (default: KVOT.CFG in the current directory).\n"
    "Options may come before or after it, up to \"--\"; short ones may be bundled\n"
    "(-nV).  Further words that are not options are ignored.\n"
    "  -n, --dry-run      tell what the run would do, and change nothing\n"
    "      --recover      only finish or set aside what a stopped run began (at\n"
    "                     boot, before the BBS starts)\n"
    "      --undo         copy the last backup pair (KVOT1.BAK, KVOT2.BAK) back into\n"
    "                     the data files, under the door's locks; with -n, tell\n"
    "                     what it would restore\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the version and end\n"
    "DOS drive paths in the configuration are mapped through KVOT_DRIVES, for\n"
    "example KVOT_DRIVES='C=/srv/bbs/c;D=/mnt/dos'.\n"
    "\n"
    "Exit codes: 0 complete, 1 no configuration file, 2 wrong configuration version,\n"
    "3 file lock timeout, 4 USERS.BBS not found, 5 KVOT1.DAT not found, 6 KVOT2.DAT\n"
    "not found, 7 a report could not be posted, 8 the user files are not those of\n"
    "the configured BBS software, 10 a journal no stop leaves set aside as\n"
    "KVOTZTK.BAD, 20 no backup pair to restore, 21 the backups are not the pair of\n"
    "one night, 22 a journal is left (run ztk --recover first), 64 unknown option,\n"
    "255 interrupted; any other code is a DOS or run-time error number, and so may\n"
    "2 to 6 be (2 file not found, 3 path not found, 4 too many open files, 5 access\n"
    "denied, 6 bad file handle).  The lines of the failure tell which: a DOS error\n"
    "is written as \"Error : N\" and \"DOS ERROR : ...\", then a line names the file\n"
    "and the reason, in the maintenance log and, where no screen shows them, on\n"
    "standard error.\n";

constexpr kvot::ProgramFlag kFlags[] = {{.short_name = "-n", .long_name = "--dry-run"},
                                        {.short_name = "", .long_name = "--recover"},
                                        {.short_name = "", .long_name = "--undo"}};

// The exit code of a command line answered without a run: help, the version, a wrong option,
// or two modes at once.
std::optional<int> AnswerWithoutRun(const kvot::CommandLine& command_line) {
  if (const auto code = kvot::AnswerCommandLine(
          command_line, {.name = "ztk",
                         .usage = kUsage,
                         .version = "ztk (The Votaris Maintenance Utility) 1.10\n",
                         .usage_exit_code = EX_USAGE}))
    return *code;
  if (command_line.Has("--recover") && command_line.Has("--undo")) {
    // Each names the one thing the run does: neither is taken for the other.
    kvot::WriteToDescriptor(STDERR_FILENO,
                            "ztk: --recover and --undo cannot be given together; try "
                            "'ztk --help'.\n");
    return EX_USAGE;
  }
  return std::nullopt;
}

// The renderer of the run's screen on standard output, or none.  A dry run tells in plain lines
// what the run would do, a recovery at boot has no one to watch it, and an undo answers in one
// line: none draws a screen.
std::unique_ptr<kvot::AnsiRenderer> RendererFor(const kvot::CommandLine& command_line,
                                                const kvot::TerminalFacts& terminal,
                                                kvot::Screen& screen) {
  const bool plain =
      command_line.Has("--dry-run") || command_line.Has("--recover") || command_line.Has("--undo");
  const std::optional<kvot::AnsiOptions> shown =
      plain ? std::nullopt : kvot::ChooseAnsiOptions(terminal);
  if (!shown) return nullptr;
  auto renderer = std::make_unique<kvot::AnsiRenderer>(STDOUT_FILENO, *shown);
  screen.SetRenderer(renderer.get());
  kvot::InstallStopHandler(STDOUT_FILENO, renderer->LeaveSequence());
  return renderer;
}

// The run's options by the command line; with a screen shown, lines for standard output go to
// `below_screen`, to follow below it at the end.
kvot::RunOptions OptionsOf(const kvot::CommandLine& command_line,
                           const kvot::TerminalFacts& terminal, bool on_screen,
                           std::string& below_screen) {
  kvot::RunOptions options;
  options.mode = command_line.Has("--recover") ? kvot::RunMode::kRecoverOnly
                 : command_line.Has("--undo")  ? kvot::RunMode::kUndo
                                               : kvot::RunMode::kNight;
  options.dry_run = command_line.Has("--dry-run");
  options.utf8 = terminal.utf8;
  // Lines for standard output never go over the screen: they follow below it at the end.
  if (on_screen)
    options.standard_output = [&below_screen](std::string_view text) { below_screen += text; };
  // Failures also go to standard error, unless that is the terminal the screen shows them on.
  const bool shares_output = kvot::SameOpenFile(STDOUT_FILENO, STDERR_FILENO);
  if (!on_screen || !shares_output) {
    options.standard_error = [](std::string_view text) {
      kvot::WriteToDescriptor(STDERR_FILENO, text);
    };
    options.standard_error_shares_output = shares_output;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a break in the first moments ends the run through the exit handler.
  kvot::InstallBreakHandler();
  const kvot::CommandLine command_line =
      kvot::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), kFlags);
  if (const auto code = AnswerWithoutRun(command_line)) return *code;
  const std::vector<std::string>& arguments = command_line.operands;

  kvot::Screen screen;
  const kvot::TerminalFacts terminal = kvot::FactsOfStandardOutput();
  const std::unique_ptr<kvot::AnsiRenderer> renderer = RendererFor(command_line, terminal, screen);
  std::string below_screen;
  kvot::RunOptions options = OptionsOf(command_line, terminal, renderer != nullptr, below_screen);
  kvot::RealFileSystem files;
  kvot::SystemClock clock;
  kvot::SystemSleeper sleeper;
  kvot::Env env{.files = files, .clock = clock, .sleeper = sleeper};
  kvot::RunContext run(env, screen, std::move(options));

  const int code = kvot::RunMaintenance(run, arguments);
  if (renderer) {
    renderer->Finish(screen);
    if (!below_screen.empty()) kvot::WriteToDescriptor(STDOUT_FILENO, "\r" + below_screen);
  }
  return code;
}
