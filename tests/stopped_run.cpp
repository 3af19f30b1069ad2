/*
 * Stops a program at a chosen file step, or lists the steps it takes, through the platform's
 * hooks. StepsOf tells how many steps there are; StopAtStep then belongs in the arrange function
 * of RunInChild, so that the hooks and the kill touch only the child.
 */
#include "stopped_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <utility>

#include "platform/break_key.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::testing {

const char* StopName(Stop stop) {
  switch (stop) {
    case Stop::kKill:
      return "kill";
    case Stop::kFail:
      return "failing step";
    case Stop::kShortWrite:
      return "short write";
    case Stop::kBreak:
      return "break key";
  }
  return "";
}

int RunInChild(const std::function<void()>& arrange, const std::function<int()>& body) {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream flushes that the child inherited from the test
  // program.
  if (child == 0) {
    arrange();
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

void StopAtStep(Stop stop, int step) {
  // Shared by both hooks, which live on after this function returns.
  struct Progress {
    int steps = 0;
    bool short_write = false;
  };
  const auto progress = std::make_shared<Progress>();
  SetWriteFaultHook(
      [progress](const std::string&, std::uint64_t, std::size_t size, std::size_t* before) {
        // The exchange clears the flag, so only one write is cut: of 100 bytes, 50 are let
        // through.
        if (!std::exchange(progress->short_write, false)) return 0;
        *before = size / 2;
        return dos::kDiskWriteError;
      });
  SetFileStepHook([progress, stop, step](FileStep kind, const std::string&) {
    if (++progress->steps != step) return 0;
    switch (stop) {
      case Stop::kKill:
        ::raise(SIGKILL);
        break;
      case Stop::kFail:
        return dos::kDiskWriteError;
      case Stop::kShortWrite:
        if (kind != FileStep::kWrite) return dos::kDiskWriteError;
        // Only arms the write hook; the 0 returned below lets the write go on to meet it.
        progress->short_write = true;
        break;
      case Stop::kBreak:
        SetBreakRequested(true);
        break;
    }
    return 0;
  });
}

std::vector<TakenStep> StepsOf(const std::function<int()>& body) {
  std::vector<TakenStep> steps;
  SetFileStepHook([&steps](FileStep kind, const std::string& path) {
    steps.push_back({kind, path});
    return 0;
  });
  body();
  // The hook refers to the local vector, so it must be gone before this function returns.
  SetFileStepHook(nullptr);
  return steps;
}

}  // namespace kvot::testing
