// How kvotpoll ends when it cannot show the polls: the exit code, which is ztk's for the same
// failures, and the one line that names the file and the reason.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/status.h"

namespace kvot {

// ztk's exit codes for the failures kvotpoll shares with it.
inline constexpr int kPollNoConfiguration = 1;  // "No Configuration File Found."
inline constexpr int kPollLockTimeout = 3;      // "File Lock Timeout."
inline constexpr int kPollNoQuestionFile = 6;   // "KVOT2.DAT not found."
inline constexpr int kPollRangeCheck = 201;     // more questions than the door's 30
// kvotpoll's own: `show` of a position that holds no live question; a page's file that is one
// of the files kvotpoll reads (KVOT.CFG, KVOT1.DAT, KVOT2.DAT) or not a regular file.
inline constexpr int kPollNoSuchQuestion = 10;
inline constexpr int kPollPageRefused = 11;

class PollFailure : public std::runtime_error {
 public:
  // `line` without the program's name.
  PollFailure(int exit_code, const std::string& line)
      : std::runtime_error(line), exit_code_(exit_code) {}
  // A failure of a file step that ends the program with its DOS error as the exit code.
  PollFailure(const Status& failure, const std::string& line)
      : PollFailure(failure.dos_error(), line) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

}  // namespace kvot
