// The backup pair of the door's data files in DataPath: KVOT1.BAK and KVOT2.BAK, both files
// exactly as a night found them (every byte, an incomplete last record too), and KVOTBAK.PAR,
// the pair's record, which says which night they are of and what each holds.  Every night that
// writes either data file (a pack, or only the cut of an incomplete record) first makes a new
// pair; `ztk --undo` copies the last pair back.
//
// The pair is replaced as a pair, so that no stop (a full disk, a kill, a power cut) leaves one
// backup of one night beside the other of another:
//   1. a pair record whose files still wait under their temporary names (a stop after step 4)
//      has them renamed first, and temporaries of a pair never recorded are removed;
//   2. both files are written under temporary names (KVOT1.BK$, KVOT2.BK$) and flushed;
//   3. the new pair record is written as KVOTBAK.PR$ and flushed, and the directory flushed
//      (the temporaries' names, and any other name made in DataPath before, are on disk);
//   4. KVOTBAK.PR$ is renamed over KVOTBAK.PAR and the directory flushed: from here on the new
//      pair is the last one;
//   5. KVOT1.BK$ and KVOT2.BK$ are renamed over KVOT1.BAK and KVOT2.BAK; a power cut that takes
//      these renames back leaves the backups under their temporary names, where a reader finds
//      them, so the directory is not flushed again for them.
// A reader of the pair takes each file where its bytes match the record: under its own name,
// or, after a stop in step 5, still under its temporary name.  Files that match no record are
// not a pair.  Temporaries are created afresh with the data file's permission bits, never
// through a link someone planted at their names; the renames replace whatever has the names, a
// link included, without following it.  A link found at a name is told in the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"
#include "platform/clock.h"

namespace kvot {

inline constexpr const char* kUserBackupFileName = "KVOT1.BAK";
inline constexpr const char* kQuestionBackupFileName = "KVOT2.BAK";
inline constexpr const char* kBackupPairFileName = "KVOTBAK.PAR";

// The name a backup is written under before it is renamed: KVOT1.BAK's is KVOT1.BK$, and the
// pair record's KVOTBAK.PR$.
std::string BackupTemporaryPath(const std::string& backup);

// The pair record: the night that made the pair, the length and CRC-32 of each file, and the
// questions whose reports that night posted (or found posted), each at its position in
// KVOT2.BAK, as reported, with the base's highest message number before the report (0 when
// not known).  Its bytes (little-endian; this program alone reads them):
//   "KBAK" | version:u16 = 1 | year:u16 month:u8 day:u8 hour:u8 minute:u8 second:u8 | 0:u8
//   | users_length:u32 users_crc:u32 | questions_length:u32 questions_crc:u32 | reported:u16
//   | reported x (position:u16 high_before:i32 question[1424]) | crc:u32 of all bytes before
struct BackupPairRecord {
  LocalDateTime night{};
  std::uint32_t users_length = 0;
  std::uint32_t users_crc = 0;
  std::uint32_t questions_length = 0;
  std::uint32_t questions_crc = 0;
  std::vector<Posting> reported{};
};
std::vector<std::uint8_t> EncodeBackupPairRecord(const BackupPairRecord& record);
// False when the bytes are not a whole, sound record.
bool DecodeBackupPairRecord(const std::vector<std::uint8_t>& bytes, BackupPairRecord* record);

// The night of a record as the log and the refusals name it: "06/15/1995 21:05:03".
std::string NightOf(const BackupPairRecord& record);

// The last pair as a reader finds it.
struct BackupPair {
  enum class State {
    kNone,     // no pair record (and no backup under either name)
    kUnknown,  // backups without a pair record (an older ztk made them, or one was removed)
    kMixed,    // a pair record that the files do not match: not one night's pair
    kWhole,    // both files match the record
  };
  State state = State::kNone;
  BackupPairRecord record{};
  std::vector<std::uint8_t> users{};      // KVOT1.BAK's bytes, for kWhole
  std::vector<std::uint8_t> questions{};  // KVOT2.BAK's bytes
};

// Reads the last pair in `data_path` of `files`, without following links and without changing
// anything; ok or the failure of a read that failed.
Status ReadBackupPair(FileSystem& files, const std::string& data_path, BackupPair* pair);

// Reads only the pair record; false when there is none or it is not sound.
bool ReadBackupPairRecord(FileSystem& files, const std::string& data_path,
                          BackupPairRecord* record);

// Makes `users` and `questions` (the data files' bytes as found) the new pair, by the steps
// above, each backup with its data file's permission bits (`users_mode`, `questions_mode`) and
// the record with those both have; `reported` as for the record.  Ends the run with a run-time
// I/O error when a step fails: the last pair then stays the last.  `name_with_temporaries`, when
// given, is called once the temporaries are written, before the directory is flushed: a file it
// makes in DataPath has its name on disk with theirs.
void WriteBackupPair(RunContext& run, const std::vector<std::uint8_t>& users,
                     const std::vector<std::uint8_t>& questions, std::uint32_t users_mode,
                     std::uint32_t questions_mode, const std::vector<Posting>& reported,
                     const std::function<void()>& name_with_temporaries = {});

// Whether the backups must stay as they are because a journal that an earlier run set aside,
// KVOTZTK.BAD, is newer than they are: they may be the last files a sound night left, so no
// night replaces them until the sysop has compared the data files with them and removed
// KVOTZTK.BAD.  When they stay, the log (or a dry run's output) tells so in one line.
bool BackupsHeldForSetAsideJournal(RunContext& run);

}  // namespace kvot
