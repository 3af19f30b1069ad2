// kvotpoll's one reading pass: KVOT.CFG and then KVOT2.DAT, each opened for reading, locked
// as the door locks it for just the time of reading it, and closed again.  Nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/env.h"
#include "poll_viewer/poll.h"
#include "shared/config_record.h"
#include "shared/locked_file.h"

namespace kvot {

struct PollBoard {
  ConfigRecord config;
  std::string question_path;  // DataPath + "KVOT2.DAT", as configured
  std::int32_t today = 0;     // the day the polls were read on
  LocalDateTime read_at{};    // and the moment, by the local clock
  int records = 0;            // the question records in KVOT2.DAT
  std::vector<Poll> polls;    // the live ones (Deleted 0), in file order
};

// Reads the configuration at `config_path` and the questions it names in `env`'s files, today
// by its clock.
// Throws PollFailure: KVOT.CFG that cannot be opened (1) or read (the DOS error), a lock that
// stays refused after `retry`'s attempts (3), KVOT2.DAT that cannot be opened (6) or read (the
// DOS error), or more than 30 question records (201).
PollBoard ReadPollBoard(Env& env, const std::string& config_path, const LockRetry& retry);

}  // namespace kvot
