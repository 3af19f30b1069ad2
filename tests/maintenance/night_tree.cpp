/*
 * Builds one test night on a file system in memory, runs maintenance on it and reads back what the
 * run left. A night goes through Write(), then RunHere(), possibly stopped at a chosen step, then
 * Leftovers(), whose outcome can be compared with that of another night. Write() sets the paths in
 * the configuration that the later base lookups use, so it comes first on a new tree. The tree and
 * the step functions share one fault wrapper, which is how the steps of a run are seen and
 * stopped.
 */
#include "night_tree.h"

#include <algorithm>
#include <memory>

#include "maintenance/maintenance_run.h"
#include "maintenance/question_report.h"
#include "msgbase/message_base.h"
#include "msgbase/message_walk.h"
#include "platform/calendar.h"

namespace kvot::testing {

void RemoveTree(FileSystem& files, const std::string& directory) {
  NameFacts facts;
  if (files.Facts(directory, false, &facts) != 0) return;
  RemoveBelow(files, directory);
  files.RemoveDirectory(directory);
}

std::vector<std::string> FidoReportTexts(FileSystem& files, const std::string& directory) {
  std::vector<std::string> reports;
  std::vector<DirectoryEntry> entries;
  if (files.List(directory, &entries) != 0) return reports;
  for (const DirectoryEntry& entry : entries) {
    const std::vector<std::uint8_t> file = ReadBytes(files, directory + "/" + entry.name);
    const std::string bytes(file.begin(), file.end());
    // The explicit length 12 keeps the NUL in the string compared, so a longer name that merely
    // begins the same way does not match.
    if (bytes.size() > 191 && bytes.starts_with(std::string("The Votaris\0", 12))) {
      // The text lies between the 190-byte header of a *.MSG file and its last byte, which is
      // dropped: a file of 200 bytes gives the 9 bytes at 190 to 198. The size check above keeps
      // the length at 1 or more.
      reports.push_back(bytes.substr(190, bytes.size() - 191));
    }
  }
  // Sorted so that the order in which the directory lists its files cannot matter to a comparison.
  std::sort(reports.begin(), reports.end());
  return reports;
}

std::string NightName(const Night& night) {
  if (night.format == kNoMessageBase) return "NoMessageBase";
  return std::string(FormatName(night.format)) +
         (night.earlier_messages ? "ExistingBase" : "NewBase") +
         (night.jam_base_number != 0 ? "From" + std::to_string(night.jam_base_number) : "");
}

std::vector<Night> EveryNight() {
  std::vector<Night> nights;
  for (std::uint8_t format : kMessageBaseFormats) {
    for (bool earlier : {false, true}) nights.push_back({format, earlier});
  }
  return nights;
}

void PrintTo(const NightOutcome& outcome, std::ostream* out) {
  *out << outcome.users.size() << " user bytes, " << outcome.questions.size()
       << " question bytes, reports:";
  // A report by the line that names its question, and its length.
  for (const std::string& report : outcome.reports) {
    // For "ab\ncd\nef" the first line break is at 2 and the next at 5, so "cd" is shown. Without a
    // line break both positions equal the size, and the whole report is shown instead.
    const std::size_t second_line = std::min(report.find('\n'), report.size());
    const std::size_t end = std::min(report.find('\n', second_line + 1), report.size());
    const std::string named = report.substr(0, 7) == "damaged" ? report
                              : second_line < end
                                  ? report.substr(second_line + 1, end - second_line - 1)
                                  : report;
    *out << " [" << named << ", " << std::count(report.begin(), report.end(), '\n') << " lines]";
  }
  *out << ", " << outcome.counted << " messages counted"
       << (outcome.journal_left ? ", journal left" : "");
}

NightTree::NightTree(MemoryEnv& memory, const Night& night)
    : env_(memory.env),
      faults_(memory.files),
      tree_(memory.files, "/night"),
      format_(night.format),
      earlier_messages_(night.earlier_messages),
      jam_base_number_(night.jam_base_number) {}

NightTree::NightTree(Env& env, FaultFileSystem& files, const Night& night)
    : env_(env),
      faults_(files),
      tree_(files, "/night"),
      format_(night.format),
      earlier_messages_(night.earlier_messages),
      jam_base_number_(night.jam_base_number) {}

// The environment and the files come from the arguments and only the settings and records from
// `night`, so runs of the copy leave the first night's files alone.
NightTree::NightTree(const NightTree& night, Env& env, FaultFileSystem& files)
    : env_(env),
      faults_(files),
      tree_(files, night.tree_.root()),
      format_(night.format_),
      earlier_messages_(night.earlier_messages_),
      jam_base_number_(night.jam_base_number_),
      extra_bbs_users_(night.extra_bbs_users_) {
  tree_.config = night.tree_.config;
  tree_.door_users = night.tree_.door_users;
  tree_.questions = night.tree_.questions;
  tree_.bbs_users = night.tree_.bbs_users;
  tree_.index = night.tree_.index;
}

std::vector<TakenStep> NightTree::StepsOf(const std::function<int()>& body) const {
  // Qualified because the member of the same name hides the function in the namespace.
  return testing::StepsOf(faults_, body);
}

int NightTree::RunStoppedAt(Stop stop, int step, const std::function<int()>& body) const {
  return testing::RunStoppedAt(faults_, stop, step, body);
}

std::string NightTree::BasePath() const {
  const ConfigRecord& config = tree_.config;
  return msg::MessageBasePath(format_, config.HudsonBoard(), config.HudsonPath(), config.JamPath(),
                              config.FidoPath());
}

// Can be called again on a used tree: the old message base, journal and log go first, so that
// nothing of an earlier run reaches the next one.
void NightTree::Write() {
  const std::string root = tree_.root();
  FileSystem& files = tree_.files();
  RemoveTree(files, root + "/msgbase");
  MakeDirectories(files, root + "/msgbase/fido");
  MakeDirectories(files, root + "/msgbase/hudson");
  files.Remove(JournalPath());
  files.Remove(tree_.LogPath());
  // Eve Departed has no BBS user below, which makes hers the record to purge. Carol King is the
  // reverse, a BBS user without a door record.
  tree_.door_users = {DoorUser("Zed Zimmer", {1, 2, 4}), DoorUser("Eve Departed", {1}),
                      DoorUser("Alice Walker", {3, 4})};
  // At kNightTime this start date is 165 days back, well past the 30 days to run set below.
  const std::int32_t long_ago = DaysSince1600({1995, 1, 1});
  Clock& clock = env_.clock;
  tree_.questions = {Question("Expired A", clock), Question("Modems", clock, 1),
                     Question("Expired B", clock), Question("Pizza", clock)};
  tree_.questions[0].SetStartDate(long_ago);
  tree_.questions[2].SetStartDate(long_ago);
  // AddBbsUser adds to these lists, so without clearing them a second Write() would hold each user
  // twice.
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
  const ConfigRecord& config = tree_.config;
  std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(env_, format_);
  const bool numbered = format_ == kJamFormat && jam_base_number_ != 0;
  // Without earlier messages or a base number the base is left unmade here, and the night makes
  // it.
  if (!(earlier_messages_ || numbered) || !base) return;
  base->SetBasePath(BasePath());
  if (!base->BaseExists()) base->CreateBase(0, 0);
  if (numbered) {
    // The base message number, in the area's base header.
    const std::string headers = config.JamPath() + ".jhr";
    std::vector<std::uint8_t> bytes = ReadBytes(files, headers);
    // A shorter header is padded so that bytes 20 to 23, written next, exist.
    bytes.resize(std::max<std::size_t>(bytes.size(), 24));
    // Lowest byte first: 4294967280, which is FFFFFFF0 in hex, becomes F0 FF FF FF.
    for (int i = 0; i < 4; ++i)
      bytes[20 + i] = static_cast<std::uint8_t>(jam_base_number_ >> (8 * i));
    WriteBytes(files, headers, bytes);
  }
  // The base is opened only after its header is patched, so that the messages below are numbered
  // from the new base number.
  if (!earlier_messages_ || base->OpenBase() != 0) return;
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

// Each call makes its own screen, options and context, so two calls in a row act as two separate
// runs over the same tree.
int NightTree::RunHere() {
  Screen screen;
  RunOptions options;
  // Quiet: nothing on standard output, and the failures printed nowhere else.
  options.standard_output = [](std::string_view) {};
  options.standard_error = [](std::string_view) {};
  RunContext run(env_, screen, std::move(options));
  return RunMaintenance(run, {tree_.ConfigPath()});
}

// An open that fails gives null just as a missing base does, so the readers below then report an
// empty base. A caller that gets a base closes it itself.
std::unique_ptr<msg::MessageBase> NightTree::OpenedBase() const {
  std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(env_, format_);
  if (!base) return base;
  base->SetBasePath(BasePath());
  if (!base->BaseExists() || base->OpenBase() != 0) base.reset();
  return base;
}

std::vector<std::string> NightTree::Reports() {
  std::vector<std::string> reports;
  const std::unique_ptr<msg::MessageBase> base = OpenedBase();
  if (!base) return reports;
  msg::ForEachMessage(*base, 0, [&reports](msg::MessageBase& message) {
    // Damage is checked before the sender, so a damaged message is listed whoever wrote it.
    if (message.LoadedDamage() != msg::MessageDamage::kNone) {
      // The cast keeps high JAM numbers positive: FFFFFFF0 prints as 4294967280, not -16.
      reports.push_back("damaged message " +
                        std::to_string(static_cast<std::uint32_t>(message.GetMsgNumber())));
      return true;
    }
    if (message.GetFromName() != kReportSender) return true;
    message.LoadText();
    std::string text;
    // The limit of 100 lines ends the loop even if a text never reports its end; a longer report
    // is cut there.
    for (int lines = 0; lines < 100 && !message.AtTextEnd(); ++lines) {
      text += message.NextTextLine(msg::kMaxLineLength) + "\n";
    }
    reports.push_back(std::move(text));
    return true;
  });
  base->CloseBase();
  std::sort(reports.begin(), reports.end());
  return reports;
}

// Left in the order of the base, unlike Reports(), so that a test can check the numbering itself.
std::vector<std::uint32_t> NightTree::ReportNumbers() {
  std::vector<std::uint32_t> numbers;
  const std::unique_ptr<msg::MessageBase> base = OpenedBase();
  if (!base) return numbers;
  msg::ForEachMessage(*base, 0, [&numbers](msg::MessageBase& message) {
    if (message.GetFromName() == kReportSender) {
      numbers.push_back(static_cast<std::uint32_t>(message.GetMsgNumber()));
    }
    return true;
  });
  base->CloseBase();
  return numbers;
}

std::int32_t NightTree::CountedMessages() {
  const std::unique_ptr<msg::MessageBase> base = OpenedBase();
  if (!base) return 0;
  const std::int32_t count = base->CountMessages();
  base->CloseBase();
  return count;
}

std::string NightTree::BaseFilesPrefix() const {
  switch (format_) {
    case kHudsonFormat:
      return tree_.config.HudsonPath();
    case kJamFormat:
      // This path has no extension, so as a prefix it matches all the files of the area.
      return tree_.config.JamPath();
    case kFidoFormat:
      return tree_.config.FidoPath();
  }
  return tree_.root() + "/msgbase/";
}

std::vector<int> NightTree::PostingSteps(const std::vector<TakenStep>& steps) const {
  const std::string base = BaseFilesPrefix();
  std::vector<int> chosen;
  bool in_pack = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& path = steps[i].path;
    // Once set this stays set: the journal is written for the postings and again for the pack, and
    // only its steps before the first backup temporary count. For the steps journal, base,
    // KVOT1.BK$, journal the result is 1, 2.
    in_pack = in_pack || path.ends_with(".BK$");
    if (path.starts_with(base) || (!in_pack && path == JournalPath())) {
      chosen.push_back(static_cast<int>(i) + 1);
    }
  }
  return chosen;
}

void NightTree::Restore(const FileSnapshot& snapshot) {
  FileSystem& files = tree_.files();
  // The loop walks a snapshot taken beforehand, so removing files does not disturb it. Files made
  // since `snapshot` go first, then the bytes of each saved file are written back, changed or not.
  for (const auto& [path, file] : SnapshotFiles(files, tree_.root())) {
    if (!snapshot.contains(path)) files.Remove(path);
  }
  for (const auto& [path, file] : snapshot) WriteBytes(files, path, file.first);
}

// The log and the backup pair are left out, so nights that took a different number of runs can
// still compare equal.
NightOutcome NightTree::Leftovers() {
  FileSystem& files = tree_.files();
  return {.users = ReadBytes(files, tree_.UserVotePath()),
          .questions = ReadBytes(files, tree_.QuestionPath()),
          .bbs_users = ReadBytes(files, tree_.UsersPath()),
          .reports = Reports(),
          .counted = CountedMessages(),
          .journal_left = PathExists(files, JournalPath())};
}

}  // namespace kvot::testing
