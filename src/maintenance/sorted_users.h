// The door users' table in name order: the merge sort that Task 1 leaves it in and the binary
// search by which Task 2 looks BBS users up in it.  Both keep the tie rules the door's files
// have always been written with.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>

#include "maintenance/checksum_set.h"
#include "shared/door_files.h"

namespace kvot {

// A set of question positions 1 .. 30 (bit q is position q; bit 0 is unused).
using QuestionSet = std::bitset<QuestionTable::kPositions + 1>;

// Names compare byte by byte; when one is a prefix of the other, the shorter is less.
bool UserNameLess(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Sorts positions low .. high of the table in ascending order of UserName, top-down: each half
// is sorted and the two runs merged, taking the left entry only when its name is less than the
// right one's, so of two equal names the one from the right run comes first.
void MergeSortUsers(UserTable& table, int low, int high);

struct FoundUser {
  int position = 0;     // 0 when no entry has the name
  QuestionSet missing;  // MissingSet: the mandatory positions whose Votes byte is 0
};

// Binary search of positions 1 .. UserCount of the sorted table for an entry whose UserName
// equals `name` exactly (case-sensitive; the name is taken to at most 35 characters).  Of equal
// names the first in table order is found.
FoundUser FindUser(const UserTable& table, std::span<const std::uint8_t> name,
                   const QuestionSet& mandatory);

// The names of a table's entries as a set of hashes.  Most BBS users never used the door;
// for them the hash alone shows that FindUser would find nothing, and the binary search, which
// costs about ten unpredictable comparisons, is skipped.
class UserNameFilter {
 public:
  explicit UserNameFilter(const UserTable& table);
  // False only when no entry among positions 1 .. UserCount has exactly this name (taken, as by
  // FindUser, to at most 35 characters).
  bool MayHold(std::span<const std::uint8_t> name) const;

 private:
  ChecksumSet hashes_;
};

}  // namespace kvot
