/*
 * Sorts a program's argument words into flags, values and operands, then turns the outcome into
 * printed text and an exit code. The parser moves one cursor from left to right, and both option
 * forms end in the same two steps, one recording an option and one refusing it. The first help,
 * version or refusal fixes the action, yet the remaining words are still read. A program parses
 * first, passes the result on to be answered, and does its own work only when no exit code comes
 * back.
 */
#include "platform/program_options.h"

#include <cstdio>

namespace kvot {
namespace {

using Action = CommandLine::Action;

// Every program answers these two.
constexpr ProgramFlag kHelpFlag{.short_name = "-h", .long_name = "--help"};
constexpr ProgramFlag kVersionFlag{.short_name = "-V", .long_name = "--version"};

// Written by length, since a string_view need not end in a NUL.
void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The name an option is recorded under, dashes included. An option with no long name is therefore
// looked up by its short one, as in Has("-x").
std::string_view Key(const ProgramFlag& flag) {
  return flag.long_name.empty() ? flag.short_name : flag.long_name;
}

// Holds a reference to the arguments, which must outlive it. Parse moves the result out, so one
// parser serves one call.
class Parser {
 public:
  Parser(const std::vector<std::string>& arguments, std::span<const ProgramFlag> flags)
      : arguments_(arguments) {
    // The program's own flags come first and both searches stop at the first exact match, so a
    // program that defines "-h" itself gets its own flag.
    known_.assign(flags.begin(), flags.end());
    known_.push_back(kHelpFlag);
    known_.push_back(kVersionFlag);
  }

  CommandLine Parse() {
    // The header has no increment because FollowingValue moves next_ too. In "-o FILE -n" the
    // value moves it to 2, so FILE is not read again as an operand.
    for (next_ = 0; next_ < arguments_.size();) {
      const std::string& word = arguments_[next_++];
      if (word == "--") {
        // next_ is already past the "--", so the marker itself is left out: "a -- -n" gives the
        // operands "a" and "-n".
        result_.operands.insert(result_.operands.end(), arguments_.begin() + Offset(next_),
                                arguments_.end());
        break;
      }
      // The size test also makes an empty word an operand and guards the reading of word[1] below.
      if (word.size() < 2 || word.front() != '-') {
        result_.operands.push_back(word);
      } else if (word[1] == '-') {
        LongOption(word);
      } else {
        ShortOptions(word);
      }
    }
    return std::move(result_);
  }

 private:
  static long Offset(std::size_t index) { return static_cast<long>(index); }

  // Only the first refusal counts, as only the first of help and version does.
  void Refuse(Action action, std::string_view option, const std::string& refusal) {
    if (result_.action != Action::kRun) return;
    result_.action = action;
    result_.unknown_option = option;
    result_.refusal = refusal;
  }

  // Help and version only set the action, so Has("--help") stays false. A plain flag is recorded
  // once however often it is given, while each value is kept.
  void Take(const ProgramFlag& flag, const std::string* value) {
    if (Key(flag) == kHelpFlag.long_name || Key(flag) == kVersionFlag.long_name) {
      if (result_.action == Action::kRun) {
        result_.action = Key(flag) == kHelpFlag.long_name ? Action::kHelp : Action::kVersion;
      }
      return;
    }
    if (value != nullptr) {
      result_.values.emplace_back(Key(flag), *value);
    } else if (!result_.Has(Key(flag))) {
      result_.flags.emplace_back(Key(flag));
    }
  }

  // The word after an option, as its value; nothing at the end of the words.
  const std::string* FollowingValue() {
    // The word is taken whatever it looks like: in "--html --dry-run" the value is "--dry-run".
    return next_ < arguments_.size() ? &arguments_[next_++] : nullptr;
  }

