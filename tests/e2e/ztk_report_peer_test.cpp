// The report that ztk posts for an expired question into a JAM area, read back by the
// independent JAM reader fidonet-jam, line for line.
#include <gtest/gtest.h>

#include <filesystem>

#include "bbs_tree.h"
#include "fidonet_jam_peer.h"
#include "maintenance/question_report.h"
#include "msgbase/string_message_base.h"
#include "platform/calendar.h"
#include "platform/cp437.h"

namespace kvot {
namespace {

TEST(ZtkReportPeerTest, FidonetJamReadsTheReportZtkPosted) {
  testing::FidonetJam peer;
  std::string why;
  if (!testing::FindFidonetJam(&peer, &why)) GTEST_SKIP() << "fidonet-jam peer: " << why;

  testing::BbsTree tree;
  tree.door_users = {testing::DoorUser("Alice Walker", {1})};
  tree.AddBbsUser("Alice Walker");
  QuestionRecord question = testing::Question("Modems");
  question.SetStartDate(question.StartDate() - 40);
  question.SetAnswerCount(3);
  question.SetAnswer(3, std::string("Ma\x84") + "bye");  // CP437 a-umlaut
  question.SetVoteCount(3, 5);
  tree.questions = {question};
  tree.config.SetDaysToRun(30);
  tree.config.SetOldQuestionFormat(2);
  tree.config.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
  std::filesystem::create_directory(tree.root() + "/msgbase");
  tree.config.Set(ConfigRecord::kJamPath, tree.root() + "/msgbase/oldquest");
  tree.Write();

  const testing::ProcessResult run = testing::RunProcess({KVOT_ZTK_PATH, tree.ConfigPath()});
  ASSERT_EQ(run.exit_code, 0) << run.standard_output;
  EXPECT_TRUE(tree.ReadQuestions().empty());  // moved out after its report was posted

  const testing::ProcessResult read =
      testing::ReadJamAreaWithFidonetJam(peer, tree.root() + "/msgbase/oldquest", 1, tree.root());
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;
  const std::vector<std::string> lines = testing::SplitLines(read.standard_output);
  ASSERT_EQ(lines.size(), 2u) << read.standard_output;
  EXPECT_EQ(lines[0], "{\"active\":1,\"base\":1}");

  // The report as ztk builds it, each CR a line feed for fidonet-jam, CP437 shown as Unicode.
  msg::testing::StringMessageBase report(msg::testing::CursorStyle::kJam);
  WriteQuestionReport(report, question);
  std::string text;
  for (char c : report.built()) {
    if (c == '\r') {
      text += '\n';
    } else {
      AppendUtf8(Cp437ToUnicode(static_cast<std::uint8_t>(c)), &text);
    }
  }
  const std::string prefix =
      "{\"number\":1,\"from\":\"The Votaris\",\"to\":\"John Sysop\","
      "\"subj\":\"Old Questions\",\"time\":";
  ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
  const std::string ending = ",\"text\":" + testing::JsonString(text) + "}";
  ASSERT_GE(lines[1].size(), ending.size());
  EXPECT_EQ(lines[1].substr(lines[1].size() - ending.size()), ending);
}

}  // namespace
}  // namespace kvot
