// A busy night on a multi-node BBS, for a few seconds: the door on three nodes votes, adds users
// and adds questions, the BBS rewrites user records, and ztk runs again and again among them,
// now and then killed or stopped with the break key.  Afterwards every write that the door and
// the BBS made under their locks is in the files, except what a purge or a move explains, no
// record is torn or doubled, and every moved question was reported exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "bbs_tree.h"
#include "door_node.h"
#include "e2e_support.h"
#include "msgbase/jam_base.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/coding.h"
#include "run_log.h"

namespace kvot {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kDoorNodes = 3;
constexpr int kNewUsersPerNode = 40;
constexpr std::size_t kCounterOffset = 600;  // a byte of each user record only the BBS writes
constexpr auto kBusyTime = std::chrono::seconds(5);

std::string UserName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "User %02d", i);
  return name;
}

struct Vote {
  std::string user;
  std::string subject;
  int answer;
};

// What the door and BBS nodes journaled.
struct Journals {
  std::vector<Vote> votes;
  std::set<std::string> added_users;
  std::set<std::string> added_questions;
  std::map<std::uint32_t, std::uint32_t> counters;  // BBS record -> last counter written
  int lock_timeouts = 0;
};

Journals ReadJournals(const std::vector<std::string>& paths) {
  Journals journals;
  for (const std::string& path : paths) {
    if (!testing::PathExists(path)) continue;
    for (const std::string& line : testing::SplitLines(testing::ReadText(path))) {
      const std::string rest = line.size() > 2 ? line.substr(2) : "";
      if (line[0] == 'V') {
        const std::size_t bar1 = rest.find('|');
        const std::size_t bar2 = rest.find('|', bar1 + 1);
        journals.votes.push_back({rest.substr(0, bar1), rest.substr(bar1 + 1, bar2 - bar1 - 1),
                                  std::stoi(rest.substr(bar2 + 1))});
      } else if (line[0] == 'U') {
        journals.added_users.insert(rest);
      } else if (line[0] == 'Q') {
        journals.added_questions.insert(rest);
      } else if (line[0] == 'T') {
        ++journals.lock_timeouts;
      } else if (line[0] == 'B') {
        std::istringstream in(rest);
        std::uint32_t record = 0;
        std::uint32_t counter = 0;
        in >> record >> counter;
        journals.counters[record] = std::max(journals.counters[record], counter);
      }
    }
  }
  return journals;
}

// The vote counts of every report in the JAM area, by the subject of its question (of one
// word), in the order of the reports.
std::map<std::string, std::vector<std::vector<int>>> ReportedCounts(const std::string& area) {
  std::map<std::string, std::vector<std::vector<int>>> reports;
  auto base = msg::JamMessageBase::Create(kvot::testing::RealEnv());
  base->SetBasePath(area);
  if (!base->BaseExists() || base->OpenBase() != 0) return reports;
  for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
    base->LoadHeader();
    base->LoadText();
    base->NextTextLine(msg::kMaxLineLength);
    std::istringstream line(base->NextTextLine(msg::kMaxLineLength));
    std::string subject;
    line >> subject >> subject >> subject;  // "Subject", ":", the subject
    // Lines 3 to 7, then a row per answer: ten blanks, a bar, the count centred in 9, ...
    for (int skip = 0; skip < 5; ++skip) base->NextTextLine(msg::kMaxLineLength);
    std::vector<int> counts;
    for (std::string row = base->NextTextLine(msg::kMaxLineLength);
         row.size() > 20 && static_cast<std::uint8_t>(row[10]) == 0xB3;
         row = base->NextTextLine(msg::kMaxLineLength)) {
      counts.push_back(std::stoi(row.substr(11, 9)));
    }
    reports[subject].push_back(counts);
  }
  base->CloseBase();
  return reports;
}

const std::string kTask3Title = "        Maintenance Task 3.     Moving Expired Questions.";

