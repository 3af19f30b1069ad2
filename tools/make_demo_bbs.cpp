// make_demo_bbs: writes a small, plausible BBS tree for the demo and for tests.
//
//   make_demo_bbs DIR [--native]
//
// DIR receives KVOT.CFG, the door's data files (kvot/), Remote Access 2.0 user files (ra/), an
// empty message base directory (msgbase/) and a place for the maintenance log (logs/).  The
// configuration names the directories as DOS drive paths on drive C (run the programs with
// KVOT_DRIVES=C=DIR), or, with --native, as host paths.  Directories are lower case on disk and
// upper case in the configuration, as they often are when a DOS tree is copied to Linux.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

struct DemoQuestion {
  const char* created_by;
  const char* subject;
  const char* text;
  int age_in_days;
  bool mandatory;
  bool withdrawn;  // removed by the door (Deleted = 1) before the run
  std::vector<std::pair<const char*, int>> answers;  // text, votes
};

struct DemoDoorUser {
  const char* name;
  std::vector<int> voted_on;  // question positions 1..30
};

struct DemoBbsUser {
  const char* name;
  std::uint8_t flags_a;
  std::uint8_t flags_d;
};

// Flags A1 and D8 are the configured mandatory-voting flags.
const DemoBbsUser kBbsUsers[] = {{"John Sysop", 0x01, 0x80},
                                 {"Alice Walker", 0x00, 0x00},
                                 {"Bob Marley", 0x04, 0x00},
                                 {"Carol King", 0x00, 0x00},
                                 {"Dave Brubeck", 0x01, 0x00}};

// One question or user a line, as a table.
// clang-format off
const DemoQuestion kQuestions[] = {
    {"Carol King", "BBS Software", "Which BBS software do you run at home?", 10, true, false,
     {{"Remote Access", 12}, {"Maximus", 5}, {"Wildcat!", 3}}},
    {"Dave Brubeck", "Jazz", "Who is the greatest jazz pianist?", 5, false, true,
     {{"Thelonious Monk", 2}, {"Bill Evans", 1}}},
    {"Alice Walker", "Modems", "What is the fastest modem you own?", 45, false, false,
     {{"2400 bps", 23}, {"14400 bps", 17}}},
    {"John Sysop", "Pizza", "Which topping belongs on every pizza?", 400, false, false,
     {{"Cheese", 1}, {"Pineapple", 1}, {"Anchovies", 1}}},
    {"Bob Marley", "Next Meeting", "Where should the next user meeting be held?", 2, false, false,
     {{"The pub", 4}, {"The park", 2}}},
};

const DemoDoorUser kDoorUsers[] = {
    {"Carol King", {1, 3, 4}},
    {"Alice Walker", {1, 2, 3}},
    {"Eve Departed", {3}},
    {"Bob Marley", {3, 5}},
    {"frank gone", {}},
};
// clang-format on

template <class Record>
void Append(std::vector<std::uint8_t>& bytes, const Record& record) {
  bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
}

bool WriteFile(FileSystem& files, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  File file(files);
  if (file.Create(path) != 0) return false;
  return file.Write(bytes.data(), bytes.size()) == 0 && file.Close() == 0;
}

