// What the tasks of one maintenance run hand on to each other: the door's two tables and the
// two data files, held open and locked from their loading pass to their packing pass.
//
//   Task 1  opens and locks KVOT1.DAT, loads `users`, sorts it, marks users missing on the BBS
//   Task 2  opens and locks KVOT2.DAT, loads `questions`, flags USERS.BBS from both tables
//   Task 3  reads `questions` and sets `Deleted` on the questions it moves out
//   Task 4  writes both tables back through the held handles, cuts, unlocks and closes them
//
// Holding the locks keeps the door on other nodes from writing a vote or a new user in between,
// which the packing pass would otherwise overwrite.  Each file stays on the one handle: a
// second handle of this process would be refused the region the first one holds.  Whatever way
// the run ends, destroying the state closes the handles and so releases their locks.
#pragma once

#include <cstdint>

#include "platform/record_file.h"
#include "shared/door_files.h"

namespace kvot {

// A door data file kept open, and locked over records 1 .. count, across several tasks.
class HeldDataFile {
 public:
  RecordFile& file() { return file_; }

  // LockRecords(file, 1, count); the count is kept for the release.  False when the lock was
  // not obtained.
  bool Lock(std::uint32_t count);
  std::uint32_t locked_count() const { return locked_count_; }
  // UnlockRecords over the same region that Lock took.  False when the release failed.
  bool Unlock();
  // Closes the handle, which also releases a lock still held.
  int Close();

 private:
  RecordFile file_;
  std::uint32_t locked_count_ = 0;
};

struct RunState {
  UserTable users;             // KVOT1.DAT, sorted by UserName after Task 1
  QuestionTable questions;     // KVOT2.DAT in file order
  HeldDataFile user_file;      // KVOT1.DAT, from Task 1's loading until Task 4 has written it
  HeldDataFile question_file;  // KVOT2.DAT, from Task 2's loading until Task 4 has written it
};

}  // namespace kvot