TEST(ZtkStressTest, EveryWriteOfTheOtherNodesSurvivesABusyNightOfRuns) {
  testing::BbsTree tree;
  const LocalDateTime now = SystemClock().Now();
  const std::int32_t today = DaysSince1600({now.year, now.month, now.day});
  const std::int32_t long_ago = today - 100;

  // Door users 1 .. 30 are on the BBS, five ghosts are not; each voted on some questions.
  std::map<std::string, std::set<std::string>> initial_votes;
  const std::vector<std::string> subjects = {"Live1", "Old1", "Live2", "Live3", "Old2", "Live4"};
  for (int i = 1; i <= 30; ++i) {
    std::vector<int> positions;
    for (int q = 1; q <= 6; ++q) {
      if ((i + q) % 3 == 0) positions.push_back(q);
    }
    UserVoteRecord user = testing::DoorUser(UserName(i));
    for (int q : positions) {
      user.SetVote(q, static_cast<std::uint8_t>(0x20 + q));
      initial_votes[UserName(i)].insert(subjects[static_cast<std::size_t>(q - 1)]);
    }
    tree.door_users.push_back(user);
    tree.AddBbsUser(UserName(i));
  }
  for (int g = 1; g <= 5; ++g)
    tree.door_users.push_back(testing::DoorUser("Ghost " + std::to_string(g)));
  for (int n = 1; n <= kDoorNodes; ++n) {
    for (int k = 1; k <= kNewUsersPerNode; ++k) {
      tree.AddBbsUser("New " + std::to_string(n) + "-" + std::to_string(k));
    }
  }
  for (const std::string& subject : subjects) {
    QuestionRecord question = testing::Question(subject, subject == "Live1" ? 1 : 0);
    question.SetQuestionText("What about " + subject + "?");
    if (subject.starts_with("Old")) question.SetStartDate(long_ago);
    tree.questions.push_back(question);
  }
  tree.config.SetDaysToRun(30);
  tree.config.SetOldQuestionFormat(2);
  const std::string area = tree.root() + "/oldquest";
  tree.config.Set(ConfigRecord::kJamPath, area);
  tree.Write();
  const std::vector<std::vector<std::uint8_t>> bbs_before = tree.ReadBbsUsers();

  // The other nodes.
  const auto until = steady_clock::now() + kBusyTime;
  std::vector<pid_t> nodes;
  std::vector<std::string> journals;
  std::vector<std::unique_ptr<testing::DoorNodeOptions>> doors;
  for (int n = 1; n <= kDoorNodes; ++n) {
    journals.push_back(tree.root() + "/door" + std::to_string(n) + ".log");
    doors.push_back(std::make_unique<testing::DoorNodeOptions>(
        testing::DoorNodeOptions{.data_dir = tree.root() + "/kvot",
                                 .journal = journals.back(),
                                 .node = n,
                                 .seed = static_cast<unsigned>(n * 7919),
                                 .until = until,
                                 .new_users = kNewUsersPerNode,
                                 .today = today,
                                 .long_ago = long_ago}));
    const testing::DoorNodeOptions* options = doors.back().get();
    nodes.push_back(testing::StartChild([options] { testing::RunDoorNode(*options); }));
  }
  journals.push_back(tree.root() + "/bbs.log");
  const testing::BbsNodeOptions bbs{.users_path = tree.UsersPath(),
                                    .record_size = Ra200UserRecord::kSize,
                                    .counter_offset = kCounterOffset,
                                    .journal = journals.back(),
                                    .seed = 17,
                                    .until = until};
  nodes.push_back(testing::StartChild([&bbs] { testing::RunBbsNode(bbs); }));

  // ztk, again and again.  Some runs are killed at a random moment, some while they post or
  // pack, some get the break key.
  std::mt19937 random(42);
  int runs = 0;
  int stopped = 0;
  int killed = 0;
  while (steady_clock::now() < until) {
    const std::size_t titles_before = testing::CountLines(tree.LogPath(), kTask3Title);
    testing::ChildProcess ztk({testing::ZtkPath(), tree.ConfigPath()});
    const unsigned fate = random() % 5;
    if (fate == 2) {
      // In Task 3 or 4: after a posting, or in the pack step.
      const auto give_up = steady_clock::now() + std::chrono::seconds(10);
      while (testing::CountLines(tree.LogPath(), kTask3Title) == titles_before &&
             steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
    } else if (fate > 2) {
      std::this_thread::sleep_for(milliseconds(random() % 40));
    }
    if (fate >= 2) {
      ztk.Signal(fate == 4 ? SIGINT : SIGKILL);
      ++stopped;
    }
    const testing::ProcessResult result = ztk.Wait();
    ++runs;
    if (result.exit_code == 128 + SIGKILL) ++killed;
    if (fate < 2) {
      EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 3) << result.exit_code;
    }
  }
  for (pid_t node : nodes) EXPECT_EQ(testing::WaitChild(node), 0);
  const testing::ProcessResult last = testing::RunProcess({testing::ZtkPath(), tree.ConfigPath()});
  ASSERT_EQ(last.exit_code, 0) << testing::ReadText(tree.LogPath());
  RecordProperty("ztk_runs", runs);
  RecordProperty("ztk_runs_stopped", stopped);
  RecordProperty("ztk_runs_killed", killed);

  const Journals written = ReadJournals(journals);
  ASSERT_FALSE(written.votes.empty());
  // ztk never kept a node waiting for a lock past the door's patience.
  EXPECT_EQ(written.lock_timeouts, 0);

  // The questions: nothing torn or doubled, every expired one moved, every live one kept with
  // every vote the door gave it.
  ASSERT_EQ(testing::ReadBytes(tree.QuestionPath()).size() % QuestionRecord::kSize, 0u);
  const std::vector<QuestionRecord> questions = tree.ReadQuestions();
  std::set<std::string> expected_live;
  std::set<std::string> expected_moved;
  for (const std::string& subject : subjects) {
    (subject.starts_with("Old") ? expected_moved : expected_live).insert(subject);
  }
  std::map<std::string, std::array<int, 4>> initial_counts;
  for (const QuestionRecord& question : tree.questions) {
    initial_counts[question.Subject()] = {0, question.VoteCount(1), question.VoteCount(2), 0};
  }
  std::set<std::string> live;
  std::map<int, std::string> subject_at;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const std::string subject = questions[i].Subject();
    EXPECT_TRUE(live.insert(subject).second) << "question twice: " << subject;
    subject_at[static_cast<int>(i + 1)] = subject;
  }
  for (const std::string& subject : written.added_questions) {
    const QuestionRecord* added = nullptr;
    for (const QuestionRecord& question : questions) {
      if (question.Subject() == subject) added = &question;
    }
    // A question the door added long ago is moved by the last run at the latest.
    if (added == nullptr) {
      expected_moved.insert(subject);
    } else {
      EXPECT_EQ(added->StartDate(), today) << subject;
      expected_live.insert(subject);
    }
  }
  EXPECT_EQ(live, expected_live);
  for (const QuestionRecord& question : questions) {
    const std::string subject = question.Subject();
    std::array<int, 4> counts =
        initial_counts.count(subject) ? initial_counts[subject] : std::array<int, 4>{};
    for (const Vote& vote : written.votes) {
      if (vote.subject == subject) ++counts[static_cast<std::size_t>(vote.answer)];
    }
    for (int k = 1; k <= question.AnswerCount(); ++k) {
      EXPECT_EQ(question.VoteCount(k), counts[static_cast<std::size_t>(k)])
          << subject << ", answer " << k;
    }
  }

  // Every moved question was reported, no live one was, and the last report of each shows the
  // votes it left with.  A question that gained votes after its report stayed and was reported
  // again, never twice with the same votes.
  const std::map<std::string, std::vector<std::vector<int>>> reported = ReportedCounts(area);
  std::set<std::string> reported_subjects;
  for (const auto& [subject, reports] : reported) {
    reported_subjects.insert(subject);
    std::vector<int> left_with =
        initial_counts.count(subject)
            ? std::vector<int>{initial_counts[subject][1], initial_counts[subject][2]}
            : std::vector<int>{0, 0, 0};
    for (const Vote& vote : written.votes) {
      if (vote.subject == subject) ++left_with[static_cast<std::size_t>(vote.answer - 1)];
    }
    EXPECT_EQ(reports.back(), left_with) << subject;
    EXPECT_EQ(std::set<std::vector<int>>(reports.begin(), reports.end()).size(), reports.size())
        << subject << " reported twice with the same votes";
  }
  EXPECT_EQ(reported_subjects, expected_moved);

  // The users: ghosts purged, nobody else lost or doubled, every vote on a live question kept,
  // at the position of that question.
  ASSERT_EQ(testing::ReadBytes(tree.UserVotePath()).size() % UserVoteRecord::kSize, 0u);
  const std::vector<UserVoteRecord> users = tree.ReadDoorUsers();
  std::set<std::string> names;
  for (const UserVoteRecord& user : users) {
    EXPECT_TRUE(names.insert(user.UserName()).second) << "user twice: " << user.UserName();
  }
  std::set<std::string> expected_names = written.added_users;
  for (int i = 1; i <= 30; ++i) expected_names.insert(UserName(i));
  EXPECT_EQ(names, expected_names);
  std::map<std::string, std::set<std::string>> expected_votes;
  for (const auto& [user, voted] : initial_votes) {
    for (const std::string& subject : voted) {
      if (live.count(subject)) expected_votes[user].insert(subject);
    }
  }
  for (const Vote& vote : written.votes) {
    if (live.count(vote.subject)) expected_votes[vote.user].insert(vote.subject);
  }
  for (const UserVoteRecord& user : users) {
    std::set<std::string> voted;
    for (int q = 1; q <= 30; ++q) {
      if (user.Vote(q) == 0) continue;
      ASSERT_TRUE(subject_at.count(q)) << user.UserName() << " voted past the questions";
      voted.insert(subject_at[q]);
    }
    EXPECT_EQ(voted, expected_votes[user.UserName()]) << user.UserName();
  }

  // The BBS's records: each with the BBS's last write and the flags it had, or more.
  const std::vector<std::vector<std::uint8_t>> bbs_after = tree.ReadBbsUsers();
  ASSERT_EQ(bbs_after.size(), bbs_before.size());
  for (std::size_t r = 0; r < bbs_after.size(); ++r) {
    const auto counter = written.counters.find(static_cast<std::uint32_t>(r));
    const std::uint32_t expected = counter != written.counters.end()
                                       ? counter->second
                                       : DecodeFixed32(&bbs_before[r][kCounterOffset]);
    EXPECT_EQ(DecodeFixed32(&bbs_after[r][kCounterOffset]), expected) << "record " << r;
    EXPECT_TRUE(std::equal(bbs_after[r].begin(), bbs_after[r].begin() + 36, bbs_before[r].begin()))
        << "record " << r;
    const auto before = tree.FlagsOf(bbs_before[r]);
    const auto after = tree.FlagsOf(bbs_after[r]);
    for (std::size_t set = 0; set < 4; ++set) {
      EXPECT_EQ(after[set] & before[set], before[set]) << "record " << r;
    }
  }
}

}  // namespace
}  // namespace kvot
