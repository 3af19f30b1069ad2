// kvotmsg: lists, reads and searches Hudson, JAM and Fido *.MSG message bases.
#include <iostream>
#include <string>
#include <vector>

#include "message_reader/message_reader.h"
#include "platform/program_options.h"

namespace {

constexpr const char* kDescription =
    "\n"
    "Shows the messages of a Hudson message base (PATH is its directory; BOARD\n"
    "1-200, all boards without it), a JAM area (PATH and base name, without\n"
    "extension) or a Fido *.MSG directory.  DOS drive paths are mapped through\n"
    "KVOT_DRIVES.  Exit codes: 0 shown, 1 no such message, 2 wrong arguments,\n"
    "3 the base is missing or damaged.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string usage = std::string(kvot::kReaderUsageText) + kDescription;
  if (const auto code = kvot::AnswerStandardOptions(
          arguments, usage, "kvotmsg (The Votaris message reader) 1.10\n")) {
    return *code;
  }
  return kvot::RunMessageReader(arguments, std::cout, std::cerr);
}
