/*
 * ParseCommandLine sorts the words into flags, operands and one action, and prints nothing.
 * AnswerCommandLine then turns that action into output and an exit code. A program calls them in
 * this order and goes on only when the answer is empty.
 */
#include "platform/program_options.h"

#include <cstdio>

namespace kvot {
namespace {

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

bool CommandLine::Has(std::string_view long_name) const {
  for (const std::string& flag : flags) {
    if (flag == long_name) return true;
  }
  return false;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ProgramFlag> flags) {
  CommandLine command_line;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    const bool is_option = !options_ended && argument.size() > 1 && argument.front() == '-';
    if (!is_option) {
      command_line.operands.push_back(argument);
      options_ended = true;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // The first action found stays, but the loop runs on to collect operands: "--help -n file"
    // gives kHelp, no flag, and the operand "file".
    if (command_line.action != CommandLine::Action::kRun) continue;
    const ProgramFlag* own = nullptr;
    // The program's own flags are looked up first, so they win over -h and -V. An empty short_name
    // matches nothing, as `argument` has at least two characters here.
    for (const ProgramFlag& flag : flags) {
      if (argument == flag.short_name || argument == flag.long_name) own = &flag;
    }
    if (own != nullptr) {
      // Kept once, under the long name, whichever form was given and however often.
      if (!command_line.Has(own->long_name)) command_line.flags.emplace_back(own->long_name);
    } else if (argument == "-h" || argument == "--help") {
      command_line.action = CommandLine::Action::kHelp;
    } else if (argument == "-V" || argument == "--version") {
      command_line.action = CommandLine::Action::kVersion;
    } else {
      command_line.action = CommandLine::Action::kUnknownOption;
      command_line.unknown_option = argument;
    }
  }
  return command_line;
}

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
      Print(stderr, std::string(texts.name) + ": unknown option \"" + command_line.unknown_option +
                        "\"\nTry '" + std::string(texts.name) + " --help'.\n");
      return texts.usage_exit_code;
  }
  // Only a value outside the enum gets here.
  return std::nullopt;
}

}  // namespace kvot
