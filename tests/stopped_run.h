// A program stopped at one of its file steps (every write, cut, flush, create, delete, rename
// and link that asks the platform's step hook), in a child process: by a kill, by a failing
// step, by a short write or by the break key.  The tests of whole nights stop the maintenance
// run so, and the tests of saves a posting, at each step in turn, and then look at what the
// next run or the next save makes of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace kvot::testing {

enum class Stop { kKill, kFail, kShortWrite, kBreak };

// "kill", "failing step", ... for the messages of a failing case.
const char* StopName(Stop stop);

// Runs `body` in a child process in which `arrange` installs its hooks first; the child's
// status as waitpid gives it.
int RunInChild(const std::function<void()>& arrange, const std::function<int()>& body);

// Installs hooks that stop this process at file step `step` (counted from 1) in the way `stop`
// says: SIGKILL; the step fails with a disk write error; a write gives half its bytes and then
// the error (any other step fails); the break key is pressed.
void StopAtStep(Stop stop, int step);

// One file step a program took.
struct TakenStep {
  FileStep kind;
  std::string path;  // the host path
};

// The file steps `body` takes, in order.
std::vector<TakenStep> StepsOf(const std::function<int()>& body);

}  // namespace kvot::testing
