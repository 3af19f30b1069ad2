#include "night_tree.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "capture_stdout.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/question_report.h"
#include "msgbase/message_base.h"
#include "platform/calendar.h"

namespace kvot::testing {

void PrintTo(const NightOutcome& outcome, std::ostream* out) {
  *out << outcome.users.size() << " user bytes, " << outcome.questions.size()
       << " question bytes, reports:";
  for (const std::string& report : outcome.reports) *out << " [" << report << "]";
  *out << (outcome.journal_left ? ", journal left" : "");
}

NightTree::NightTree(std::uint8_t format, bool earlier_messages)
    : format_(format), earlier_messages_(earlier_messages) {}

std::string NightTree::BasePath() const {
  const ConfigRecord& config = tree_.config;
  return msg::MessageBasePath(format_, config.HudsonBoard(), config.HudsonPath(), config.JamPath(),
                              config.FidoPath());
}

void NightTree::Write() {
  const std::string root = tree_.root();
  std::filesystem::remove_all(root + "/msgbase");
  std::filesystem::create_directories(root + "/msgbase/fido");
  std::filesystem::create_directories(root + "/msgbase/hudson");
  std::filesystem::remove(JournalPath());
  std::filesystem::remove(tree_.LogPath());
  tree_.door_users = {DoorUser("Zed Zimmer", {1, 2, 4}), DoorUser("Eve Departed", {1}),
                      DoorUser("Alice Walker", {3, 4})};
  const std::int32_t long_ago = DaysSince1600({1995, 1, 1});
  tree_.questions = {Question("Expired A"), Question("Modems", 1), Question("Expired B"),
                     Question("Pizza")};
  tree_.questions[0].SetStartDate(long_ago);
  tree_.questions[2].SetStartDate(long_ago);
  tree_.bbs_users.clear();
  tree_.index.clear();
  tree_.AddBbsUser("Alice Walker");
  tree_.AddBbsUser("Zed Zimmer");
  tree_.AddBbsUser("Carol King");
  for (const std::string& name : extra_bbs_users_) tree_.AddBbsUser(name);
  tree_.config.SetDaysToRun(30);
  tree_.config.SetOldQuestionFormat(format_);
  tree_.config.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
  tree_.config.SetHudsonBoard(7);
  tree_.config.Set(ConfigRecord::kHudsonPath, root + "/msgbase/hudson/");
  tree_.config.Set(ConfigRecord::kJamPath, root + "/msgbase/oldquest");
  tree_.config.Set(ConfigRecord::kFidoPath, root + "/msgbase/fido/");
  tree_.Write();
  std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(format_);
  if (!earlier_messages_ || !base) return;
  base->SetBasePath(BasePath());
  if (!base->BaseExists()) base->CreateBase(0, 0);
  if (base->OpenBase() != 0) return;
  for (const char* subject : {"Welcome", "Rules"}) {
    base->SetMailKind(msg::kLocalMail);
    base->BeginMessage();
    base->SetFromName("Carol King");
    base->SetToName("All");
    base->SetSubject(subject);
    base->SetPostDate("06/01/95");
    base->SetPostTime("10:00");
    base->PutLine(std::string(subject) + " to the board.");
    base->SaveMessage();
  }
  base->CloseBase();
}

int NightTree::RunHere() {
  CaptureStdout quiet;
  Screen screen;
  RunContext run(screen);
  return RunMaintenance(run, {tree_.ConfigPath()});
}

std::vector<std::string> NightTree::Reports() {
  std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(format_);
  std::vector<std::string> reports;
  if (!base) return reports;
  base->SetBasePath(BasePath());
  if (!base->BaseExists() || base->OpenBase() != 0) return reports;
  for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
    base->LoadHeader();
    if (base->GetFromName() != kReportSender) continue;
    base->LoadText();
    base->NextTextLine(msg::kMaxLineLength);
    reports.push_back(base->NextTextLine(msg::kMaxLineLength));
  }
  base->CloseBase();
  std::sort(reports.begin(), reports.end());
  return reports;
}

NightOutcome NightTree::Leftovers() {
  return {.users = ReadBytes(tree_.UserVotePath()),
          .questions = ReadBytes(tree_.QuestionPath()),
          .bbs_users = ReadBytes(tree_.UsersPath()),
          .reports = ReportsChecked(format_) ? Reports() : std::vector<std::string>{},
          .journal_left = PathExists(JournalPath())};
}

}  // namespace kvot::testing
