#include "stopped_nights.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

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
    if (stop != Stop::kKill || steps[static_cast<std::size_t>(step - 1)].kind != FileStep::kSync) {
      chosen.push_back(step);
    }
  }
  return chosen;
}

}  // namespace

StoppedNights ForEachStoppedNight(
    NightTree& night, std::span<const Stop> first_stops, bool second_kills,
    const std::function<bool(int code, const std::string& where)>& check) {
  const auto run = [&night] { return night.RunHere(); };
  StoppedNights count;
  std::set<TreeBytes> first_trees;
  std::set<TreeBytes> second_trees;
  const auto counted = [&] {
    count.trees_after_a_first_stop = static_cast<int>(first_trees.size());
    count.trees_after_a_second_stop = static_cast<int>(second_trees.size());
    return count;
  };
  night.Write();
  const std::vector<TakenStep> night_steps = night.StepsOf(run);
  for (Stop stop : first_stops) {
    for (int first : StopSteps(night, night_steps, stop)) {
      ++count.first_stops;
      night.Write();
      night.RunStoppedAt(stop, first, run);
      if (!first_trees.insert(StateOf(night)).second) continue;
      const std::string where = std::string(StopName(stop)) + " at step " + std::to_string(first);
      const FileSnapshot stopped = night.Snapshot();
      int code = 0;
      const std::vector<TakenStep> next_steps =
          night.StepsOf([&] { return code = night.RunHere(); });
      if (!check(code, where)) return counted();
      if (!second_kills) continue;
      for (int second : StopSteps(night, next_steps, Stop::kKill)) {
        ++count.second_stops;
        night.Restore(stopped);
        night.RunStoppedAt(Stop::kKill, second, run);
        if (!second_trees.insert(StateOf(night)).second) continue;
        const int end_code = night.RunHere();
        if (!check(end_code, where + ", then a kill at step " + std::to_string(second) +
                                 " of the next run")) {
          return counted();
        }
      }
    }
  }
  return counted();
}

}  // namespace kvot::testing
