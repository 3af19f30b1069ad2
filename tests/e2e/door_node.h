// The other programs of a busy multi-node BBS, for tests that run ztk among them: the voting
// door on a node and the BBS itself.  They lock as a DOS program under an emulator does:
// traditional fcntl locks, owned by the process, over the regions of the record-lock rule (the
// door) or over a record's own bytes (the BBS).  Every write they make under a lock is noted in
// a journal of their own, one line each, before the lock is released, so that a test can check
// afterwards that none of them was lost.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kvot::testing {

// One attempt at a traditional fcntl write lock, and its release.
bool ClassicTryLock(int fd, std::uint64_t offset, std::uint64_t length);
void ClassicUnlock(int fd, std::uint64_t offset, std::uint64_t length);

// Locks records 1 .. (the records in the file now) by the record-lock rule, trying every 5 ms
// for up to `patience`; `*count` is the count the region was computed from.
bool DoorLockRecords(int fd, std::uint16_t record_size, std::uint32_t* count,
                     std::chrono::milliseconds patience);
void DoorUnlockRecords(int fd, std::uint16_t record_size, std::uint32_t count);

struct DoorNodeOptions {
  std::string data_dir;  // holds KVOT1.DAT and KVOT2.DAT
  std::string journal;   // the node's journal of writes
  int node = 1;
  unsigned seed = 1;
  std::chrono::steady_clock::time_point until;
  int new_users = 0;          // users "New <node>-<k>", k = 1 .. new_users, that the node may add
  std::int32_t today = 0;     // day number of a new question that runs
  std::int32_t long_ago = 0;  // day number of a new question that has expired
};

// The door on one node until `until`: it votes (locks KVOT2.DAT, then KVOT1.DAT, and writes the
// user's vote and the answer's count), adds users and adds questions.  Journal lines:
//   V <user>|<subject>|<answer>      U <user>      Q <subject>
void RunDoorNode(const DoorNodeOptions& options);

struct BbsNodeOptions {
  std::string users_path;  // USERS.BBS
  std::uint16_t record_size = 0;
  std::size_t counter_offset = 0;  // a 32-bit counter in each record that the BBS raises
  std::string journal;
  unsigned seed = 1;
  std::chrono::steady_clock::time_point until;
};

// The BBS until `until`: it raises the counter of random records, each under a lock of the
// record's own bytes or of the record-lock rule with that record as the start.  Journal lines:
//   B <record> <counter>
void RunBbsNode(const BbsNodeOptions& options);

// Runs `body` in a forked child that then ends; the child's pid.
pid_t StartChild(const std::function<void()>& body);
// Waits for a child; its exit status as waitpid gives it.
int WaitChild(pid_t pid);

}  // namespace kvot::testing
