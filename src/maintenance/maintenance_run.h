// The daily maintenance run of the voting door (ztk).
#pragma once

#include <string>
#include <vector>

#include "maintenance/run_context.h"

namespace kvot {

inline constexpr const char* kMaintenanceTitle = "The Votaris Maintenance Utility 1.10";

// Runs the whole maintenance: start-up, configuration, header, the tasks, the elapsed-time line.
// Every end passes through the exit handler once; the result is the exit code.
// `arguments` excludes the program name; the first one names the configuration file.
int RunMaintenance(RunContext& run, const std::vector<std::string>& arguments);

// The steps of the run, in the order RunMaintenance calls them.  Each ends the run by throwing
// RunExit.
void LoadMaintenanceConfiguration(RunContext& run, const std::string& path);
void WriteHeader(RunContext& run);
// The recovery of an interrupted run, then Tasks 1 to 4 in their order, with the break key
// checked between them and after the last.  The caller holds the run lock.
void RunTasks(RunContext& run);
void WriteElapsedTime(RunContext& run);

}  // namespace kvot