  // "--name", "--name=value" or "--name value"; a prefix of one name only stands for it.
  void LongOption(const std::string& word) {
    const std::size_t equals = word.find('=');
    // Without an "=" the position is npos and the whole word is the name. Only the first "="
    // splits: "--html=a=b" has the value "a=b".
    const std::string_view name = std::string_view(word).substr(0, equals);
    const ProgramFlag* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const ProgramFlag& flag : known_) {
      if (flag.long_name.empty()) continue;
      if (flag.long_name == name) {
        // An exact name wins over prefixes already counted: with "--dry-run" and "--dry" both
        // known, "--dry" is not ambiguous.
        found = &flag;
        matches = 1;
        break;
      }
      // A word such as "--=x" has the name "--", which begins every long name; the length test
      // makes it unknown instead of ambiguous.
      if (name.size() > 2 && flag.long_name.starts_with(name)) {
        found = &flag;
        ++matches;
        candidates += (candidates.empty() ? "" : ", ") + std::string(flag.long_name);
      }
    }
    if (matches == 0) {
      Refuse(Action::kUnknownOption, word, "unknown option " + Quoted(word));
      return;
    }
    if (matches > 1) {
      Refuse(Action::kBadOption, name,
             "option " + Quoted(name) + " is ambiguous (" + candidates + ")");
      return;
    }
    if (!found->takes_value) {
      if (equals != std::string::npos) {
        Refuse(Action::kBadOption, name, "option " + Quoted(found->long_name) + " takes no value");
        return;
      }
      Take(*found, nullptr);
      return;
    }
    std::string value;
    if (equals != std::string::npos) {
      // "--html=" gives an empty value and does not reach for the next word.
      value = word.substr(equals + 1);
    } else if (const std::string* following = FollowingValue()) {
      value = *following;
    } else {
      Refuse(Action::kBadOption, name, "option " + Quoted(found->long_name) + " needs a value");
      return;
    }
    Take(*found, &value);
  }

  // "-n", or several bundled: "-nV"; one that takes a value takes the rest of the word, or
  // else the next word.
  void ShortOptions(const std::string& word) {
    for (std::size_t at = 1; at < word.size(); ++at) {
      const std::string option = std::string("-") + word[at];
      const ProgramFlag* found = nullptr;
      for (const ProgramFlag& flag : known_) {
        if (flag.short_name == option) {
          found = &flag;
          break;
        }
      }
      // Letters before the unknown one have been taken by now, and those after it are not looked
      // at.
      if (found == nullptr) {
        Refuse(Action::kUnknownOption, option,
               "unknown option " + Quoted(option) +
                   (word.size() > 2 ? " in " + Quoted(word) : std::string()));
        return;
      }
      if (!found->takes_value) {
        Take(*found, nullptr);
        continue;
      }
      std::string value;
      // In "-oFILE" the value is "FILE"; in "-no FILE" the "o" ends the word, so the next word is
      // used. An equals sign is not special here: "-o=x" gives "=x".
      if (at + 1 < word.size()) {
        value = word.substr(at + 1);
      } else if (const std::string* following = FollowingValue()) {
        value = *following;
      } else {
        Refuse(Action::kBadOption, option, "option " + Quoted(option) + " needs a value");
        return;
      }
      Take(*found, &value);
      return;
    }
  }

  const std::vector<std::string>& arguments_;
  std::vector<ProgramFlag> known_;
  std::size_t next_ = 0;
  CommandLine result_;
};

}  // namespace

bool CommandLine::Has(std::string_view long_name) const {
  for (const std::string& flag : flags) {
    if (flag == long_name) return true;
  }
  for (const auto& [name, value] : values) {
    if (name == long_name) return true;
  }
  return false;
}

std::optional<std::string> CommandLine::Value(std::string_view long_name) const {
  std::optional<std::string> last;
  for (const auto& [name, value] : values) {
    if (name == long_name) last = value;
  }
  return last;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ProgramFlag> flags) {
  return Parser(arguments, flags).Parse();
}

// Test whether the result holds a value, not whether it is nonzero: help and version give 0, which
// still means the program must end.
std::optional<int> AnswerCommandLine(const CommandLine& command_line, const ProgramTexts& texts) {
  switch (command_line.action) {
    case CommandLine::Action::kRun:
      return std::nullopt;
    case CommandLine::Action::kHelp:
      Print(stdout, texts.usage);
      return 0;
    case CommandLine::Action::kVersion:
      Print(stdout, texts.version);
      return 0;
    case CommandLine::Action::kUnknownOption:
    case CommandLine::Action::kBadOption:
      // For a program named "ztk" and the word "-x" this prints: ztk: unknown option "-x"; try
      // 'ztk --help'.
      Print(stderr, std::string(texts.name) + ": " + command_line.refusal + "; try '" +
                        std::string(texts.name) + " --help'.\n");
      return texts.usage_exit_code;
  }
  return std::nullopt;
}

}  // namespace kvot
