// What the tasks of one maintenance run hand on to each other: the door's two tables as they
// were loaded, and what the run decided to drop from them.
//
//   Task 1  loads KVOT1.DAT in one locked pass, notes the users missing on the BBS, sorts
//   Task 2  loads KVOT2.DAT in one locked pass, flags USERS.BBS from both tables
//   Task 3  reads each expired question again under a lock, reports it and notes it as reported
//           (and those an interrupted run had posted already, while they are unchanged)
//   Task 4  reads both files again under their locks and drops what was noted, matched by
//           identity, keeping everything the door wrote since the loading passes
//
// No lock is held from one task to the next: the door on other nodes goes on voting, adding
// users and adding questions while the run works on its copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/door_files.h"
#include "shared/question_comparison.h"

namespace kvot {

// A door user Task 1 marked: the record's position in KVOT1.DAT (from 1) and its name, as
// loaded.  Packing drops the record at that position only while it still holds that name.
struct PurgedUser {
  std::uint32_t position;
  std::string name;
};

// A question Task 3 moved out: its position in KVOT2.DAT (from 1) and the record as reported.
// Packing drops the record at that position only while it is still the same question with the
// same answers and counts.
struct MovedQuestion {
  std::uint32_t position;
  QuestionRecord question;
};

// `noted` is the question now at `position` (from 1) of the question file.
inline bool SameQuestionAt(const MovedQuestion& noted, std::uint32_t position,
                           const QuestionRecord& question) {
  return noted.position == position && SameQuestion(noted.question, question);
}

// A question whose report is being posted, with the base's highest message number just before
// the save: the report, if it was saved, has a higher number.
struct Posting {
  MovedQuestion question;
  std::int32_t high_before = 0;
};

// What a step leaves for the end of an otherwise complete run, returned by the step and
// combined by the run.
struct RunOutcome {
  // A report could not be posted: the run ends with exit code 7.
  bool report_not_posted = false;

  RunOutcome& operator|=(const RunOutcome& other) {
    report_not_posted |= other.report_not_posted;
    return *this;
  }
};

struct RunState {
  UserTable users;          // KVOT1.DAT as loaded, sorted by UserName after Task 1
  QuestionTable questions;  // KVOT2.DAT as loaded, in file order
  std::vector<PurgedUser> purged;
  std::vector<MovedQuestion> moved;
  // The questions of `moved` whose reports are in the message base (posted by this run or an
  // interrupted one), as reported, with the base's highest number before the report (0 when
  // not known): the backup pair's record names them, so that the night after an undo moves them
  // without posting again.
  std::vector<Posting> reported;
  // The questions whose reports the night of the last backup pair posted, from its record: a
  // question still so, after an undo, moves without a second report once its report is found.
  std::vector<Posting> reported_on_backup_night;
  // Questions whose reports an interrupted run posted, found in the journal: Task 3 moves them
  // without posting again.
  std::vector<MovedQuestion> posted_before;
  // Questions an interrupted run was posting when it stopped: Task 3 looks for the report in
  // the base before it posts again.
  std::vector<Posting> pending_before;
  // The run found a journal it could not wholly read, or set one aside: the files may not be
  // what a sound night left, so the pack step leaves the backups of the last sound night.
  bool keep_backups = false;
};

}  // namespace kvot
