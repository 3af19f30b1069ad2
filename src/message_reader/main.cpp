// kvotmsg: lists, reads and searches Hudson, JAM and Fido *.MSG message bases.
#include <iostream>
#include <string>
#include <vector>

#include "message_reader/message_reader.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/program_options.h"
#include "platform/real_file_system.h"

namespace {

// Second half of the help text: main joins it to kReaderUsageText, which RunMessageReader prints
// without this part when the arguments are wrong. The exit codes are written out by hand here, so
// a change to the kReader constants must be repeated in this text.
constexpr const char* kDescription =
    "       kvotmsg -h | -V\n"
    "\n"
    "Shows the messages of a Hudson message base (PATH is its directory; BOARD\n"
    "1-200, all boards without it), a JAM area (PATH and base name, without\n"
    "extension) or a Fido *.MSG directory.  DOS drive paths are mapped through\n"
    "KVOT_DRIVES.  Options may come anywhere up to \"--\": a word after it is taken\n"
    "as it stands, even one that starts with \"-\".\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the version and end\n"
    "Exit codes: 0 shown, 1 no such message, 3 the base is missing or damaged,\n"
    "64 wrong arguments or an unknown option.\n";

}  // namespace

int main(int argc, char** argv) {
  // The program name is left out, so that the first operand is the command word ParseRequest
  // expects at index 0.
  const kvot::CommandLine command_line =
      kvot::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const std::string usage = std::string(kvot::kReaderUsageText) + kDescription;
  // A value here means the command line is already answered, and the program ends with it before a
  // message base is looked at.
  if (const auto code = kvot::AnswerCommandLine(
          command_line, {.name = "kvotmsg",
                         .usage = usage,
                         .version = "kvotmsg (The Votaris message reader) 1.10\n",
                         .usage_exit_code = kvot::kReaderUsage})) {
    return *code;
  }
  kvot::RealFileSystem files;
  kvot::SystemClock clock;
  kvot::SystemSleeper sleeper;
  kvot::Env env{.files = files, .clock = clock, .sleeper = sleeper};
  // Messages go to standard output and complaints to standard error, so a redirected listing stays
  // free of them; reading a number that is not there, say 7, writes only to standard error and
  // returns kReaderNotFound.
  return kvot::RunMessageReader(env, command_line.operands, std::cout, std::cerr);
}