std::int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DaysSince1600({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

std::vector<std::uint8_t> QuestionFile() {
  std::vector<std::uint8_t> bytes;
  const std::int32_t today = Today();
  for (const DemoQuestion& q : kQuestions) {
    QuestionRecord record;
    record.SetDeleted(q.withdrawn ? 1 : 0);
    record.SetStartDate(today - q.age_in_days);
    record.SetMandatory(q.mandatory ? 1 : 0);
    record.SetAnswerCount(static_cast<std::int16_t>(q.answers.size()));
    record.SetCreatedBy(q.created_by);
    record.SetSubject(q.subject);
    record.SetQuestionText(q.text);
    for (std::size_t k = 0; k < q.answers.size(); ++k) {
      record.SetAnswer(static_cast<int>(k + 1), q.answers[k].first);
      record.SetVoteCount(static_cast<int>(k + 1), static_cast<std::int16_t>(q.answers[k].second));
    }
    Append(bytes, record);
  }
  return bytes;
}

std::vector<std::uint8_t> DoorUserFile() {
  // In the order the door added them (not sorted).
  std::vector<std::uint8_t> bytes;
  for (const DemoDoorUser& user : kDoorUsers) {
    UserVoteRecord record;
    record.SetUserName(user.name);
    for (int q : user.voted_on) record.SetVote(q, 1);
    Append(bytes, record);
  }
  return bytes;
}

std::vector<std::uint8_t> BbsUserFile() {
  std::vector<std::uint8_t> bytes;
  for (const DemoBbsUser& user : kBbsUsers) {
    Ra200UserRecord record;
    record.SetName(user.name);
    record.SetFlags(0, user.flags_a);
    record.SetFlags(3, user.flags_d);
    Append(bytes, record);
  }
  return bytes;
}

std::vector<std::uint8_t> BbsIndexFile() {
  std::vector<std::uint8_t> bytes;
  for (const DemoBbsUser& user : kBbsUsers) {
    UserIndexRecord record;
    record.SetNameCrc(NameCrc32(user.name, kRemoteAccess200));
    record.SetHandleCrc(NameCrc32(user.name, kRemoteAccess200));
    Append(bytes, record);
  }
  return bytes;
}

ConfigRecord DemoConfiguration(const std::string& root, bool native) {
  auto path = [&](const char* dos, const char* host) {
    return native ? root + "/" + host : std::string(dos);
  };
  ConfigRecord config = ConfigRecord::NewConfiguration();
  config.SetBbsSoftware(kRemoteAccess200);
  config.Set(ConfigRecord::kBbsPath, path("C:\\RA\\", "ra/"));
  config.Set(ConfigRecord::kUserFilesPath, path("C:\\RA\\", "ra/"));
  config.Set(ConfigRecord::kHudsonPath, path("C:\\MSGBASE\\", "msgbase/"));
  config.Set(ConfigRecord::kDataPath, path("C:\\KVOT\\", "kvot/"));
  config.Set(ConfigRecord::kDoorLogPath, path("C:\\KVOT\\", "kvot/"));
  config.Set(ConfigRecord::kMaintLogPath, path("C:\\LOGS\\ZTK.LOG", "logs/ZTK.LOG"));
  config.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
  config.Set(ConfigRecord::kBbsName, "THE DEMO BOARD");
  config.SetMandatoryFlags(0, 0x01);  // flag A1
  config.SetMandatoryFlags(3, 0x80);  // flag D8
  config.SetDaysToRun(30);
  config.SetOldQuestionFormat(2);  // JAM
  config.SetHudsonBoard(7);
  config.Set(ConfigRecord::kFidoPath, path("C:\\MSGBASE\\FIDO\\", "msgbase/fido/"));
  config.Set(ConfigRecord::kJamPath, path("C:\\MSGBASE\\OLDQUEST", "msgbase/oldquest"));
  return config;
}

int MakeTree(FileSystem& files, const std::string& root, bool native) {
  for (const char* dir : {"", "/ra", "/kvot", "/msgbase", "/msgbase/fido", "/logs"}) {
    const std::string path = root + dir;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "make_demo_bbs: cannot create %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  const ConfigRecord config = DemoConfiguration(root, native);
  const std::vector<std::uint8_t> config_bytes(config.bytes().begin(), config.bytes().end());
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } made[] = {
      // clang-format off
      {"/KVOT.CFG", config_bytes},
      {"/kvot/KVOT1.DAT", DoorUserFile()},
      {"/kvot/KVOT2.DAT", QuestionFile()},
      {"/ra/USERS.BBS", BbsUserFile()},
      {"/ra/USERSIDX.BBS", BbsIndexFile()},
      // clang-format on
  };
  for (const auto& file : made) {
    if (!WriteFile(files, root + file.name, file.bytes)) {
      std::fprintf(stderr, "make_demo_bbs: cannot write %s%s\n", root.c_str(), file.name);
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace kvot

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--native") != 0)) {
    std::fprintf(stderr, "usage: make_demo_bbs DIR [--native]\n");
    return 2;
  }
  kvot::RealFileSystem files;
  return kvot::MakeTree(files, argv[1], argc == 3);
}
