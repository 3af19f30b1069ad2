// The message base's files as ztk finds them, from the real binary: a symbolic link planted at
// the name of any file of a Hudson base or a JAM area is neither followed nor replaced, a JAM
// area whose .jhr lost its base header beside its messages is refused without a byte cut, and a
// JAM Area Path that names a directory is refused in kvotcfg's words: each fails the posting
// and its dry run with 7 and a line that names what is wrong, and leaves the base as it was.  A
// linked directory is the sysop's and is followed.  A Fido save's leftover temporary goes with
// the next run, posting or not; and a Hudson base whose counters another program left behind
// gets the report once, with its counters right.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "kvotcfg_session.h"
#include "maintenance/run_context.h"
#include "msgbase/hudson_base.h"
#include "msgbase/message_walk.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "test_support.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;
using testing::BbsTree;
using testing::DoorUser;
using testing::ProcessResult;

constexpr int kFormatHudson = 1;
constexpr int kFormatJam = 2;
constexpr int kFormatFido = 3;

// A tree named through drive C:, whose reports go to C:\MSG (the JAM area C:\MSG\OLDQ, board 7
// of the Hudson base there, or the Fido directory itself).
class ZtkMessageBaseFilesTest : public ::testing::Test {
 protected:
  void MakeTree(std::uint8_t format) {
    tree_ = std::make_unique<BbsTree>();
    tree_->UseDosDrivePaths();
    tree_->door_users = {DoorUser("Alice Walker")};
    tree_->AddBbsUser("Alice Walker");
    tree_->config.SetOldQuestionFormat(format);
    tree_->config.SetDaysToRun(30);
    tree_->config.SetHudsonBoard(7);
    tree_->config.Set(ConfigRecord::kHudsonPath, "C:\\MSG\\");
    tree_->config.Set(ConfigRecord::kJamPath, "C:\\MSG\\OLDQ");
    tree_->config.Set(ConfigRecord::kFidoPath, "C:\\MSG\\");
    fs::create_directory(Host("msg"));
    fs::create_directory(Host("home"));
  }
  // KVOT2.DAT holds the questions `expired` (past their days to run) and a live one, Pizza.
  void PutQuestions(const std::vector<std::string>& expired) {
    const LocalDateTime now = SystemClock().Now();
    tree_->questions.clear();
    for (const std::string& subject : expired) {
      QuestionRecord question = testing::Question(subject);
      question.SetStartDate(DaysSince1600({now.year, now.month, now.day}) - 100);
      tree_->questions.push_back(question);
    }
    tree_->questions.push_back(testing::Question("Pizza"));
    tree_->Write();
  }

  std::string Host(const std::string& name) const { return tree_->root() + "/" + name; }
  // "C:\MSG\NAME (mapped to <root>/msg/NAME)"
  std::string Named(const std::string& name) const {
    return "C:\\MSG\\" + name + " (mapped to " + Host("msg/" + name) + ")";
  }

  ProcessResult Run(bool dry_run = false) {
    std::vector<std::string> argv = {testing::ZtkPath()};
    if (dry_run) argv.push_back("--dry-run");
    argv.push_back(tree_->ConfigPath());
    return testing::RunProcess(argv, {"KVOT_DRIVES=C=" + tree_->root()});
  }
  // Posts the reports of `subjects` in a run of their own.
  void PostFirst(const std::vector<std::string>& subjects) {
    PutQuestions(subjects);
    const ProcessResult first = Run();
    ASSERT_EQ(first.exit_code, 0) << testing::ReadText(tree_->LogPath());
  }

  // That a run and its dry run fail the posting with 7 and `reason` after the base's
  // description, and change nothing of the files below `watched`; the question Modems stays.
  void ExpectRefused(const std::string& base, const std::string& reason,
                     const std::vector<std::string>& watched) {
    const std::string line = "        ----- cannot post to the " + base + ": " + reason;
    const auto snapshot = [&] {
      std::vector<testing::FileSnapshot> files;
      for (const std::string& root : watched) files.push_back(testing::SnapshotFiles(root));
      return files;
    };
    const auto before = snapshot();
    const ProcessResult dry = Run(/*dry_run=*/true);
    EXPECT_EQ(dry.exit_code, 7) << dry.standard_output;
    // The dry run wraps its lines at 80 columns, as WrapToColumns does.
    const std::vector<std::string> told = testing::SplitLines(dry.standard_output);
    const std::vector<std::string> wrapped = WrapToColumns(line, kToldColumns);
    EXPECT_NE(std::search(told.begin(), told.end(), wrapped.begin(), wrapped.end()), told.end())
        << line << "\n"
        << dry.standard_output;
    EXPECT_EQ(snapshot(), before) << "the dry run";

    const ProcessResult run = Run();
    EXPECT_EQ(run.exit_code, 7) << testing::ReadText(tree_->LogPath());
    const std::vector<std::string> log = tree_->LogLines();
    const auto found = std::find(log.begin(), log.end(), line);
    ASSERT_NE(found, log.end()) << line << "\n" << testing::ReadText(tree_->LogPath());
    EXPECT_EQ(*(found - 1), "        ----- Error writing to message base ");
    EXPECT_EQ(snapshot(), before) << "the run";
    ASSERT_EQ(tree_->ReadQuestions().size(), 2u);
    EXPECT_EQ(tree_->ReadQuestions()[0].Subject(), "Modems");
  }

