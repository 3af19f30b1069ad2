// show_bbs: prints what a BBS tree holds for the voting door, one line per record, so that two
// listings taken before and after a maintenance run can be compared with diff.
//
//   show_bbs CONFIG
//
// Lists the door users of KVOT1.DAT (with the questions they voted on), the questions of
// KVOT2.DAT and the Remote Access users of USERS.BBS with their flags.  Paths are taken from
// CONFIG as ztk takes them (DOS drive paths through KVOT_DRIVES).  Nothing is locked or written.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/real_file_system.h"
#include "platform/record_file.h"
#include "shared/config_record.h"
#include "shared/door_files.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// Every whole record of a file, or nothing when it cannot be read.
template <class Record>
std::vector<Record> ReadAll(FileSystem& files, const std::string& path) {
  std::vector<Record> records;
  RecordFile file(files);
  if (file.Open(path, Record::kSize, 0) != dos::kOk) {
    std::printf("  (%s cannot be opened)\n", path.c_str());
    return records;
  }
  Record record;
  while (file.ReadExact(record.bytes().data(), 1) == dos::kOk) records.push_back(record);
  return records;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Prints one line without trailing blanks.
void PrintLine(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  std::printf("%s\n", line.c_str());
}

template <class Record>
void ShowBbsUsers(FileSystem& files, const std::string& path) {
  std::printf("USERS.BBS, the Remote Access users and their flags\n");
  for (const Record& user : ReadAll<Record>(files, path)) {
    std::string flags;
    for (int set = 0; set < 4; ++set) {
      flags += std::string(" ") + static_cast<char>('A' + set) + " " + FlagText(user.Flags(set));
    }
    PrintLine("  " + Padded(user.Name(), 24) + flags);
  }
}

int Show(FileSystem& files, const std::string& config_path) {
  ConfigRecord config;
  RecordFile config_file(files);
  if (config_file.Open(config_path, ConfigRecord::kSize, 0) != dos::kOk ||
      config_file.ReadExact(config.bytes().data(), 1) != dos::kOk) {
    std::fprintf(stderr, "show_bbs: cannot read %s\n", config_path.c_str());
    return 1;
  }

  const auto questions = ReadAll<QuestionRecord>(files, config.DataPath() + kQuestionFileName);
  std::printf("KVOT2.DAT, the questions\n");
  for (std::size_t q = 0; q < questions.size(); ++q) {
    const QuestionRecord& question = questions[q];
    const std::string number = (q + 1 < 10 ? " " : "") + std::to_string(q + 1);
    PrintLine("  " + number + " " + Padded(question.Subject(), 16) +
              (question.Mandatory() != 0 ? " mandatory" : "") +
              (question.Deleted() != 0 ? " (removed)" : ""));
  }

  std::printf("KVOT1.DAT, the door users and the questions they voted on\n");
  for (const UserVoteRecord& user :
       ReadAll<UserVoteRecord>(files, config.DataPath() + kUserVoteFileName)) {
    std::string votes;
    for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
      if (user.Vote(q) == 0) continue;
      const std::size_t index = static_cast<std::size_t>(q - 1);
      votes += " " + std::to_string(q) + " (" +
               (index < questions.size() ? questions[index].Subject() : std::string("none")) + ")";
    }
    PrintLine("  " + Padded(user.UserName(), 24) +
              (user.Deleted() != 0 ? "(marked for removal)" : "") + votes);
  }

  const std::string users_path = config.UserFilesPath() + kUsersFileName;
  if (config.BbsSoftware() == kRemoteAccess111) ShowBbsUsers<Ra111UserRecord>(files, users_path);
  if (config.BbsSoftware() == kRemoteAccess200) ShowBbsUsers<Ra200UserRecord>(files, users_path);
  return 0;
}

}  // namespace
}  // namespace kvot

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: show_bbs CONFIG\n");
    return 2;
  }
  kvot::RealFileSystem files;
  return kvot::Show(files, argv[1]);
}
