// kvotpoll: the live polls of the voting door and their results, as text, JSON or a web page.
#include <sysexits.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/program_options.h"
#include "platform/real_file_system.h"
#include "platform/terminal_info.h"
#include "poll_viewer/poll_options.h"
#include "poll_viewer/poll_viewer.h"

namespace {

// The exit codes listed here repeat the constants in poll_failure.h, and 64 is EX_USAGE, so a
// change to either has to be made in this text as well.
constexpr const char* kUsage =
    "Usage: kvotpoll [--json] [--] [CONFIG]\n"
    "       kvotpoll [--json] [--] show N [CONFIG]\n"
    "       kvotpoll --html FILE [--] [CONFIG]\n"
    "       kvotpoll -h | -V\n"
    "The live polls of The Votaris voting door and their results, read-only.\n"
    "\n"
    "CONFIG is the configuration file (default: KVOT.CFG in the current directory);\n"
    "DOS drive paths in it are mapped through KVOT_DRIVES, for example\n"
    "KVOT_DRIVES='C=/srv/bbs/c;D=/mnt/dos'.  Options may come anywhere up to \"--\";\n"
    "further words that are not options are ignored.\n"
    "  show N             question N whole, with its text\n"
    "      --json         one JSON document instead of text\n"
    "      --html FILE    write the list as one web page to FILE (replaced whole,\n"
    "                     keeping its permissions); never a file kvotpoll reads,\n"
    "                     nor anything but a regular file\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the version and end\n"
    "\n"
    "Exit codes: 0 shown, 1 no configuration file, 3 file lock timeout, 6 KVOT2.DAT\n"
    "not found, 10 no live question at position N, 11 FILE is one kvotpoll reads or\n"
    "not a regular file, 64 wrong arguments, 201 more than 30 questions; any other\n"
    "code is a DOS error number.\n";

}  // namespace

// Settles everything that depends on the command line alone before the file system and clocks are
// set up, so a wrong command line ends without a configuration file being looked for.
int main(int argc, char** argv) {
  const kvot::PollCommandLine command_line =
      kvot::ParsePollCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // A code returned here ends the program at once, before the parser's own error is considered;
  // without one, the run goes on.
  if (const auto code = kvot::AnswerCommandLine(command_line.options,
                                                {.name = "kvotpoll",
                                                 .usage = kUsage,
                                                 .version = "kvotpoll (The Votaris polls) 1.10\n",
                                                 .usage_exit_code = EX_USAGE}))
    return *code;
  // The message and the usage go to standard error, so output redirected to a file or a pipe does
  // not receive them.
  if (!command_line.error.empty()) {
    std::cerr << "kvotpoll: " << command_line.error << "\n" << kUsage;
    return EX_USAGE;
  }
  // Bars depend on standard output itself, so redirecting it turns them off, whereas block
  // characters depend on the locale and not on where the output goes.
  const kvot::TextStyle style{.bars = kvot::IsTerminal(STDOUT_FILENO),
                              .block_characters = kvot::LocaleIsUtf8()};
  // These services are locals of main and so stay alive until the viewer returns.
  kvot::RealFileSystem files;
  kvot::SystemClock clock;
  kvot::SystemSleeper sleeper;
  kvot::Env env{.files = files, .clock = clock, .sleeper = sleeper};
  // The viewer's result becomes the exit code of the process.
  return kvot::RunPollViewer(env, command_line.request, style, std::cout, std::cerr);
}
