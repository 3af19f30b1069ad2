// The daily maintenance run of the voting door (ztk).
#pragma once

#include <string>
#include <vector>

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"
#include "platform/clock.h"

namespace kvot {

inline constexpr const char* kMaintenanceTitle = "The Votaris Maintenance Utility 1.10";

// Runs the whole maintenance: start-up, configuration, header, the tasks, the elapsed-time line.
// Every end passes through the exit handler once; the result is the exit code.
// `arguments` excludes the program name; the first one names the configuration file.
int RunMaintenance(RunContext& run, const std::vector<std::string>& arguments);

// The steps of the run, in the order RunMaintenance calls them.  Each ends the run by throwing
// RunExit.
void LoadMaintenanceConfiguration(RunContext& run, const std::string& path);
// The header: drawn and logged by a run (Apply), told by a dry run (Tell), at `now`.
struct HeaderPlan {
  LocalDateTime now{};
};
HeaderPlan PlanHeader(RunContext& run);
void Tell(RunContext& run, HeaderPlan& plan);
void Apply(RunContext& run, HeaderPlan& plan);
// The header of this run's mode.
void WriteHeader(RunContext& run);
// The recovery of an interrupted run, then Tasks 1 to 4 in their order, with the break key
// checked between them and after the last.  The caller holds the run lock.  The outcome is what
// the tasks left for the end of the run.
RunOutcome RunTasks(RunContext& run);
// The elapsed-time line: shown by a run (WriteElapsedTime); a dry run shows no screen.
struct ElapsedTime {};
void Tell(RunContext& run, ElapsedTime& step);
void Apply(RunContext& run, ElapsedTime& step);
void WriteElapsedTime(RunContext& run);

}  // namespace kvot
