// Nights stopped at the steps of their postings, and the next runs stopped again at the steps
// of theirs, for the tests that look at what the message base and the data files hold after
// the run that finally runs to its end.  Each stopped run has a copy of the night's files in
// memory of its own, with a fault wrapper in front that stops it.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "night_tree.h"
#include "platform/memory_file_system.h"
#include "stopped_run.h"

namespace kvot::testing {

// A night on a copy of other files in memory: the copy, the fault wrapper in front of it, the
// Env made of them and of the clock and the sleeper of the night copied, and the night there.
struct NightCopy {
  // `from` holds the tree of `night` (as a rule it is the files in memory behind it, or a copy
  // of them taken at some moment).
  NightCopy(const NightTree& night, const MemoryFileSystem& from);
  NightCopy(const NightCopy&) = delete;
  NightCopy& operator=(const NightCopy&) = delete;

  MemoryFileSystem memory;
  FaultFileSystem files{memory};
  Env env;
  NightTree night;
};

// Runs `body` on the night of `copy` stopped at file step `step` (counted from 1) as `stop`
// says (StopAtStep: a kill freezes the tree), and then takes the stop away and lets go of the
// break key; `body`'s exit code, which after a kill is no program's.
int RunStopped(NightCopy& copy, Stop stop, int step, const std::function<int()>& body);

// How many stops were tried, and how many distinct trees (every file's bytes but the log's)
// they left.
struct StoppedNights {
  int first_stops = 0;
  int trees_after_a_first_stop = 0;
  int second_stops = 0;
  int trees_after_a_second_stop = 0;
};

// For each stop of `first_stops` at each of the night's posting steps (NightTree::PostingSteps;
// a kill only where the step is no flush, since a kill just before a flush leaves the files of
// one just after it): a copy of the night as Write() leaves it, run until the stop.  Then, on
// each tree that no earlier first stop left, the next run to its end; and with `second_kills`
// also, on a copy of the stopped tree each, the next run killed at each of its own posting
// steps but flushes, and on each tree that no earlier second stop left, a run to its end.
// `night` is a night in the files in memory `memory` (the copies are taken of them).  `check`
// is called after each run to its end with the night it ran on, its exit code and a
// description of the stops; it returns false to end it all.
StoppedNights ForEachStoppedNight(
    NightTree& night, const MemoryFileSystem& memory, std::span<const Stop> first_stops,
    bool second_kills,
    const std::function<bool(NightTree& night, int code, const std::string& where)>& check);

}  // namespace kvot::testing
