// The options every program of the system answers the Linux way.
//
// Options come before the operands: -h or --help prints the usage, -V or --version the version,
// both on standard output with exit code 0, and no terminal is needed for either.  Any other
// word that starts with "-" is an unknown option, refused on standard error with one line that
// names it and one that points to --help.  The first operand ends the options, and so does
// "--" (what follows is taken as it stands); "-" alone is an operand.  So the words after a
// program's configuration file are operands whatever they look like, and the programs that
// take one operand ignore them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvot {

// An option of a program's own, without a value: "-n" and "--dry-run", say.
struct ProgramFlag {
  std::string_view short_name;
  std::string_view long_name;
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUnknownOption };
  // The first of help, version and an unknown option among the options; else kRun.
  Action action = Action::kRun;
  std::string unknown_option;         // for kUnknownOption, as it was given
  std::vector<std::string> operands;  // the words that are not options, in their order
  std::vector<std::string> flags;     // the long names of the program's own flags given

  bool Has(std::string_view long_name) const;
};

// `flags` are the program's own options; any other word starting with "-" is unknown.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ProgramFlag> flags = {});

struct ProgramTexts {
  std::string_view name;     // "ztk", for the refusal of an unknown option
  std::string_view usage;    // printed for --help
  std::string_view version;  // printed for --version
  int usage_exit_code;       // the exit code of an unknown option
};

// Answers help, version and an unknown option (printing as described above) with the exit code
// the program is to end with; nothing for a command line the program runs.
std::optional<int> AnswerCommandLine(const CommandLine& command_line, const ProgramTexts& texts);

}  // namespace kvot
