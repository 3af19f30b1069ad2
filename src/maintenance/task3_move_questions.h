// Task 3 of the maintenance run: moving expired questions out of the question file, posting a
// report of each to the sysop in the configured message base.
#pragma once

#include <vector>

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"
#include "platform/clock.h"
#include "shared/door_files.h"

namespace kvot {

// A question that Task 3 moves out, and how.
struct QuestionMove {
  enum class How {
    kReported,     // an interrupted run posted its report with these answers and counts
    kFoundInBase,  // an interrupted run's save landed: the journal is told, no report is posted
    // the night of the backup pair posted this very report, and the pair was restored since
    kReportedOnBackupNight,
    kNoReport,  // no message base is configured: moved without a report
    kPost,      // its report is posted, and it moves once the report is saved
  };
  int position = 0;           // from 1, in KVOT2.DAT
  QuestionRecord question{};  // as read again under the file's lock: what its report shows
  How how = How::kPost;
  Posting pending{};  // for kFoundInBase: the interrupted run's journal entry
};

// What Task 3 decided: the questions to move, in file order, and the date and time their
// reports carry.  The base they go to is the one the configuration names.
struct MovePlan {
  std::vector<QuestionMove> moves{};
  LocalDateTime now{};
};

// The title line, and the plan: every question of `state.questions` whose running time is
// over, read again under its lock, and every one the journal names as posted or being posted
// by an interrupted run (such a question moves without a second report while its answers and
// counts are those reported, and is reported again when they are not).
MovePlan PlanQuestionMoves(RunContext& run, RunState& state);
// A dry run's end of the task: each move, with the report it would post or why it could not;
// the outcome tells when a report could not be posted.
RunOutcome Tell(RunContext& run, RunState& state, MovePlan& plan);
// The run's end of the task: each report posted and journaled as soon as it is saved; each
// question whose report was posted (or that needs none) marked and noted in `state.moved`, as
// reported, for the pack step.  A question whose report could not be posted stays, so that the
// next run tries again, and the outcome says so: the run ends with 7 once its other tasks are
// done.  The break key ends the run (255) after the posting in progress.
RunOutcome Apply(RunContext& run, RunState& state, MovePlan& plan);

}  // namespace kvot
