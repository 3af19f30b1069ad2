// Every way Tasks 1 and 2 end a run early, on the real ztk binary: the exit code, the log's
// lines, and that none of the door's or the BBS's files was written.  (A file held locked for
// the whole run is tried in-process, with the lock retry's waits counted instead of waited.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "platform/dos_error.h"
#include "run_log.h"

namespace kvot {
namespace {

using testing::BbsTree;
using testing::DoorUser;
using testing::Question;

// Each row of a table spoils one thing in a freshly written BBS tree, and a single parameterised
// test runs ztk on the result. The test writes the tree, lets the row's function damage it, takes
// a snapshot of three data files, runs the program, then checks exit code, log tail and files. The
// log is read from its end: the expected task line, the exit messages in order, then an empty last
// entry.
struct FailureCase {
  const char* name;
  std::function<void(BbsTree&)> arrange;  // after the tree is written
  int code;
  std::string last_task_line;              // the log's line before the exit lines
  std::vector<std::string> exit_messages;  // patterns of the exit lines' messages, the last
                                           // one that of the line naming the file and reason
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failure output
// instead of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// A file's bytes; nothing for a directory that stands in its place.
std::vector<std::uint8_t> Contents(const std::string& path) {
  // A missing path is no directory either, so after a case that deletes a file the path goes on to
  // ReadBytes.
  if (std::filesystem::is_directory(path)) return {};
  return testing::ReadBytes(path);
}

const std::string kTask1Title =
    "        Maintenance Task 1.     Deleting Users Not Found In Users.BBS.";
const std::string kTask2Title =
    "        Maintenance Task 2.     Setting Flags For Mandatory Voting.";
// Accepts any two groups of four upper-case hex digits, such as (01AB:0042), so the cases don't
// depend on the address.
const std::string kLocation = R"(\([0-9A-F]{4}:[0-9A-F]{4}\))";

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the test
// that called it.
void Delete(const std::string& path) {
  ASSERT_EQ(DeleteFile(kvot::testing::Disk(), path), dos::kOk) << path;
}

// The file has to go first, because a directory can't be made under a name still in use.
void ReplaceByDirectory(const std::string& path) {
  Delete(path);
  ASSERT_EQ(MakeDirectory(kvot::testing::Disk(), path), dos::kOk) << path;
}

std::vector<std::uint8_t> Records(std::size_t count, const QuestionRecord& record) {
  return EncodeRecords(std::vector<QuestionRecord>(count, record));
}

// The messages are regular expressions, hence the escaped dots; the leading .* stands for the
// tree's root, which differs between runs.
const FailureCase kCases[] = {
    {"UserIndexMissing",
     [](BbsTree& t) { Delete(t.UserIndexPath()); },
     4,
     kTask1Title,
     {R"(USERS\.BBS not found\.)",
      R"(cannot open .*/ra/USERSIDX\.BBS: No such file or directory)"}},
    {"UserIndexIsADirectory",
     [](BbsTree& t) { ReplaceByDirectory(t.UserIndexPath()); },
     4,
     kTask1Title,
     {R"(USERS\.BBS not found\.)", R"(cannot open .*/ra/USERSIDX\.BBS: Is a directory)"}},
    {"UserVoteFileMissing",
     [](BbsTree& t) { Delete(t.UserVotePath()); },
     5,
     kTask1Title,
     {R"(KVOT1\.DAT not found\.)", R"(cannot open .*/kvot/KVOT1\.DAT: No such file or directory)"}},
    {"UserVoteFileWithoutAWholeRecord",
     [](BbsTree& t) {
       // Five bytes are less than one 67-byte record, and the run is expected to end with code 5,
       // as if the file were missing.
       testing::WriteBytes(t.UserVotePath(), {0, 3, 'B', 'o', 'b'});
     },
     5,
     kTask1Title,
     {R"(KVOT1\.DAT not found\.)",
      R"(.*/kvot/KVOT1\.DAT holds 5 bytes, not one whole record of 67 bytes)"}},
    {"DataPathOnAnUnmappedDrive",
     [](BbsTree& t) {
       // The test maps only C:, so Q: can't be resolved although KVOT1.DAT itself is untouched.
       t.config.Set(ConfigRecord::kDataPath, "Q:\\KVOT\\");
       // The tree is already on disk, so the changed configuration must be written again for ztk
       // to see it.
       testing::WriteBytes(t.ConfigPath(), std::vector<std::uint8_t>(t.config.bytes().begin(),
                                                                     t.config.bytes().end()));
     },
     5,
     kTask1Title,
     {R"(KVOT1\.DAT not found\.)",
      R"(cannot open Q:\\KVOT\\KVOT1\.DAT: drive Q: is not mapped by KVOT_DRIVES \(C=.*\))"}},
    {"MoreThanAThousandDoorUsers",
     [](BbsTree& t) {
       // One record more than the 1000 there is room for.
       testing::WriteBytes(t.UserVotePath(),
                           EncodeRecords(std::vector<UserVoteRecord>(1001, DoorUser("Alice"))));
     },
     201,
     kTask1Title,
     {"Error : 201 " + kLocation, "FATAL ERROR : Range check",
      R"(.*/kvot/KVOT1\.DAT holds 1001 records; there is room for 1000)"}},
    {"UsersBbsMissing",
     [](BbsTree& t) { Delete(t.UsersPath()); },
     4,
     kTask2Title,
     {R"(USERS\.BBS not found\.)", R"(cannot open .*/ra/USERS\.BBS: No such file or directory)"}},
    {"UsersBbsIsADirectory",
     [](BbsTree& t) { ReplaceByDirectory(t.UsersPath()); },
     4,
     kTask2Title,
     {R"(USERS\.BBS not found\.)", R"(cannot open .*/ra/USERS\.BBS: Is a directory)"}},
    {"QuestionFileMissing",
     [](BbsTree& t) { Delete(t.QuestionPath()); },
     2,
     kTask2Title,
     {"Error : 2 " + kLocation, "DOS ERROR : File not found",
      R"(cannot open .*/kvot/KVOT2\.DAT: No such file or directory)"}},
    {"MoreThanThirtyQuestions",
     [](BbsTree& t) { testing::WriteBytes(t.QuestionPath(), Records(31, Question("More", 1))); },
     201,
     kTask2Title,
     {"Error : 201 " + kLocation, "FATAL ERROR : Range check",
      R"(.*/kvot/KVOT2\.DAT holds 31 records; there is room for 30)"}},
};

class ZtkTaskFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ZtkTaskFailureTest, EndsWithItsCodeAndLogLinesAndWritesNothing) {
  const FailureCase& c = GetParam();
  BbsTree tree;
  // Bob has no BBS record, so Task 1 has a user to delete; the cases ending in Task 2 expect even
  // that deletion to be unwritten.
  tree.door_users = {DoorUser("Bob"), DoorUser("Alice", {1})};
  tree.questions = {Question("Modems", 1)};
  tree.AddBbsUser("Alice");
  tree.AddBbsUser("Carol");
  tree.Write();
  c.arrange(tree);
  const auto contents = [&] {
    return std::vector<std::vector<std::uint8_t>>{
        Contents(tree.UserVotePath()), Contents(tree.QuestionPath()), Contents(tree.UsersPath())};
  };
  // Taken after the damage, so that the damage itself doesn't count as a change.
  const auto files = contents();

  const auto result = testing::RunProcess({testing::ZtkPath(), tree.ConfigPath()},
                                          {"KVOT_DRIVES=C=" + tree.root()});
  EXPECT_EQ(result.exit_code, c.code);
  EXPECT_EQ(result.standard_output, "");

  const std::vector<std::string> log = tree.LogLines();
  const std::size_t exit_lines = c.exit_messages.size();
  // Guards the unsigned subtractions below, which would wrap on a shorter log.
  ASSERT_GE(log.size(), exit_lines + 2);
  // With 2 exit messages and 10 entries, the task line is entry 6, the messages 7 and 8, and the
  // empty one 9.
  EXPECT_EQ(log[log.size() - exit_lines - 2], c.last_task_line);
  for (std::size_t i = 0; i < exit_lines; ++i) {
    const std::string& line = log[log.size() - exit_lines - 1 + i];
    EXPECT_TRUE(testing::IsExitLine(line, c.exit_messages[i])) << line;
  }
  EXPECT_EQ(log.back(), "");
  EXPECT_EQ(contents(), files);
}

// The case names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Tasks, ZtkTaskFailureTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvot
