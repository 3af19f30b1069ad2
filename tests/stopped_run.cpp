/*
 * Plants hooks in a FaultFileSystem that stop a program at a chosen file step, and lists the steps
 * a program takes so that a test knows which it can choose. The step hook counts and decides; for
 * a short write it only sets a flag, which the write hook then spends. StepsOf sets the same step
 * hook, so it is not for use while a stop is planted.
 */
#include "stopped_run.h"

#include <cerrno>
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

namespace {

// What the hooks of one StopAtStep share, and live on in.
struct Progress {
  int steps = 0;
  bool short_write = false;
  bool frozen = false;
};

}  // namespace

void StopAtStep(FaultFileSystem& files, Stop stop, int step) {
  // Both hooks outlive this call, so each holds a share of the counters.
  const auto progress = std::make_shared<Progress>();
  files.SetWriteFault(
      [progress](const std::string&, std::uint64_t, std::size_t size, std::size_t* before) {
        // The flag is cleared as it is read, so one write is cut and no more: of 100 bytes, 50 are
        // let through before ENOSPC.
        if (!std::exchange(progress->short_write, false)) return 0;
        *before = size / 2;
        return ENOSPC;
      });
  files.SetStepHook([progress, stop, step](FileStep kind, const std::string&) {
    if (progress->frozen) return EIO;
    if (++progress->steps != step) return 0;
    switch (stop) {
      case Stop::kKill:
        progress->frozen = true;
        return EIO;
      case Stop::kFail:
        return ENOSPC;
      case Stop::kShortWrite:
        // Only a write can be cut short; at another kind of step this stop fails outright.
        if (kind != FileStep::kWrite) return ENOSPC;
        progress->short_write = true;
        break;
      case Stop::kBreak:
        SetBreakRequested(true);
        break;
    }
    return 0;
  });
}

void ClearStops(FaultFileSystem& files) {
  // The break key that a stop pressed is let go, as the next program starts without it.
  SetBreakRequested(false);
  files.SetStepHook(nullptr);
  files.SetWriteFault(nullptr);
}

int RunStoppedAt(FaultFileSystem& files, Stop stop, int step, const std::function<int()>& body) {
  StopAtStep(files, stop, step);
  const int code = body();
  ClearStops(files);
  return code;
}

std::vector<TakenStep> StepsOf(FaultFileSystem& files, const std::function<int()>& body) {
  std::vector<TakenStep> steps;
  files.SetStepHook([&steps](FileStep kind, const std::string& path) {
    steps.push_back({kind, path});
    return 0;
  });
  body();
  // The hook refers to the local list, so it has to go before the function returns.
  files.SetStepHook(nullptr);
  return steps;
}

}  // namespace kvot::testing
