// Task 2 of the maintenance run: the mandatory-voting flags.
//
// Loads KVOT2.DAT into the run's QuestionTable in one locked pass and collects the live
// mandatory questions.  When there are any, USERS.BBS is read in one pass under a lock over
// the whole file, and every record whose user has no door record or has not voted on one of
// those questions is to gain the configured MandatoryFlags it lacks: that is the task's plan.
// The pass stays locked while the run tells the plan (a dry run) or applies it: only the
// records that gain a flag are written back, and no flag is ever cleared, and every byte of a
// record other than a flag that is newly set stays as it was.
//
// Ends the run with exit code 4 when USERS.BBS cannot be opened, 3 when a lock is not obtained
// or not released, 255 when the break key ends the waiting for one, run-time error 201 for more
// than 30 questions, and a run-time I/O error when KVOT2.DAT cannot be opened or a file cannot be
// read or written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"
#include "maintenance/sorted_users.h"
#include "platform/record_file.h"

namespace kvot {

// A record of USERS.BBS that gains flags.
struct FlagChange {
  std::uint32_t record = 0;              // counted from 0
  std::array<std::uint8_t, 4> gained{};  // the configured flags of each set that it lacks
  bool operator==(const FlagChange&) const = default;
};

// What Task 2 decided, with its pass over USERS.BBS still held: the file stays open and locked
// until Tell or Apply ends the pass.
struct FlagPlan {
  // A plan whose USERS.BBS is in `files`.
  explicit FlagPlan(FileSystem& files) : users(files) {}

  enum class Work {
    kNone,      // no live mandatory question: nothing more is said or done
    kNoUsers,   // a BBS software whose user file the run does not read: nobody gains flags
    kUserPass,  // the records below, in the locked USERS.BBS
  };
  Work work = Work::kNone;
  std::vector<FlagChange> changes;       // in record order
  std::vector<std::string> first_names;  // of the first few users in `changes`, for telling
  std::array<std::uint8_t, 4> wanted{};  // the configured MandatoryFlags
  RecordFile users;                      // open and locked for kUserPass
};

// Steps 1 to 5: the title line, KVOT2.DAT loaded, the plan made in a locked pass over
// USERS.BBS.
FlagPlan PlanMandatoryFlags(RunContext& run, RunState& state);
// A dry run's end of the task: the users who would gain flags, the pass released.
void Tell(RunContext& run, RunState& state, FlagPlan& plan);
// The run's end of the task: the records written back and flushed, the pass released.
void Apply(RunContext& run, RunState& state, FlagPlan& plan);

// MandatorySet: the positions of questions 1 .. QuestionCount with Mandatory != 0 and
// Deleted = 0.
QuestionSet MandatoryQuestions(const QuestionTable& questions);

}  // namespace kvot
