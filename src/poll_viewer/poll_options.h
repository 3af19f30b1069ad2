// kvotpoll's command line:
//
//   kvotpoll [--json] [CONFIG]                the list of live polls
//   kvotpoll [--json] show N [CONFIG]         poll N whole
//   kvotpoll --html FILE [CONFIG]             the list as a web page in FILE
//   kvotpoll -h | -V
//
// The options may come anywhere before "--", as every program takes them
// (platform/program_options.h).  CONFIG is found as the other programs find it (KVOT.CFG in
// the current directory when it is not given); further words are ignored, as they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/program_options.h"

namespace kvot {

struct PollRequest {
  bool json = false;
  std::optional<std::string> page_path{};  // --html FILE
  std::optional<long> show{};              // show N
  std::string config_path{};
};

struct PollCommandLine {
  CommandLine options;  // help, version and unknown options, as every program answers them
  std::string error;    // a command line that cannot be run, when not empty
  PollRequest request;
};

// Parses the words after the program's name.  "--html FILE" and "--html=FILE" give the page's
// file (the last one given, when there are several); "--" ends the options.
PollCommandLine ParsePollCommandLine(const std::vector<std::string>& arguments);

}  // namespace kvot
