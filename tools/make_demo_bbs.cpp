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

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "shared/config_record.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

struct DemoQuestion {
  const char* created_by;
  const char* subject;
  const char* text;
  int age_in_days;
  bool mandatory;
  std::vector<std::pair<const char*, int>> answers;  // text, votes
};

struct DemoDoorUser {
  const char* name;
  std::vector<int> voted_on;  // question positions 1..30
};

const char* const kBbsUsers[] = {"John Sysop", "Alice Walker", "Bob Marley", "Carol King",
                                 "Dave Brubeck"};

const DemoQuestion kQuestions[] = {
    {"Carol King", "BBS Software", "Which BBS software do you run at home?", 10, true,
     {{"Remote Access", 12}, {"Maximus", 5}, {"Wildcat!", 3}}},
    {"Alice Walker", "Modems", "What is the fastest modem you own?", 45, false,
     {{"2400 bps", 23}, {"14400 bps", 17}}},
    {"John Sysop", "Pizza", "Which topping belongs on every pizza?", 400, false,
     {{"Cheese", 1}, {"Pineapple", 1}, {"Anchovies", 1}}},
    {"Bob Marley", "Next Meeting", "Where should the next user meeting be held?", 2, false,
     {{"The pub", 4}, {"The park", 2}}},
};

const DemoDoorUser kDoorUsers[] = {
    {"Carol King", {1, 2, 3}},
    {"Alice Walker", {1, 2}},
    {"Eve Departed", {2}},
    {"Bob Marley", {2, 4}},
    {"frank gone", {}},
};

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  File file;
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
  // KVOT2.DAT: 1424-byte records.
  std::vector<std::uint8_t> bytes;
  const std::int32_t today = Today();
  for (const DemoQuestion& q : kQuestions) {
    std::vector<std::uint8_t> record(1424, 0);
    EncodeFixed32(&record[1], static_cast<std::uint32_t>(today - q.age_in_days));
    record[7] = q.mandatory ? 1 : 0;
    EncodeFixed16(&record[9], static_cast<std::uint16_t>(q.answers.size()));
    SetPString(record, 11, 35, q.created_by);
    SetPString(record, 47, 20, q.subject);
    SetPString(record, 68, 65, q.text);
    for (std::size_t k = 0; k < q.answers.size(); ++k) {
      SetPString(record, 134 + 41 * k, 40, q.answers[k].first);
      EncodeFixed16(&record[1364 + 2 * k], static_cast<std::uint16_t>(q.answers[k].second));
    }
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

std::vector<std::uint8_t> DoorUserFile() {
  // KVOT1.DAT: 67-byte records, in the order the door added them (not sorted).
  std::vector<std::uint8_t> bytes;
  for (const DemoDoorUser& user : kDoorUsers) {
    std::vector<std::uint8_t> record(67, 0);
    SetPString(record, 1, 35, user.name);
    for (int q : user.voted_on) record[static_cast<std::size_t>(36 + q)] = 1;
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

std::vector<std::uint8_t> BbsUserFile() {
  // USERS.BBS of Remote Access 2.0: 1014-byte records, name at 0, flags A-D at 434.
  std::vector<std::uint8_t> bytes;
  for (const char* name : kBbsUsers) {
    std::vector<std::uint8_t> record(1014, 0);
    SetPString(record, 0, 35, name);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

std::vector<std::uint8_t> BbsIndexFile() {
  // USERSIDX.BBS: 8-byte records, name checksum then handle checksum.
  std::vector<std::uint8_t> bytes;
  for (const char* name : kBbsUsers) {
    std::uint8_t record[8];
    EncodeFixed32(record, NameCrc32(name, kRemoteAccess200));
    EncodeFixed32(record + 4, NameCrc32(name, kRemoteAccess200));
    bytes.insert(bytes.end(), record, record + 8);
  }
  return bytes;
}

ConfigRecord DemoConfiguration(const std::string& root, bool native) {
  auto path = [&](const char* dos, const char* host) {
    return native ? root + "/" + host : std::string(dos);
  };
  ConfigRecord config = ConfigRecord::NewConfiguration();
  config.SetBbsSoftware(kRemoteAccess200);
  config.SetString(ConfigRecord::kBbsPath, path("C:\\RA\\", "ra/"));
  config.SetString(ConfigRecord::kUserFilesPath, path("C:\\RA\\", "ra/"));
  config.SetString(ConfigRecord::kHudsonPath, path("C:\\MSGBASE\\", "msgbase/"));
  config.SetString(ConfigRecord::kDataPath, path("C:\\KVOT\\", "kvot/"));
  config.SetString(ConfigRecord::kDoorLogPath, path("C:\\KVOT\\", "kvot/"));
  config.SetString(ConfigRecord::kMaintLogPath, path("C:\\LOGS\\ZTK.LOG", "logs/ZTK.LOG"));
  config.SetString(ConfigRecord::kSysopName, "JOHN SYSOP");
  config.SetString(ConfigRecord::kBbsName, "THE DEMO BOARD");
  config.SetMandatoryFlags(0, 0x01);  // flag A1
  config.SetMandatoryFlags(3, 0x80);  // flag D8
  config.SetDaysToRun(30);
  config.SetOldQuestionFormat(2);  // JAM
  config.SetHudsonBoard(7);
  config.SetString(ConfigRecord::kFidoPath, path("C:\\MSGBASE\\FIDO\\", "msgbase/fido/"));
  config.SetString(ConfigRecord::kJamPath, path("C:\\MSGBASE\\OLDQUEST", "msgbase/oldquest"));
  return config;
}

int MakeTree(const std::string& root, bool native) {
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
  } files[] = {
      {"/KVOT.CFG", config_bytes},
      {"/kvot/KVOT1.DAT", DoorUserFile()},
      {"/kvot/KVOT2.DAT", QuestionFile()},
      {"/ra/USERS.BBS", BbsUserFile()},
      {"/ra/USERSIDX.BBS", BbsIndexFile()},
  };
  for (const auto& file : files) {
    if (!WriteFile(root + file.name, file.bytes)) {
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
  return kvot::MakeTree(argv[1], argc == 3);
}
