/*
 * Drives a night through repeated stops on in-memory copies, so that no trial sees the files of
 * another. One uninterrupted run records the steps, and those of its posting become the places for
 * a first stop. Each new tree so left is run to its end while its own steps are recorded, and
 * these in turn give the places for a second stop. Sets of whole trees, shared by all the trials,
 * keep an outcome already seen from being run and checked again.
 */
#include "stopped_nights.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/break_key.h"

namespace kvot::testing {
namespace {

using TreeBytes = std::map<std::string, std::vector<std::uint8_t>>;

// Every file's bytes but the log's, which a run only appends to: two stops that leave the same
// bytes leave the next run the same work.
TreeBytes StateOf(const NightTree& night) {
  TreeBytes state;
  for (auto& [path, file] : night.Snapshot()) {
    if (path != night.tree().LogPath()) state[path] = std::move(file.first);
  }
  return state;
}

// The posting steps of a run that `stop` is tried at.
std::vector<int> StopSteps(const NightTree& night, const std::vector<TakenStep>& steps, Stop stop) {
  std::vector<int> chosen;
  for (int step : night.PostingSteps(steps)) {
    // Step numbers count from 1, so step 1 is steps[0].
    const FileStep kind = steps[static_cast<std::size_t>(step - 1)].kind;
    if (stop != Stop::kKill || (kind != FileStep::kSync && kind != FileStep::kSyncDirectory)) {
      chosen.push_back(step);
    }
  }
  return chosen;
}

}  // namespace

// The copy has files of its own but shares the clock and sleeper of `night`.
NightCopy::NightCopy(const NightTree& night, const MemoryFileSystem& from)
    : memory(from),
      env{this->files, night.env().clock, night.env().sleeper},
      night(night, env, this->files) {}

int RunStopped(NightCopy& copy, Stop stop, int step, const std::function<int()>& body) {
  return copy.night.RunStoppedAt(stop, step, body);
}

StoppedNights ForEachStoppedNight(
    NightTree& night, const MemoryFileSystem& memory, std::span<const Stop> first_stops,
    bool second_kills,
    const std::function<bool(NightTree& night, int code, const std::string& where)>& check) {
  StoppedNights count;
  std::set<TreeBytes> first_trees;
  std::set<TreeBytes> second_trees;
  // The tree counts are filled in only here, so every return has to go through it.
  const auto counted = [&] {
    count.trees_after_a_first_stop = static_cast<int>(first_trees.size());
    count.trees_after_a_second_stop = static_cast<int>(second_trees.size());
    return count;
  };
  night.Write();
  // Taken after Write(), since every first-stop trial starts from these bytes.
  const MemoryFileSystem written(memory);
  std::vector<TakenStep> night_steps;
  {
    NightCopy uninterrupted(night, written);
    night_steps = StepsOf(uninterrupted.files, [&] { return uninterrupted.night.RunHere(); });
  }
  for (Stop stop : first_stops) {
    for (int first : StopSteps(night, night_steps, stop)) {
      ++count.first_stops;
      NightCopy stopped(night, written);
      RunStopped(stopped, stop, first, [&] { return stopped.night.RunHere(); });
      // The stop is counted even when its tree is known: ten stops leaving four trees give 10 and
      // 4, with four follow-up runs.
      if (!first_trees.insert(StateOf(stopped.night)).second) continue;
      const std::string where = std::string(StopName(stop)) + " at step " + std::to_string(first);
      // Must be copied before the next run changes the files; each second stop starts from it.
      const MemoryFileSystem left(stopped.memory);
      int code = 0;
      const std::vector<TakenStep> next_steps =
          StepsOf(stopped.files, [&] { return code = stopped.night.RunHere(); });
      if (!check(stopped.night, code, where)) return counted();
      if (!second_kills) continue;
      // These steps come from the run after this stop, which may differ from those of the full
      // night.
      for (int second : StopSteps(night, next_steps, Stop::kKill)) {
        ++count.second_stops;
        NightCopy again(night, left);
        RunStopped(again, Stop::kKill, second, [&] { return again.night.RunHere(); });
        if (!second_trees.insert(StateOf(again.night)).second) continue;
        const int end_code = again.night.RunHere();
        if (!check(
                again.night, end_code,
                where + ", then a kill at step " + std::to_string(second) + " of the next run")) {
          return counted();
        }
      }
    }
  }
  return counted();
}

}  // namespace kvot::testing
