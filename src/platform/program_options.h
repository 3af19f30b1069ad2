// The options every program of the system answers the Linux way, in the order GNU getopt_long
// takes them.
//
// Options may come anywhere before "--", before the operands, between them or after them:
// "ztk KVOT.CFG -n" is a dry run.  -h or --help prints the usage, -V or --version the version,
// both on standard output with exit code 0, and no terminal is needed for either.  Short
// options may be bundled ("-nV" is "-n -V"); a long option may be shortened to a prefix that
// names only one ("--dry" is "--dry-run"); an option with a value takes it as "--html=FILE",
// "--html FILE", "-oFILE" or "-o FILE".  Any other word that starts with "-" is an unknown
// option, refused on standard error with one line that names it and points to --help, and the
// program runs nothing.  "--" ends the options: every word after it is an operand, whatever it
// looks like; "-" alone is an operand.  The words that are not options keep their order, and
// a program ignores those it does not take.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvot {

// An option of a program's own: "-n" and "--dry-run", say; either name may be empty.  One that
// `takes_value` needs a value ("--html FILE").
struct ProgramFlag {
  std::string_view short_name;
  std::string_view long_name;
  bool takes_value = false;
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUnknownOption, kBadOption };
  // The first of help, version, an unknown option and a misused one among the options; else
  // kRun.
  Action action = Action::kRun;
  std::string unknown_option;         // for kUnknownOption and kBadOption, as it was given
  std::string refusal;                // for kBadOption, what is wrong with it
  std::vector<std::string> operands;  // the words that are not options, in their order
  std::vector<std::string> flags;     // the long names of the program's own flags given
  // The values of the options that take one, by long name, in the order given.
  std::vector<std::pair<std::string, std::string>> values;

  bool Has(std::string_view long_name) const;
  // The last value given to the option `long_name`; nothing when it was not given.
  std::optional<std::string> Value(std::string_view long_name) const;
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

// Answers help, version and an unknown or misused option (printing as described above) with
// the exit code the program is to end with; nothing for a command line the program runs.
std::optional<int> AnswerCommandLine(const CommandLine& command_line, const ProgramTexts& texts);

}  // namespace kvot
