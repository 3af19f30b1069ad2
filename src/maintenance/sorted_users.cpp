/*
 * Orders the user table by name bytes and looks names up in it. Sorting and searching share
 * UserNameLess, so FindUser gives right answers only on a table that MergeSortUsers has ordered
 * over positions 1 to UserCount. UserNameFilter needs no order, but it hashes the names once, at
 * construction, and does not follow later changes to the table.
 */
#include "maintenance/sorted_users.h"

#include <algorithm>
#include <vector>

namespace kvot {
namespace {

std::span<const std::uint8_t> NameAt(const UserTable& table, int position) {
  return table.At(position).UserNameBytes();
}

std::span<const std::uint8_t> FirstNameCharacters(std::span<const std::uint8_t> name) {
  return name.first(std::min<std::size_t>(name.size(), UserVoteRecord::kUserName.capacity));
}

// FNV-1a over the name's bytes.
std::uint32_t NameHash(std::span<const std::uint8_t> name) {
  std::uint32_t hash = 2166136261u;
  for (std::uint8_t c : name) hash = (hash ^ c) * 16777619u;
  return hash;
}

// Both runs, low .. mid and mid + 1 .. high, must already be sorted. The result is built in
// `merged` from index 0 and then copied back, because writing straight into the table would
// overwrite records not yet taken.
void Merge(UserTable& table, int low, int mid, int high, std::vector<UserVoteRecord>& merged) {
  int left = low;
  int right = mid + 1;
  std::size_t out = 0;
  while (left <= mid && right <= high) {
    if (UserNameLess(NameAt(table, left), NameAt(table, right))) {
      merged[out++] = table.At(left++);
    } else {
      merged[out++] = table.At(right++);
    }
  }
  while (left <= mid) merged[out++] = table.At(left++);
  while (right <= high) merged[out++] = table.At(right++);
  for (std::size_t i = 0; i < out; ++i) table.At(low + static_cast<int>(i)) = merged[i];
}

void SortRange(UserTable& table, int low, int high, std::vector<UserVoteRecord>& merged) {
  if (low >= high) return;
  const int mid = (low + high) / 2;
  SortRange(table, low, mid, merged);
  SortRange(table, mid + 1, high, merged);
  Merge(table, low, mid, high, merged);
}

}  // namespace

bool UserNameLess(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Names are short: a plain loop beats a call to memcmp for each of the many comparisons of
  // a pass over USERS.BBS.
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

void MergeSortUsers(UserTable& table, int low, int high) {
  if (low >= high) return;
  // Positions outside the table end the run before anything moves.
  CheckRange(low, 1, UserTable::kPositions);
  CheckRange(high, 1, UserTable::kPositions);
  // One buffer serves every merge: none spans more than kPositions records, and each is copied
  // back before the next starts.
  std::vector<UserVoteRecord> merged(UserTable::kPositions);
  SortRange(table, low, high, merged);
}

FoundUser FindUser(const UserTable& table, std::span<const std::uint8_t> name,
                   const QuestionSet& mandatory) {
  FoundUser found;
  if (table.UserCount() < 1) return found;
  // Without this cut, a name longer than the field could never equal a stored one.
  name = FirstNameCharacters(name);
  int low = 1;
  int high = table.UserCount();
  // Narrows to the first entry not less than `name`. With A, B, B, C and name B, mid 2 sets high
  // to 2, then mid 1 sets low to 2. As mid rounds down it stays below high, so each step shrinks
  // the range.
  while (low < high) {
    const int mid = (low + high) / 2;
    if (UserNameLess(NameAt(table, mid), name)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  const UserVoteRecord& entry = table.At(low);
  // The search ends on some entry even when the name is absent, so equality is tested here:
  // neither name is less.
  if (UserNameLess(entry.UserNameBytes(), name) || UserNameLess(name, entry.UserNameBytes())) {
    return found;
  }
  found.position = low;
  for (int q = 1; q <= QuestionTable::kPositions; ++q) {
    if (mandatory[static_cast<std::size_t>(q)] && entry.Vote(q) == 0) {
      found.missing.set(static_cast<std::size_t>(q));
    }
  }
  return found;
}

UserNameFilter::UserNameFilter(const UserTable& table) : hashes_(table.UserCount()) {
  for (int i = 1; i <= table.UserCount(); ++i) hashes_.Insert(NameHash(NameAt(table, i)));
}

bool UserNameFilter::MayHold(std::span<const std::uint8_t> name) const {
  // Different names can share a hash, so true still needs FindUser to confirm it.
  return hashes_.Contains(NameHash(FirstNameCharacters(name)));
}

}  // namespace kvot