  std::unique_ptr<BbsTree> tree_;
};

TEST_F(ZtkMessageBaseFilesTest, ALinkAtAnyFileOfTheBaseIsNeitherFollowedNorReplaced) {
  const struct {
    std::uint8_t format;
    const char* base;  // the base in the line, before its mapping
    std::vector<std::string> names;
  } formats[] = {
      {kFormatHudson,
       "Hudson Message Base",
       {"MSGTXT.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS"}},
      {kFormatJam, "JAM area", {"OLDQ.jhr", "OLDQ.jdt", "OLDQ.jdx", "OLDQ.jlr"}},
  };
  int cases = 0;
  for (const auto& f : formats) {
    for (const std::string& name : f.names) {
      for (const bool base_exists : {false, true}) {
        for (const bool dangling : {false, true}) {
          SCOPED_TRACE(name + (dangling ? ", dangling" : ", to a file outside the tree") +
                       (base_exists ? ", in a base with a report" : ", where no base is yet"));
          ++cases;
          MakeTree(f.format);
          if (base_exists) {
            ASSERT_NO_FATAL_FAILURE(PostFirst({"Earlier"}));
          }
          const std::string planted = Host("msg/" + name);
          const std::string target = Host(dangling ? "home/missing" : "home/" + name);
          if (base_exists && !dangling) {
            fs::rename(planted, target);  // the file kept elsewhere
          } else {
            fs::remove(planted);
            if (!dangling) testing::WriteBytes(target, {'s', 's', 'h', '-', 'r', 's', 'a'});
          }
          fs::create_symlink(target, planted);
          PutQuestions({"Modems"});

          const std::string base =
              f.format == kFormatHudson
                  ? std::string(f.base) + " C:\\MSG\\ (mapped to " + Host("msg/") + "), board 7"
                  : std::string(f.base) + " " + Named("OLDQ");
          ASSERT_NO_FATAL_FAILURE(
              ExpectRefused(base, Named(name) + " is a symbolic link, which is not followed",
                            {Host("msg"), Host("home")}));
          EXPECT_TRUE(fs::is_symlink(planted));
          EXPECT_EQ(fs::exists(fs::symlink_status(target)), !dangling);
        }
      }
    }
  }
  RecordProperty("cases", cases);
}

TEST_F(ZtkMessageBaseFilesTest, ALinkedDirectoryIsFollowed) {
  for (const std::uint8_t format : {kFormatHudson, kFormatJam, kFormatFido}) {
    SCOPED_TRACE(static_cast<int>(format));
    MakeTree(format);
    fs::remove(Host("msg"));
    fs::create_directory(Host("elsewhere"));
    fs::create_directory_symlink(Host("elsewhere"), Host("msg"));
    PutQuestions({"Modems"});
    const ProcessResult run = Run();
    EXPECT_EQ(run.exit_code, 0) << testing::ReadText(tree_->LogPath());
    EXPECT_EQ(tree_->ReadQuestions().size(), 1u) << "Modems was reported and moved";
    EXPECT_FALSE(fs::is_empty(Host("elsewhere")));
  }
}

TEST_F(ZtkMessageBaseFilesTest, AJamAreaWhoseJhrLostItsBaseHeaderIsRefusedAndNothingIsCut) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1000}}) {
    SCOPED_TRACE("the .jhr cut to " + std::to_string(size) + " bytes");
    MakeTree(kFormatJam);
    ASSERT_NO_FATAL_FAILURE(PostFirst({"Earlier", "Older"}));
    std::vector<std::uint8_t> jhr = testing::ReadBytes(Host("msg/OLDQ.jhr"));
    jhr.resize(size);
    testing::WriteBytes(Host("msg/OLDQ.jhr"), jhr);
    ASSERT_GT(fs::file_size(Host("msg/OLDQ.jdt")), 0u);
    ASSERT_EQ(fs::file_size(Host("msg/OLDQ.jdx")), 16u);
    PutQuestions({"Modems"});
    ASSERT_NO_FATAL_FAILURE(ExpectRefused("JAM area " + Named("OLDQ"),
                                          "the area is damaged: its .jhr holds " +
                                              std::to_string(size) +
                                              " bytes, less than a base header of 1024, though "
                                              "its .jdt and .jdx hold messages; nothing was "
                                              "changed",
                                          {Host("msg")}));
  }
}

