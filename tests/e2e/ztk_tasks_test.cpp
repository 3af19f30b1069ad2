// Tasks 1, 2 and 4 run by the real ztk binary in temporary BBS trees: which door users are
// purged, which BBS users gain flags, and what the packed files hold, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "run_log.h"

namespace kvot {
namespace {

using testing::BbsTree;
using testing::DoorUser;
using testing::NamesOf;
using testing::Question;

constexpr const char* kTask1Title =
    "        Maintenance Task 1.     Deleting Users Not Found In Users.BBS.";
constexpr const char* kTask2Title =
    "        Maintenance Task 2.     Setting Flags For Mandatory Voting.";
constexpr const char* kTask4Title = "        Maintenance Task 4.     Packing Data Files.";

// The name checksum as Remote Access writes it, computed bit by bit over the given bytes.
std::uint32_t ReferenceCrc(const std::string& bytes) {
  // The reflected CRC-32 with the register starting at all ones and no inversion at the end, so it
  // is the complement of the usual CRC-32: "123456789" gives 0x340BC6D9, not 0xCBF43926.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be sign-extended and upset the upper 24 bits
    // without this cast.
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// What Remote Access 1.11 hashes for an upper-cased name: the length byte and every character
// but the last.
std::string Ra111ChecksumBytes(const std::string& name) {
  // "ABCD" becomes the byte 4 followed by "ABC". The last letter takes no part, so two names of
  // equal length that differ only there share a checksum.
  return static_cast<char>(name.size()) + name.substr(0, name.size() - 1);
}

testing::ProcessResult RunZtk(const BbsTree& tree) {
  return testing::RunProcess({testing::ZtkPath(), tree.ConfigPath()});
}

std::string VersionName(std::uint16_t bbs_software) {
  return bbs_software == kRemoteAccess111 ? "Remote Access 1.11" : "Remote Access 2.0";
}

// The two versions hash a name differently, so each round also plants an entry for WXYZ that is
// made by the wrong rule. WXYZ has a record in USERS.BBS and must be purged all the same: the
// index decides, not the user records.
TEST(ZtkTasksTest, DoorUsersAreKeptWhenTheBbsIndexHoldsTheirNameChecksum) {
  for (const std::uint16_t version : {kRemoteAccess111, kRemoteAccess200}) {
    BbsTree tree(version);
    // The door's spelling is mixed case while the index entry is over capitals, so Alice Walker
    // stays only if ztk upper-cases the name before it hashes it.
    tree.door_users = {DoorUser("Alice Walker"), DoorUser("Bob"), DoorUser("ABCD"),
                       DoorUser("WXYZ")};
    for (const char* name : {"ALICE WALKER", "ABCD", "WXYZ"}) tree.bbs_users.push_back({name});
    if (version == kRemoteAccess111) {
      // An entry over the length byte and all four letters of WXYZ is not that user.
      tree.index = {ReferenceCrc(Ra111ChecksumBytes("ALICE WALKER")),
                    ReferenceCrc(Ra111ChecksumBytes("ABCD")), ReferenceCrc("\x04WXYZ")};
    } else {
      // The opposite trap: here names are hashed whole and without a length byte, and the entry
      // for WXYZ follows the 1.11 rule.
      tree.index = {ReferenceCrc("ALICE WALKER"), ReferenceCrc("ABCD"),
                    ReferenceCrc(Ra111ChecksumBytes("WXYZ"))};
    }
    tree.Write();
    const auto result = RunZtk(tree);
    ASSERT_EQ(result.exit_code, 0) << VersionName(version) << result.standard_output;
    // Bob has no entry and WXYZ a wrong one, which makes the two deletions in the log. The
    // survivors come out sorted by name, not in file order.
    EXPECT_EQ(NamesOf(tree.ReadDoorUsers()), (std::vector<std::string>{"ABCD", "Alice Walker"}))
        << VersionName(version);
    const std::vector<std::string> log = tree.LogLines();
    EXPECT_EQ(testing::LinesAfterHeader(log, 4),
              (std::vector<std::string>{kTask1Title, "        ----- 2 Users were deleted.",
                                        kTask2Title, "        -----No mandatory questions."}))
        << VersionName(version);
    EXPECT_EQ(log.back(), kTask4Title) << VersionName(version);
  }
}

// Taken literally, an index without entries would condemn each door user. ztk treats it as a
// reason to purge nobody, logs that, and goes on with the other tasks.
TEST(ZtkTasksTest, AnEmptyIndexPurgesNobodyAndAPartialRecordIsNoUser) {
  // A new BBS: neither user file holds a whole record.
  BbsTree tree;
  tree.door_users = {DoorUser("Zed Zimmer"), DoorUser("Alice Walker"), DoorUser("Bob Marley")};
  tree.questions = {Question("Modems", 1)};
  tree.Write();
  // This must follow Write, which puts the tree's own index in place. Five bytes hold no whole
  // entry and count as an empty index.
  testing::WriteBytes(tree.UserIndexPath(), {1, 2, 3, 4, 5});  // less than one record
  ASSERT_EQ(RunZtk(tree).exit_code, 0);
  EXPECT_EQ(NamesOf(tree.ReadDoorUsers()),
            (std::vector<std::string>{"Alice Walker", "Bob Marley", "Zed Zimmer"}));
  // Nine lines are asked for and eight expected, so an additional line at the end of the log would
  // show up as a difference.
  EXPECT_EQ(testing::LinesAfterHeader(tree.LogLines(), 9),
            (std::vector<std::string>{
                "        Maintenance Task 1.     Deleting Users Not Found In Users.BBS.",
                "        -----USERSIDX.BBS is empty: no users deleted.",
                "        ----- 0 Users were deleted.",
                "        Maintenance Task 2.     Setting Flags For Mandatory Voting.",
                "        -----Setting flags for 1 mandatory questions.",
                "        -----Flags set for 0 users.",
                "        Maintenance Task 3.     Moving Expired Questions.",
                "        Maintenance Task 4.     Packing Data Files.",
            }));
}

// Two nights are needed to see that a backup is replaced and not just created: the second night's
// backups must hold what the first night left, not the files from before it.
TEST(ZtkTasksTest, ThePackKeepsTheFilesItReplacedAsBackups) {
  BbsTree tree;
  tree.door_users = {DoorUser("Zed Zimmer", {2}), DoorUser("Gone"), DoorUser("Alice Walker")};
  tree.questions = {Question("Old", 0, 1), Question("Modems")};
  tree.AddBbsUser("Alice Walker");
  tree.AddBbsUser("Zed Zimmer");
  tree.Write();
  const std::string users_backup = tree.root() + "/kvot/KVOT1.BAK";
  const std::string questions_backup = tree.root() + "/kvot/KVOT2.BAK";
  for (int night = 1; night <= 2; ++night) {
    // Both files have to be read before the run, since the pack puts new ones in their place.
    const std::vector<std::uint8_t> users = testing::ReadBytes(tree.UserVotePath());
    const std::vector<std::uint8_t> questions = testing::ReadBytes(tree.QuestionPath());
    ASSERT_EQ(RunZtk(tree).exit_code, 0) << "night " << night;
    EXPECT_EQ(testing::ReadBytes(users_backup), users) << "night " << night;
    EXPECT_EQ(testing::ReadBytes(questions_backup), questions) << "night " << night;
    // Only the user file is sure to change on both nights. On the second one no question is marked
    // any more, so the question file comes out the same, though its backup must still be renewed.
    EXPECT_NE(testing::ReadBytes(tree.UserVotePath()), users) << "night " << night;
    if (night == 1) {
      // By the second night the door has a user the BBS does not know.
      std::vector<std::uint8_t> more = testing::ReadBytes(tree.UserVotePath());
      // Without a user to purge, the second pack would write the user file back unchanged and the
      // check above would fail.
      const UserVoteRecord lost = DoorUser("Lost Soul");
      more.insert(more.end(), lost.bytes().begin(), lost.bytes().end());
      testing::WriteBytes(tree.UserVotePath(), more);
    }
  }
  EXPECT_EQ(NamesOf(tree.ReadDoorUsers()),
            (std::vector<std::string>{"Alice Walker", "Zed Zimmer"}));
}

TEST(ZtkTasksTest, RecordsMarkedByTheDoorAreDroppedAtPacking) {
  BbsTree tree;
  // The third argument is the mark in the record. The values 1, 2 and 0xFF stand for the rule that
  // any value but zero drops the record, even though the BBS still knows all four users.
  tree.door_users = {DoorUser("Alice", {2}, 2), DoorUser("Bob", {2}, 1),
                     DoorUser("Carol", {2}, 0xFF), DoorUser("Dave", {2})};
  for (const char* name : {"Alice", "Bob", "Carol", "Dave"}) tree.AddBbsUser(name);
  tree.questions = {Question("Old", 0, 2), Question("Live")};
  tree.Write();
  ASSERT_EQ(RunZtk(tree).exit_code, 0);
  const std::vector<UserVoteRecord> users = tree.ReadDoorUsers();
  ASSERT_EQ(NamesOf(users), std::vector<std::string>{"Dave"});
  EXPECT_EQ(users[0].Vote(1), 0x12);  // the vote on "Live" moved with it
  const std::vector<QuestionRecord> questions = tree.ReadQuestions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].Subject(), "Live");
  // Users the door had marked but the BBS still has are not counted as deleted.
  EXPECT_EQ(tree.LogLines().at(2), "        ----- 0 Users were deleted.");
}

// The name alone cannot order these records, so the test pins the tie: equal names come out in
// reverse file order. The lookup for the mandatory vote then meets the last record of the file
// first and ignores the other two.
TEST(ZtkTasksTest, EqualNamesComeOutLaterFirstAndTheFirstOfThemDecidesTheFlags) {
  const struct {
    const char* name;
    std::initializer_list<int> first_zed_votes;  // the first "Zed" record in the file
    std::initializer_list<int> last_zed_votes;   // the last one, first after sorting
    std::uint8_t zed_flags_a;
  } cases[] = {
      {"the later record voted", {2}, {1, 4}, 0x00},
      {"only the earlier record voted", {1, 2}, {4}, 0x01},
  };
  for (const auto& c : cases) {
    BbsTree tree;
    // The middle Zed voted on question 3 alone, so it never settles the mandatory question 1. In
    // the first case the last record has that vote and Zed's flags stay 0x00; in the second only
    // the first record has it, and he gains 0x01.
    tree.door_users = {DoorUser("Zed", c.first_zed_votes), DoorUser("Amy", {1}),
                       DoorUser("Zed", {3}), DoorUser("Zed", c.last_zed_votes)};
    tree.questions = {Question("One", 1), Question("Two"), Question("Three"), Question("Four")};
    tree.AddBbsUser("Amy");
    tree.AddBbsUser("Zed");
    tree.Write();
    ASSERT_EQ(RunZtk(tree).exit_code, 0) << c.name;
    // Amy, then the Zed records from the last in the file to the first.
    const std::vector<UserVoteRecord> expected = {tree.door_users[1], tree.door_users[3],
                                                  tree.door_users[2], tree.door_users[0]};
    EXPECT_EQ(EncodeRecords(tree.ReadDoorUsers()), EncodeRecords(expected)) << c.name;
    EXPECT_EQ(tree.FlagsOf(tree.ReadBbsUsers().at(1))[0], c.zed_flags_a) << c.name;
  }
}

// A user is flagged unless a door record of exactly that name has voted on each live mandatory
// question. The flags are OR-ed into those the user has, so 0x05 with 0x0C gives 0x0D.
TEST(ZtkTasksTest, BbsUsersWhoOweAMandatoryVoteGainTheFlags) {
  for (const std::uint16_t version : {kRemoteAccess111, kRemoteAccess200}) {
    BbsTree tree(version);
    tree.config.SetMandatoryFlags(2, 0x0C);  // flags A1, C3, C4, D8
    // Any mandatory value but zero counts, as 1 and 7 show. Pizza is marked as removed and Jazz is
    // optional, which leaves questions 1 and 4: the "2 mandatory questions" of the log.
    tree.questions = {Question("Modems", 1), Question("Pizza", 0xFF, 1), Question("Jazz"),
                      Question("Games", 7)};
    tree.door_users = {DoorUser("Voted All", {1, 4}), DoorUser("Missed One", {1, 2, 3}),
                       DoorUser("Carol King", {1, 4})};
    // Already Flagged owes both votes but has all the flags, so nothing changes and he is not
    // counted; that is how the log comes to 3 users. CAROL KING gains flags beside Carol King
    // because this lookup minds upper and lower case, unlike the checksum of Task 1.
    const struct {
      const char* name;
      std::array<std::uint8_t, 4> before, after;
    } users[] = {
        {"Never Used", {0x00, 0x00, 0x05, 0x00}, {0x01, 0x00, 0x0D, 0x80}},
        {"Voted All", {0x00, 0x10, 0x00, 0x00}, {0x00, 0x10, 0x00, 0x00}},
        {"Already Flagged", {0x03, 0x00, 0x0C, 0x80}, {0x03, 0x00, 0x0C, 0x80}},
        {"Missed One", {0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x0C, 0x80}},
        {"CAROL KING", {0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x0C, 0x80}},
        {"Carol King", {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& user : users) tree.AddBbsUser(user.name, user.before);
    tree.Write();
    ASSERT_EQ(RunZtk(tree).exit_code, 0) << VersionName(version);

    const auto records = tree.ReadBbsUsers();
    ASSERT_EQ(records.size(), std::size(users));
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::vector<std::uint8_t> expected = tree.BbsUserBytes(i);
      // The four flag bytes are at offset 118 in the record of 156 bytes and at 434 in the larger
      // one. A change to the record layout has to be followed here and in the streaming test.
      const std::size_t flags = tree.BbsRecordSize() == 156 ? 118 : 434;
      std::copy(users[i].after.begin(), users[i].after.end(), expected.begin() + flags);
      // Whole records are compared, so a stray write outside the flag bytes fails as well.
      EXPECT_EQ(records[i], expected) << VersionName(version) << ", " << users[i].name;
    }
    const std::vector<std::string> log = tree.LogLines();
    // The header, two lines of Task 1, three of Task 2 and the bare titles of Tasks 3 and 4.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[3], kTask2Title);
    EXPECT_EQ(log[4], "        -----Setting flags for 2 mandatory questions.");
    EXPECT_EQ(log[5], "        -----Flags set for 3 users.");
  }
}

TEST(ZtkTasksTest, WithoutALiveMandatoryQuestionUsersBbsIsLeftAlone) {
  const struct {
    const char* name;
    std::vector<QuestionRecord> questions;
  } cases[] = {
      {"no questions at all", {}},
      {"only a removed mandatory question", {Question("Old", 1, 1), Question("Old", 1, 2)}},
  };
  for (const auto& c : cases) {
    BbsTree tree;
    // Alice has no vote and Bob no door record, so both would gain flags if a removed question
    // still counted as mandatory.
    tree.questions = c.questions;
    tree.door_users = {DoorUser("Alice")};
    tree.AddBbsUser("Alice");
    tree.AddBbsUser("Bob");
    tree.Write();
    const std::vector<std::uint8_t> users_before = testing::ReadBytes(tree.UsersPath());
    ASSERT_EQ(RunZtk(tree).exit_code, 0) << c.name;
    EXPECT_EQ(testing::ReadBytes(tree.UsersPath()), users_before) << c.name;
    EXPECT_EQ(tree.LogLines().at(4), "        -----No mandatory questions.") << c.name;
    // In both cases no live question is left, and the pack must leave a file of zero bytes, not a
    // missing one.
    EXPECT_EQ(testing::ReadBytes(tree.QuestionPath()).size(), 0u) << c.name;
  }
}

TEST(ZtkTasksTest, AnEmptyUsersBbsIsPassedOver) {
  BbsTree tree;
  tree.questions = {Question("Modems", 1)};
  tree.door_users = {DoorUser("Alice")};
  tree.Write();  // no BBS user records at all, and none in the index
  ASSERT_EQ(RunZtk(tree).exit_code, 0);
  // Index 6, where other tests look at 5, because the empty index adds a line of its own to Task
  // 1.
  EXPECT_EQ(tree.LogLines().at(6), "        -----Flags set for 0 users.");
  EXPECT_EQ(testing::ReadBytes(tree.UsersPath()).size(), 0u);
  EXPECT_EQ(NamesOf(tree.ReadDoorUsers()), std::vector<std::string>{"Alice"});
}

// Questions 2 and 4 go, so positions 1, 3 and 5 become 1, 2 and 3. Alice's 0x11, 0x13 and 0x15
// move there with their values unchanged; Bob's vote on question 2 goes with the question, and his
// 0x15 moves from position 5 to 3.
TEST(ZtkTasksTest, VotesFollowTheirQuestionsWhenTheQuestionFileIsPacked) {
  BbsTree tree;
  tree.questions = {Question("One"), Question("Two", 0, 1), Question("Three"),
                    Question("Four", 0, 2), Question("Five")};
  tree.door_users = {DoorUser("Alice", {1, 2, 3, 4, 5, 20}), DoorUser("Bob", {2, 5})};
  tree.AddBbsUser("Alice");
  tree.AddBbsUser("Bob");
  tree.Write();
  ASSERT_EQ(RunZtk(tree).exit_code, 0);

  const std::vector<QuestionRecord> expected_questions = {tree.questions[0], tree.questions[2],
                                                          tree.questions[4]};
  EXPECT_EQ(EncodeRecords(tree.ReadQuestions()), EncodeRecords(expected_questions));
  const std::vector<UserVoteRecord> users = tree.ReadDoorUsers();
  ASSERT_EQ(users.size(), 2u);
  // The door's own vote values (0x10 + old position) land on the new positions; the vote at
  // position 20, where no question was, is dropped.
  const struct {
    std::size_t user;
    std::vector<std::uint8_t> votes;
  } cases[] = {{0, {0x11, 0x13, 0x15}}, {1, {0x00, 0x00, 0x15}}};
  for (const auto& c : cases) {
    // All 30 positions are looked at, so a vote that was copied but not cleared at its old place,
    // such as 5, is found too.
    for (int q = 1; q <= 30; ++q) {
      const std::size_t i = static_cast<std::size_t>(q - 1);
      const std::uint8_t expected = i < c.votes.size() ? c.votes[i] : 0;
      EXPECT_EQ(users[c.user].Vote(q), expected) << users[c.user].UserName() << ", " << q;
    }
  }
}

TEST(ZtkTasksTest, PackingKeepsEveryByteOfTheLiveRecordsAndCutsPartialTails) {
  BbsTree tree;
  tree.door_users = {DoorUser("Mallory", {1}), DoorUser("Alice", {2}), DoorUser("Trent")};
  tree.questions = {Question("One"), Question("Two")};
  for (const char* name : {"Alice", "Mallory", "Trent"}) tree.AddBbsUser(name);
  tree.Write();
  for (const std::string& path : {tree.UserVotePath(), tree.QuestionPath()}) {
    std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
    bytes.insert(bytes.end(), 20, 0x5A);  // a record the door was half-way through
    testing::WriteBytes(path, bytes);
  }
  ASSERT_EQ(RunZtk(tree).exit_code, 0);
  // No record was marked: the same records, users in name order, without the partial tails.
  const std::vector<UserVoteRecord> sorted = {tree.door_users[1], tree.door_users[0],
                                              tree.door_users[2]};
  // The raw file is compared, not the records read from it, so that leftover bytes at its end
  // cannot go unnoticed.
  EXPECT_EQ(testing::ReadBytes(tree.UserVotePath()), EncodeRecords(sorted));
  EXPECT_EQ(testing::ReadBytes(tree.QuestionPath()), EncodeRecords(tree.questions));
}

// The largest tables that still fit; one user or one question more ends the run with code 201.
TEST(ZtkTasksTest, TheTablesHoldAThousandUsersAndThirtyQuestions) {
  BbsTree tree;
  for (int i = 1; i <= 1000; ++i) {
    // The names run from "User 9999" down to "User 9000", so the sort has to turn the whole table
    // round. Four digits throughout keep the order by text equal to the order by number.
    const std::string name = "User " + std::to_string(10000 - i);
    tree.door_users.push_back(DoorUser(name, {30}));
    tree.AddBbsUser(name);
  }
  for (int q = 1; q <= 30; ++q)
    tree.questions.push_back(Question("Q" + std::to_string(q), q == 30));
  tree.Write();
  ASSERT_EQ(RunZtk(tree).exit_code, 0);
  const std::vector<UserVoteRecord> users = tree.ReadDoorUsers();
  ASSERT_EQ(users.size(), 1000u);
  EXPECT_EQ(users.front().UserName(), "User 9000");
  EXPECT_EQ(users.back().UserName(), "User 9999");
  EXPECT_EQ(tree.ReadQuestions().size(), 30u);
  EXPECT_EQ(tree.LogLines().at(5), "        -----Flags set for 0 users.");
}

TEST(ZtkTasksTest, UsersBbsIsStreamedWholeAndKeepsItsPartialTail) {
  for (const std::uint16_t version : {kRemoteAccess111, kRemoteAccess200}) {
    BbsTree tree(version);
    tree.questions = {Question("Modems", 1)};
    // More users than one read block of either record size; every third one voted.
    constexpr int kUsers = 1700;
    for (int i = 0; i < kUsers; ++i) {
      const std::string name = "User " + std::to_string(i);
      tree.AddBbsUser(name);
      // The voters are 0, 3, ... 1698, which is 567 users: well within the door's limit of 1000,
      // while USERS.BBS itself may hold more. The other 1133 gain flags, the number in the log
      // line.
      if (i % 3 == 0) tree.door_users.push_back(DoorUser(name, {1}));
    }
    tree.Write();
    const std::vector<std::uint8_t> tail = {1, 2, 3, 4, 5, 6, 7};
    std::vector<std::uint8_t> bytes = testing::ReadBytes(tree.UsersPath());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    testing::WriteBytes(tree.UsersPath(), bytes);

    ASSERT_EQ(RunZtk(tree).exit_code, 0) << VersionName(version);
    const std::vector<std::uint8_t> after = testing::ReadBytes(tree.UsersPath());
    // Checked first, because the tail is looked up from the end of the file.
    ASSERT_EQ(after.size(), bytes.size()) << VersionName(version);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), after.end() - 7)) << VersionName(version);
    const auto records = tree.ReadBbsUsers();
    for (int i = 0; i < kUsers; ++i) {
      std::vector<std::uint8_t> expected = tree.BbsUserBytes(static_cast<std::size_t>(i));
      if (i % 3 != 0) {
        const std::size_t flags = tree.BbsRecordSize() == 156 ? 118 : 434;
        expected[flags] = 0x01;
        expected[flags + 3] = 0x80;
      }
      // ASSERT stops at the first wrong record; one misplaced block could otherwise report
      // hundreds of them.
      ASSERT_EQ(records[static_cast<std::size_t>(i)], expected)
          << VersionName(version) << ", user " << i;
    }
    EXPECT_EQ(tree.LogLines().at(5), "        -----Flags set for 1133 users.")
        << VersionName(version);
  }
}

