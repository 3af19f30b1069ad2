// A program stopped at one of its file steps (every write, cut, flush, create, delete, rename,
// link, directory made or flushed that its FaultFileSystem asks about): by a kill, by a failing
// step, by a short write or by the break key.  The tests of whole nights stop the maintenance
// run so, and the tests of saves a posting, at each step in turn, and then look at what the
// next run or the next save makes of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fault_file_system.h"
#include "platform/file.h"

namespace kvot::testing {

enum class Stop { kKill, kFail, kShortWrite, kBreak };

// "kill", "failing step", ... for the messages of a failing case.
const char* StopName(Stop stop);

// Stops a program at its file step `step` (counted from 1) in the way `stop` says, on the file
// system a test hands it (a FaultFileSystem, in front of files in memory as a rule), with the
// program run in this process.  A kill freezes the tree there instead of ending the process:
// that step and every change after it are refused with EIO and change nothing, so the tree stays
// as the kill left it (every write so far kept, flushed or not); the program runs on to its end
// against the frozen tree, and what it says then is no program's.  A failing step fails with
// ENOSPC (DOS 101, a disk write error), as does a short write after half its bytes; the break
// key is pressed at the step.  The hooks stay on `files` until ClearStops, which also lets go of
// the break key.
void StopAtStep(FaultFileSystem& files, Stop stop, int step);
void ClearStops(FaultFileSystem& files);
// `body` run with the stop set on `files` and taken away after it: its exit code, which after a
// kill is no program's.
int RunStoppedAt(FaultFileSystem& files, Stop stop, int step, const std::function<int()>& body);

// One file step a program took.
struct TakenStep {
  FileStep kind;
  std::string path;  // the host path
};

// The file steps `body` takes through `files`, in order.
std::vector<TakenStep> StepsOf(FaultFileSystem& files, const std::function<int()>& body);

}  // namespace kvot::testing
