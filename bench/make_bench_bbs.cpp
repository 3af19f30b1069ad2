// make_bench_bbs: writes the BBS tree of the maintenance benchmark.
//
//   make_bench_bbs [--expired-into-jam] DIR
//
// DIR receives KVOT.CFG (host paths into DIR), a Remote Access 2.0 user base of 65,535 users
// (ra/USERS.BBS, 66 MB, and ra/USERSIDX.BBS), 1000 door users (kvot/KVOT1.DAT, in the order the
// door added them; 50 of them no longer on the BBS) and 30 questions (kvot/KVOT2.DAT, three of
// them mandatory, none expired).  With --expired-into-jam the questions run for 29 days, so
// that the two oldest have expired and are reported into the JAM area jam/oldq.  The same tree
// is written every time.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/file.h"
#include "platform/real_file_system.h"
#include "shared/config_record.h"
#include "shared/door_files.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// MakeNames makes kBbsUsers + kGoneDoorUsers = 65,585 names. Indexes 0 to 65534 become BBS users;
// 65535 to 65584 appear only in the door's user file.
constexpr int kBbsUsers = 65535;
constexpr int kDoorUsers = 1000;
constexpr int kGoneDoorUsers = 50;
constexpr int kQuestions = 30;

// Names as a BBS holds them: a first name and a surname, spread over the alphabet, every one
// different.
std::vector<std::string> MakeNames(std::mt19937& random) {
  static const char* const kSyllables[] = {
      "al", "an", "ar", "be", "bo", "ca", "da", "de", "do", "el", "en", "er", "fa",
      "ga", "ha", "he", "in", "is", "ja", "jo", "ka", "la", "le", "li", "lo", "ma",
      "me", "mi", "na", "ne", "no", "or", "pa", "ra", "re", "ri", "ro", "sa", "se",
      "so", "ta", "te", "ti", "to", "va", "ve", "wi", "yo", "za", "zu"};
  auto word = [&](int syllables) {
    std::string text;
    for (int i = 0; i < syllables; ++i) text += kSyllables[random() % std::size(kSyllables)];
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
  };
  std::set<std::string> seen;
  std::vector<std::string> names;
  // A repeated name is dropped and drawn again until 65,585 different ones exist. The set only
  // detects repeats, while the vector keeps the drawing order that the other functions index by.
  while (names.size() < kBbsUsers + kGoneDoorUsers) {
    std::string name = word(2 + static_cast<int>(random() % 2)) + " " + word(3);
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

class Writer {
 public:
  Writer(FileSystem& files, const std::string& path) : path_(path), file_(files) {
    ok_ = file_.Create(path) == 0;
  }
  template <class Record>
  void Add(const Record& record) {
    buffer_.insert(buffer_.end(), record.bytes().begin(), record.bytes().end());
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  bool Finish() {
    Flush();
    if (ok_ && file_.Close() != 0) ok_ = false;
    if (!ok_) std::fprintf(stderr, "make_bench_bbs: cannot write %s\n", path_.c_str());
    return ok_;
  }

 private:
  void Flush() {
    if (ok_ && !buffer_.empty() && file_.Write(buffer_.data(), buffer_.size()) != 0) ok_ = false;
    // Emptied after a failure too, so that the records still being added do not pile up in memory.
    buffer_.clear();
  }

  std::string path_;
  File file_;
  bool ok_ = false;
  std::vector<std::uint8_t> buffer_;
};

std::int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DaysSince1600({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

bool WriteUsers(FileSystem& files, const std::string& root, const std::vector<std::string>& names,
                std::mt19937& random) {
  Writer users(files, root + "/ra/USERS.BBS");
  Writer index(files, root + "/ra/USERSIDX.BBS");
  for (int i = 0; i < kBbsUsers; ++i) {
    Ra200UserRecord user;
    // Remote Access's own fields, which the run must carry through.
    for (std::uint8_t& b : user.bytes()) b = static_cast<std::uint8_t>(random());
    user.SetName(names[static_cast<std::size_t>(i)]);
    for (int set = 0; set < 4; ++set) {
      user.SetFlags(set, static_cast<std::uint8_t>(random() & 0x66));
    }
    users.Add(user);
    UserIndexRecord entry;
    entry.SetNameCrc(NameCrc32(user.Name(), kRemoteAccess200));
    entry.SetHandleCrc(static_cast<std::uint32_t>(random()));
    index.Add(entry);
  }
  return users.Finish() && index.Finish();
}

bool WriteDoorFiles(FileSystem& files, const std::string& root,
                    const std::vector<std::string>& names, std::mt19937& random) {
  Writer questions(files, root + "/kvot/KVOT2.DAT");
  for (int q = 1; q <= kQuestions; ++q) {
    QuestionRecord question;
    question.SetStartDate(Today() - q);
    question.SetMandatory(q % 10 == 0 ? 1 : 0);
    question.SetAnswerCount(4);
    question.SetCreatedBy(names[static_cast<std::size_t>(q)]);
    question.SetSubject("Question " + std::to_string(q));
    question.SetQuestionText("What do you think of question " + std::to_string(q) + "?");
    for (int k = 1; k <= 4; ++k) {
      question.SetAnswer(k, "Answer " + std::to_string(k));
      question.SetVoteCount(k, static_cast<std::int16_t>(random() % 300));
    }
    questions.Add(question);
  }
  Writer users(files, root + "/kvot/KVOT1.DAT");
  for (int i = 0; i < kDoorUsers; ++i) {
    UserVoteRecord user;
    // Door users spread over the BBS; the last ones were deleted from it.
    const int bbs_user = i < kDoorUsers - kGoneDoorUsers
                             ? (i * 65) % kBbsUsers
                             : kBbsUsers + (i - (kDoorUsers - kGoneDoorUsers));
    user.SetUserName(names[static_cast<std::size_t>(bbs_user)]);
    for (int q = 1; q <= kQuestions; ++q) user.SetVote(q, random() % 4 == 0 ? 0 : 1);
    users.Add(user);
  }
  return questions.Finish() && users.Finish();
}

int MakeTree(FileSystem& files, const std::string& root, bool expired_into_jam) {
  for (const char* dir : {"", "/ra", "/kvot", "/logs", "/jam"}) {
    const std::string path = root + dir;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "make_bench_bbs: cannot create %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  ConfigRecord config = ConfigRecord::NewConfiguration();
  config.SetBbsSoftware(kRemoteAccess200);
  config.Set(ConfigRecord::kUserFilesPath, root + "/ra/");
  config.Set(ConfigRecord::kDataPath, root + "/kvot/");
  config.Set(ConfigRecord::kMaintLogPath, root + "/logs/ZTK.LOG");
  config.Set(ConfigRecord::kSysopName, "BENCH SYSOP");
  config.SetMandatoryFlags(0, 0x01);
  config.SetMandatoryFlags(3, 0x80);
  config.SetDaysToRun(365);
  if (expired_into_jam) {
    config.SetDaysToRun(29);
    config.SetOldQuestionFormat(2);
    config.Set(ConfigRecord::kJamPath, root + "/jam/oldq");
  }
  Writer config_file(files, root + "/KVOT.CFG");
  config_file.Add(config);
  std::mt19937 random(1995);
  const std::vector<std::string> names = MakeNames(random);
  if (!config_file.Finish() || !WriteUsers(files, root, names, random) ||
      !WriteDoorFiles(files, root, names, random)) {
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kvot

int main(int argc, char** argv) {
  const bool expired_into_jam = argc == 3 && std::strcmp(argv[1], "--expired-into-jam") == 0;
  if (argc != 2 && !expired_into_jam) {
    std::fprintf(stderr, "usage: make_bench_bbs [--expired-into-jam] DIR\n");
    return 2;
  }
  kvot::RealFileSystem files;
  return kvot::MakeTree(files, argv[argc - 1], expired_into_jam);
}