// This test has no BbsTree: the demo program builds the directory, and its configuration is used
// as it stands, with drive C mapped to that directory.
TEST(ZtkTasksTest, TheDemoBoardComesOutAsTheDemoDescribesIt) {
  testing::TempDir dir;
  const std::string root = dir.File("bbs");
  ASSERT_EQ(testing::RunProcess({testing::MakeDemoBbsPath(), root}).exit_code, 0);
  const auto result =
      testing::RunProcess({testing::ZtkPath(), root + "/KVOT.CFG"}, {"KVOT_DRIVES=C=" + root});
  ASSERT_EQ(result.exit_code, 0) << result.standard_output;
  const std::vector<std::string> log =
      testing::SplitLines(testing::ReadText(root + "/logs/ZTK.LOG"));
  // Only the first five lines are compared in full. What Task 3 logs for the demo is left open,
  // and the last line shows that the run reached Task 4.
  EXPECT_EQ(
      testing::LinesAfterHeader(log, 5),
      (std::vector<std::string>{kTask1Title, "        ----- 2 Users were deleted.", kTask2Title,
                                "        -----Setting flags for 1 mandatory questions.",
                                "        -----Flags set for 2 users."}));
  EXPECT_EQ(log.back(), kTask4Title);
  const auto bytes = testing::ReadBytes(root + "/kvot/KVOT1.DAT");
  EXPECT_EQ(bytes.size(), 3 * UserVoteRecord::kSize);  // Eve and frank are gone
  // The question the door had withdrawn is packed out.
  const auto questions = testing::ReadBytes(root + "/kvot/KVOT2.DAT");
  // With an empty file the loop below would check nothing and pass.
  ASSERT_GE(questions.size(), QuestionRecord::kSize);
  for (std::size_t start = 0; start < questions.size(); start += QuestionRecord::kSize) {
    EXPECT_EQ(questions[start], 0) << "record at byte " << start;  // Deleted
  }
}

}  // namespace
}  // namespace kvot
