// Nights stopped at the steps of their postings, and the next runs stopped again at the steps
// of theirs, for the tests that look at what the message base and the data files hold after
// the run that finally runs to its end.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "night_tree.h"
#include "stopped_run.h"

namespace kvot::testing {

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
// one just after it): the night written afresh and run until the stop (NightTree::RunStoppedAt).
// Then, on each tree that no earlier first stop left, the next run to its end; and with
// `second_kills` also the next run killed at each of its own posting steps but flushes, and on
// each tree that no earlier second stop left, a run to its end.  `check` is called after each
// run to its end with its exit code and a description of the stops; it returns false to end it
// all.
StoppedNights ForEachStoppedNight(
    NightTree& night, std::span<const Stop> first_stops, bool second_kills,
    const std::function<bool(int code, const std::string& where)>& check);

}  // namespace kvot::testing
