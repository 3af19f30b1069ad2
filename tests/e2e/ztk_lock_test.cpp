// Two processes: while ztk holds the door's data files between their loading and their packing,
// the door on another node cannot lock them; after the run it can, and finds the packed files.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "platform/dos_error.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

using testing::BbsTree;
using testing::DoorUser;
using testing::Question;

// Whether a handle of this process (not ztk's) can lock records 1 .. count, as the door does.
bool DoorCanLock(const std::string& path, std::uint16_t record_size, std::uint32_t count) {
  RecordFile door;
  if (door.Open(path, record_size, kOpenReadWrite) != dos::kOk) return false;
  const bool locked = LockRecordsOnce(door, 1, count);
  if (locked) UnlockRecords(door, 1, count);
  return locked;
}

bool LogHasLine(const BbsTree& tree, const std::string& line) {
  for (const std::string& logged : tree.LogLines()) {
    if (logged == line) return true;
  }
  return false;
}

TEST(ZtkLockTest, TheDataFilesStayLockedFromLoadingToPacking) {
  BbsTree tree;
  tree.door_users = {DoorUser("Zed", {1}), DoorUser("Gone"), DoorUser("Amy", {1})};
  tree.questions = {Question("Modems", 1), Question("Old", 0, 1)};
  tree.AddBbsUser("Amy");
  tree.AddBbsUser("Zed");
  tree.Write();

  // The BBS holds USERS.BBS, so ztk waits in Task 2's lock retries, after both data files
  // were loaded.
  RecordFile users;
  ASSERT_EQ(users.Open(tree.UsersPath(), Ra200UserRecord::kSize, kOpenReadWrite), dos::kOk);
  ASSERT_TRUE(LockRecordsOnce(users, 1, 2));

  testing::ProcessResult result;
  std::thread ztk([&] { result = testing::RunProcess({testing::ZtkPath(), tree.ConfigPath()}); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!LogHasLine(tree, "        -----Setting flags for 1 mandatory questions.") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool user_file_refused = !DoorCanLock(tree.UserVotePath(), UserVoteRecord::kSize, 3);
  const bool question_file_refused = !DoorCanLock(tree.QuestionPath(), QuestionRecord::kSize, 2);
  ASSERT_TRUE(UnlockRecords(users, 1, 2));
  ztk.join();

  EXPECT_TRUE(user_file_refused);
  EXPECT_TRUE(question_file_refused);
  ASSERT_EQ(result.exit_code, 0) << result.standard_output;
  // Packed: Gone purged, the others in name order; the removed question dropped.
  EXPECT_EQ(testing::NamesOf(tree.ReadDoorUsers()), (std::vector<std::string>{"Amy", "Zed"}));
  EXPECT_EQ(tree.ReadQuestions().size(), 1u);
  EXPECT_TRUE(DoorCanLock(tree.UserVotePath(), UserVoteRecord::kSize, 2));
  EXPECT_TRUE(DoorCanLock(tree.UserVotePath(), UserVoteRecord::kSize, 3));
  EXPECT_TRUE(DoorCanLock(tree.QuestionPath(), QuestionRecord::kSize, 1));
}

}  // namespace
}  // namespace kvot
