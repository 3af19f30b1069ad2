// A small BBS tree in a temporary directory, for the tests of the maintenance run: KVOT.CFG,
// the door's data files and the Remote Access user files, written from records the test sets
// up, and read back after the run.
//
// Records are made with patterned bytes wherever the run must carry bytes through unchanged
// (string tails, reserved bytes, every Remote Access byte but the name and flags), so any test
// that compares whole records also checks that nothing else was touched.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/config_record.h"
#include "shared/door_files.h"
#include "shared/ra_user_files.h"
#include "test_support.h"

namespace kvot::testing {

// A door user who voted on the given question positions.
UserVoteRecord DoorUser(std::string_view name, std::initializer_list<int> voted_on = {},
                        std::uint8_t deleted = 0);
// A question with two answers, started today by `clock` (or by the host's).
QuestionRecord Question(std::string_view subject, Clock& clock, std::uint8_t mandatory = 0,
                        std::uint8_t deleted = 0);
QuestionRecord Question(std::string_view subject, std::uint8_t mandatory = 0,
                        std::uint8_t deleted = 0);

struct BbsUser {
  std::string name;
  std::array<std::uint8_t, 4> flags{};  // sets A, B, C, D
};

class BbsTree {
 public:
  // Remote Access 1.11 (1) or 2.0 (2).  The configuration names the tree's directories as host
  // paths: ra/ for the user files, kvot/ for the door's data, logs/ZTK.LOG for the log.  The
  // mandatory flags are A1 and D8; no question expires.
  // A tree in a fresh directory on disk.
  explicit BbsTree(std::uint16_t bbs_software = kRemoteAccess200);
  // A tree in the directory `root` of `files` (made when missing), which must outlive it.
  BbsTree(FileSystem& files, std::string root, std::uint16_t bbs_software = kRemoteAccess200);

  // Names the directories as DOS paths on drive C (C:\RA\, C:\KVOT\, C:\LOGS\ZTK.LOG); run
  // with KVOT_DRIVES=C=root().
  void UseDosDrivePaths();

  // A BBS user in USERS.BBS whose name checksum is in USERSIDX.BBS.
  void AddBbsUser(std::string_view name, std::array<std::uint8_t, 4> flags = {});

  // Writes every file.
  void Write() const;

  // The file system the tree is in.
  FileSystem& files() const { return *files_; }
  const std::string& root() const { return root_; }
  // root() + "/" + name
  std::string File(const std::string& name) const { return root_ + "/" + name; }
  std::string ConfigPath() const { return File("KVOT.CFG"); }
  std::string UserVotePath() const { return File("kvot/KVOT1.DAT"); }
  std::string QuestionPath() const { return File("kvot/KVOT2.DAT"); }
  std::string UsersPath() const { return File("ra/USERS.BBS"); }
  std::string UserIndexPath() const { return File("ra/USERSIDX.BBS"); }
  std::string LogPath() const { return File("logs/ZTK.LOG"); }

  // The whole records of the files as they are now (a partial last record is left out).
  std::vector<UserVoteRecord> ReadDoorUsers() const;
  std::vector<QuestionRecord> ReadQuestions() const;
  std::vector<std::vector<std::uint8_t>> ReadBbsUsers() const;
  std::vector<std::string> LogLines() const;

  // The USERS.BBS record that Write() writes for bbs_users[index].
  std::vector<std::uint8_t> BbsUserBytes(std::size_t index) const;
  // The flag bytes of a USERS.BBS record of this tree's version.
  std::array<std::uint8_t, 4> FlagsOf(const std::vector<std::uint8_t>& record) const;
  std::size_t BbsRecordSize() const;

  ConfigRecord config;
  std::vector<UserVoteRecord> door_users;  // KVOT1.DAT in this order
  std::vector<QuestionRecord> questions;   // KVOT2.DAT in this order
  std::vector<BbsUser> bbs_users;          // USERS.BBS in this order
  std::vector<std::uint32_t> index;        // the NameCrc of each USERSIDX.BBS record

 private:
  void Lay(std::uint16_t bbs_software);

  std::optional<TempDir> dir_;  // for a tree on disk
  FileSystem* files_;
  std::string root_;
};

// Names of door users, in the order of the records.
std::vector<std::string> NamesOf(const std::vector<UserVoteRecord>& users);

}  // namespace kvot::testing
