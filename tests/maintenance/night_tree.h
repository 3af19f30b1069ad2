// A night on which every task of the maintenance run has work, for the tests that stop a run,
// or cut its power, at each of its steps and then run the next night: a door user to purge,
// BBS users to flag, two expired questions to report between live ones, votes that move when
// the question file closes up.  What the night leaves (the data files, the BBS users, the
// reports in the message base, a journal) is compared with one uninterrupted night.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bbs_tree.h"
#include "message_formats.h"

namespace kvot::testing {

// What a night leaves behind.
struct NightOutcome {
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> questions;
  std::vector<std::uint8_t> bbs_users;
  std::vector<std::string> reports;  // the subject line of each report of ztk's, sorted
  bool journal_left = false;
  bool operator==(const NightOutcome&) const = default;
};
void PrintTo(const NightOutcome& outcome, std::ostream* out);

class NightTree {
 public:
  // `earlier_messages`: the base holds two messages of someone else's before the night.
  explicit NightTree(std::uint8_t format, bool earlier_messages = false);

  // Writes every file afresh: the door's and the BBS's files, and the message base as it was
  // before the night (the log and a journal are removed).
  void Write();
  // One maintenance run in this process; its exit code.
  int RunHere();
  NightOutcome Leftovers();
  // The subject line of each report of ztk's in the base, sorted (a report whose save failed
  // is posted by a later run, after the others).
  std::vector<std::string> Reports();

  // BBS users beyond the night's own, written by Write().
  void AddBbsUser(std::string name) { extra_bbs_users_.push_back(std::move(name)); }

  BbsTree& tree() { return tree_; }
  std::uint8_t format() const { return format_; }
  std::string JournalPath() const { return tree_.root() + "/kvot/KVOTZTK.JNL"; }

 private:
  std::string BasePath() const;

  BbsTree tree_;
  std::uint8_t format_;
  bool earlier_messages_;
  std::vector<std::string> extra_bbs_users_;
};

}  // namespace kvot::testing
