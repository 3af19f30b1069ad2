// A night on which every task of the maintenance run has work, for the tests that stop a run,
// or cut its power, at each of its steps and then run the next night: a door user to purge,
// BBS users to flag, two expired questions to report between live ones, votes that move when
// the question file closes up.  What the night leaves (the data files, the BBS users, the
// reports in the message base, a journal) is compared with one uninterrupted night.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bbs_tree.h"
#include "message_formats.h"
#include "msgbase/message_base.h"
#include "stopped_run.h"
#include "test_support.h"

namespace kvot::testing {

// Removes `directory` of `files` and everything in it; nothing when it is missing.
void RemoveTree(FileSystem& files, const std::string& directory);
// The texts of ztk's reports among the *.MSG files of `directory` in `files`, as
// FidoReportTexts gives those on disk.
std::vector<std::string> FidoReportTexts(FileSystem& files, const std::string& directory);

// A night of the tests: the format of its message base, and whether the base holds messages
// of others before the night (else the night makes it).  A JAM area with a base message number
// is made before the night, numbered from it, as an area whose first messages other software
// removed is.
struct Night {
  std::uint8_t format;
  bool earlier_messages;
  std::uint32_t jam_base_number = 0;  // 0: a new area is numbered from 1
};
// "HudsonNewBase", "JamExistingBase", "JamExistingBaseFrom4294967280", ..., "NoMessageBase",
// for the names of test cases.
std::string NightName(const Night& night);
// Each format of message base, with a new base and with one that holds messages.
std::vector<Night> EveryNight();

// What a night leaves behind.
struct NightOutcome {
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> questions;
  std::vector<std::uint8_t> bbs_users;
  // Each report of ztk's in the base, its whole text, and each damaged message there; sorted.
  std::vector<std::string> reports;
  // The number of messages the base itself counts (CountMessages): the active messages of a JAM
  // area's base header, MSGINFO.BBS's count, the *.MSG files; 0 without a base.
  std::int32_t counted = 0;
  bool journal_left = false;
  bool operator==(const NightOutcome&) const = default;
};
void PrintTo(const NightOutcome& outcome, std::ostream* out);

class NightTree {
 public:
  // A night in the directory /night of `memory`'s files, run with its clock and sleeper; its
  // stops and step lists go through the fault wrapper of `memory` (StopAtStep, StepsOf).
  NightTree(MemoryEnv& memory, const Night& night);
  // A night in the directory /night of the fault wrapper `files` (in front of files in memory),
  // run with `env`, whose files they are: for a clock or a sleeper of the test's own.
  NightTree(Env& env, FaultFileSystem& files, const Night& night);
  // The night of `night` in other files that hold a copy of its tree at the same place (a copy
  // of the files in memory behind it), run with `env`, whose files are the fault wrapper
  // `files`: the same records and settings as `night`, nothing written.
  NightTree(const NightTree& night, Env& env, FaultFileSystem& files);

  // Writes every file afresh: the door's and the BBS's files, and the message base as it was
  // before the night (the log and a journal are removed).
  void Write();
  // One maintenance run in this process; its exit code.
  int RunHere();
  NightOutcome Leftovers();
  // The text of each report of ztk's in the base, as its lines ended by '\n', and "damaged
  // message N" for each message whose header or text is damaged; sorted (a report whose save
  // failed is posted by a later run, after the others).
  std::vector<std::string> Reports();
  // The message numbers of ztk's reports in the base, in order, as unsigned numbers.
  std::vector<std::uint32_t> ReportNumbers();
  // The base's CountMessages, 0 without a base.
  std::int32_t CountedMessages();

  // Which of a run's `steps` (numbered from 1) are on the files of the message base, or on
  // the journal before the pack step's first: the steps of the postings and their entries.
  std::vector<int> PostingSteps(const std::vector<TakenStep>& steps) const;

  // Every file of the tree as it is now, and the tree made to hold exactly those files again
  // (the directories stay).
  FileSnapshot Snapshot() const { return SnapshotFiles(tree_.files(), tree_.root()); }
  void Restore(const FileSnapshot& snapshot);

  // What the night runs with, and the files of its tree.
  Env& env() const { return env_; }
  FileSystem& files() const { return tree_.files(); }
  // The file steps `body` takes, and `body` stopped at `step` as `stop` says: through the fault
  // wrapper, in this process (a kill freezes the tree).
  std::vector<TakenStep> StepsOf(const std::function<int()>& body) const;
  // `body`'s exit code, which after a kill is no program's; the stop is taken away after it.
  int RunStoppedAt(Stop stop, int step, const std::function<int()>& body) const;

  // BBS users beyond the night's own, written by Write().
  void AddBbsUser(std::string name) { extra_bbs_users_.push_back(std::move(name)); }

  BbsTree& tree() { return tree_; }
  const BbsTree& tree() const { return tree_; }
  std::uint8_t format() const { return format_; }
  std::string JournalPath() const { return tree_.root() + "/kvot/KVOTZTK.JNL"; }
  // The base's path as the message base objects take it.
  std::string BasePath() const;

 private:
  // The directory, or for JAM the area's path and base name, that the base's files start with.
  std::string BaseFilesPrefix() const;
  // The base opened to be read; null when there is none.
  std::unique_ptr<msg::MessageBase> OpenedBase() const;

  Env& env_;
  FaultFileSystem& faults_;  // the wrapper the night's stops and step lists go through
  BbsTree tree_;
  std::uint8_t format_;
  bool earlier_messages_;
  std::uint32_t jam_base_number_ = 0;  // 0: the area, when made, is numbered from 1
  std::vector<std::string> extra_bbs_users_;
};

// The moment the nights of the tests run at: 21:05:03 on 15 June 1995.
inline constexpr LocalDateTime kNightTime{
    .year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3};

// The fixture of the tests that run a night of each kind: ztk in this process at kNightTime,
// its waits counted and not waited, on a tree of the test's night in memory.
class NightTest : public ::testing::TestWithParam<Night> {
 protected:
  NightTest() : memory_(kNightTime), night_(memory_, GetParam()) {}

  MemoryEnv memory_;
  NightTree night_;
};

}  // namespace kvot::testing