TEST_F(ZtkMessageBaseFilesTest, AJamPathThatNamesADirectoryIsRefusedInKvotcfgsWords) {
  const std::string words = "names a directory, not the area's base name";
  for (const char* path : {"C:\\MSG\\", "C:\\MSG"}) {
    SCOPED_TRACE(path);
    MakeTree(kFormatJam);
    tree_->config.Set(ConfigRecord::kJamPath, path);
    PutQuestions({"Modems"});
    const std::string mapped = std::string(path) == "C:\\MSG\\" ? Host("msg/") : Host("msg");
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(
        "JAM area " + std::string(path) + " (mapped to " + mapped + ")", words, {Host("msg")}));
    EXPECT_TRUE(fs::is_empty(Host("msg"))) << "no hidden .jhr, .jdt, .jdx or .jlr";

    const ProcessResult check =
        testing::RunProcess({testing::KvotcfgPath(), "--check", tree_->ConfigPath()},
                            {"KVOT_DRIVES=C=" + tree_->root(), "TERM=dumb"});
    EXPECT_EQ(check.exit_code, 1);
    const std::vector<std::string> problems = testing::SplitLines(check.standard_output);
    EXPECT_NE(
        std::find(problems.begin(), problems.end(),
                  "JAM Area Path: " + std::string(path) + " (mapped to " + mapped + "): " + words),
        problems.end())
        << check.standard_output;
  }
}

TEST_F(ZtkMessageBaseFilesTest, AFidoSavesLeftoverTemporaryGoesWithTheNextRun) {
  for (const bool posting : {false, true}) {
    SCOPED_TRACE(posting ? "a night with a posting" : "a night without one");
    MakeTree(kFormatFido);
    ASSERT_NO_FATAL_FAILURE(PostFirst({"Earlier"}));
    const std::vector<std::uint8_t> earlier = testing::ReadBytes(Host("msg/2.msg"));
    // A save stopped between its link and its unlink (a second name of 2.msg), and one stopped
    // before its link (a whole message under no number).
    fs::create_hard_link(Host("msg/2.msg"), Host("msg/kvot1a2b.tmp"));
    testing::WriteBytes(Host("msg/kvot3c4d.tmp"), earlier);
    PutQuestions(posting ? std::vector<std::string>{"Modems"} : std::vector<std::string>{});

    const ProcessResult run = Run();
    EXPECT_EQ(run.exit_code, 0) << testing::ReadText(tree_->LogPath());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host("msg"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> left =
        posting ? std::vector<std::string>{"2.msg", "3.msg"} : std::vector<std::string>{"2.msg"};
    EXPECT_EQ(names, left);
    EXPECT_EQ(testing::ReadBytes(Host("msg/2.msg")), earlier);
    EXPECT_EQ(fs::hard_link_count(Host("msg/2.msg")), 1u);
  }
}

TEST_F(ZtkMessageBaseFilesTest, AHudsonBaseWhoseCountersAreBehindGetsTheReportOnce) {
  MakeTree(kFormatHudson);
  ASSERT_NO_FATAL_FAILURE(PostFirst({"Earlier"}));
  const std::vector<std::uint8_t> counted = testing::ReadBytes(Host("msg/MSGINFO.BBS"));
  // Another program saved two messages, and its counters did not reach the disk.
  ASSERT_NO_FATAL_FAILURE(PostFirst({"Other", "Another"}));
  testing::WriteBytes(Host("msg/MSGINFO.BBS"), counted);
  PutQuestions({"Modems"});
  const ProcessResult run = Run();
  EXPECT_EQ(run.exit_code, 0) << testing::ReadText(tree_->LogPath());
  EXPECT_EQ(tree_->ReadQuestions().size(), 1u);

  auto base = msg::HudsonMessageBase::Create(kvot::testing::RealEnv());
  base->SetBasePath(msg::HudsonBasePath(7, Host("msg/")));
  ASSERT_EQ(base->OpenBase(), 0);
  std::vector<std::string> subjects;
  std::vector<std::int32_t> numbers;
  msg::ForEachMessage(*base, 1, [&](msg::MessageBase& message) {
    EXPECT_EQ(message.LoadedDamage(), msg::MessageDamage::kNone);
    numbers.push_back(message.GetMsgNumber());
    message.LoadText();
    message.NextTextLine(msg::kMaxLineLength);
    const std::string line = message.NextTextLine(msg::kMaxLineLength);
    subjects.push_back(line.substr(line.find_first_not_of(' ')));
    return true;
  });
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3, 4}));
  ASSERT_EQ(subjects.size(), 4u);
  EXPECT_EQ(std::count_if(subjects.begin(), subjects.end(),
                          [](const std::string& s) { return s.starts_with("Subject : Modems"); }),
            1);
  EXPECT_TRUE(subjects.back().starts_with("Subject : Modems")) << subjects.back();
  EXPECT_EQ(base->GetHighMsgNumber(), 4);
  EXPECT_EQ(base->GetTotalMessages(), 4);
  EXPECT_EQ(base->CountMessages(), 4);
}

}  // namespace
}  // namespace kvot
