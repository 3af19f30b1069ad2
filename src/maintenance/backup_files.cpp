// The pair record's bytes are written and read by this program only, but a record written by one
// version must be read by the next: do not change the layout without raising kRecordVersion.
//
//   record   = "KBAK" version:u16 night files reported:u16 question* crc:u32
//   night    = year:u16 month:u8 day:u8 hour:u8 minute:u8 second:u8 0:u8
//   files    = users_length:u32 users_crc:u32 questions_length:u32 questions_crc:u32
//   question = position:u16 high_before:i32 record[1424]
//   crc      = CRC-32 of every byte before it
#include "maintenance/backup_files.h"

#include <algorithm>
#include <string>
#include <utility>

#include "maintenance/maintenance_journal.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot {
namespace {

constexpr std::uint8_t kRecordTag[4] = {'K', 'B', 'A', 'K'};
constexpr std::uint16_t kRecordVersion = 1;
// Tag, version, night, files and the count make 32 bytes; the closing CRC is not in this sum, so
// the code adds its 4 bytes separately.
constexpr std::size_t kFixedSize = 4 + 2 + 8 + 16 + 2;
// Position, high_before and a record of 1424 bytes make 1430 bytes for each question.
constexpr std::size_t kQuestionSize = 2 + 4 + QuestionRecord::kSize;
constexpr std::size_t kMaxReported = static_cast<std::size_t>(QuestionTable::kPositions);

// Reads the whole ordinary file at `path` without following a link; ok or the failure.
Status ReadWhole(FileSystem& files, const std::string& path, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  File file(files);
  if (Status rc = file.OpenNoFollow(path); !rc.ok()) return rc;
  std::uint64_t size = 0;
  if (Status rc = file.Size(&size); !rc.ok()) return rc;
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (Status rc = file.Read(bytes->data(), bytes->size(), &got); !rc.ok()) return rc;
  // Read may deliver less than the size asked for, as when the file shrank in between. The buffer
  // is cut to what came, so no zero filling is mistaken for content.
  bytes->resize(got);
  return file.Close();
}

// The length is compared first, so a file of the wrong size is turned down without computing its
// CRC.
bool Matches(const std::vector<std::uint8_t>& bytes, std::uint32_t length, std::uint32_t crc) {
  return bytes.size() == length && Crc32(bytes) == crc;
}

// Where the backup named `name` holds the bytes the record gives it: its own name, its
// temporary name (a replacement stopped before its last renames), or "" when neither does.
// `*bytes` gets them.
std::string FindBackup(FileSystem& files, const std::string& data_path, const char* name,
                       std::uint32_t length, std::uint32_t crc, std::vector<std::uint8_t>* bytes,
                       Status* error) {
  *error = Status();
  // The final name is tried first, being where a finished replacement leaves the file. The
  // temporary name counts just when its bytes match the same length and CRC.
  for (const std::string& path :
       {data_path + name, BackupTemporaryPath(data_path + std::string(name))}) {
    if (KindOfName(files, path) != NameKind::kOrdinaryFile) continue;
    Status rc = ReadWhole(files, path, bytes);
    if (rc == dos::kAccessDenied) continue;  // not a file of its own: no backup
    // Other read failures end the search and are handed to the caller, so a disk error is not
    // mistaken for a backup that does not match.
    if (!rc.ok()) {
      *error = std::move(rc);
      return "";
    }
    if (Matches(*bytes, length, crc)) return path;
  }
  // Drops the bytes of a candidate that did not match, so an empty result always comes with an
  // empty buffer.
  bytes->clear();
  return "";
}

// Writes `bytes` afresh at `path` with the permission bits `mode` and flushes them.
void WriteFlushed(RunContext& run, const std::string& path, const std::string& name,
                  const std::vector<std::uint8_t>& bytes, std::uint32_t mode) {
  // Sync comes before Close and before the caller's rename, so a final name is not given to a file
  // whose bytes were never flushed. A failing step goes through CheckIo.
  File file(run.files());
  bool removed_other = false;
  CheckIo(file.CreateNoFollow(path, mode, &removed_other));
  if (removed_other) TellLinkRemoved(run, name);
  CheckIo(file.Write(bytes.data(), bytes.size()));
  CheckIo(file.Sync());
  CheckIo(file.Close());
}

// A replacement stopped after its record was renamed and before both of its files were: their
// renames are made now, so that the temporaries can be written again.
void FinishStoppedReplacement(RunContext& run, const std::string& data_path) {
  FileSystem& data = run.files();
  BackupPairRecord record;
  // Without a readable record there is nothing to match the temporaries against, so they are left
  // for the new pair to overwrite.
  if (!ReadBackupPairRecord(data, data_path, &record)) return;
  bool renamed = false;
  const struct {
    const char* name;
    std::uint32_t length;
    std::uint32_t crc;
  } files[] = {{kUserBackupFileName, record.users_length, record.users_crc},
               {kQuestionBackupFileName, record.questions_length, record.questions_crc}};
  for (const auto& file : files) {
    // Only a backup left under its temporary name is renamed: the backups themselves are not
    // read for it.
    if (KindOfName(data, BackupTemporaryPath(data_path + file.name)) != NameKind::kOrdinaryFile)
      continue;
    std::vector<std::uint8_t> bytes;
    Status error;
    // The content decides, not the name. Temporaries from a run stopped before its record was
    // renamed do not match the old record, and the old backup under its own name is found instead,
    // so it is not replaced.
    const std::string found =
        FindBackup(data, data_path, file.name, file.length, file.crc, &bytes, &error);
    CheckIo(error);
    if (found.empty() || found == data_path + file.name) continue;
    if (KindOfName(data, data_path + file.name) == NameKind::kOther) {
      TellLinkRemoved(run, file.name);
    }
    CheckIo(RenameFile(data, found, data_path + file.name));
    renamed = true;
  }
  // Makes the renames durable before the caller reuses the temporary names. Otherwise a power cut
  // could bring an old name back on top of newly written bytes.
  if (renamed) CheckIo(SyncDirectoryOf(data, data_path + kBackupPairFileName));
}

}  // namespace

std::string BackupTemporaryPath(const std::string& backup) {
  // Swaps the last three characters, so the name must end in a three-letter extension: "X.BAK"
  // becomes "X.BK$" and "X.PAR" becomes "X.PR$". The two endings differ, so a backup and the
  // record with the same stem do not share a temporary.
  return backup.substr(0, backup.size() - 3) + (backup.ends_with(".PAR") ? "PR$" : "BK$");
}

std::vector<std::uint8_t> EncodeBackupPairRecord(const BackupPairRecord& record) {
  // Postings beyond the number of question positions are left out, which keeps the count within
  // what the decoder accepts.
  const std::size_t reported = std::min(record.reported.size(), kMaxReported);
  std::vector<std::uint8_t> bytes(kFixedSize + reported * kQuestionSize + 4);
  std::copy(std::begin(kRecordTag), std::end(kRecordTag), bytes.begin());
  // Offsets count from behind the tag. The night's eighth byte, at[9], is not written and keeps
  // the zero the vector was created with.
  std::uint8_t* at = bytes.data() + 4;
  EncodeFixed16(at, kRecordVersion);
  EncodeFixed16(at + 2, static_cast<std::uint16_t>(record.night.year));
  at[4] = static_cast<std::uint8_t>(record.night.month);
  at[5] = static_cast<std::uint8_t>(record.night.day);
  at[6] = static_cast<std::uint8_t>(record.night.hour);
  at[7] = static_cast<std::uint8_t>(record.night.minute);
  at[8] = static_cast<std::uint8_t>(record.night.second);
  at += 10;
  EncodeFixed32(at, record.users_length);
  EncodeFixed32(at + 4, record.users_crc);
  EncodeFixed32(at + 8, record.questions_length);
  EncodeFixed32(at + 12, record.questions_crc);
  EncodeFixed16(at + 16, static_cast<std::uint16_t>(reported));
  // The steps 4, 10 and 18 add up to 32, the fixed size, so at now points to the first question,
  // or to the CRC when there is none.
  at += 18;
  for (std::size_t i = 0; i < reported; ++i, at += kQuestionSize) {
    const Posting& posting = record.reported[i];
    EncodeFixed16(at, static_cast<std::uint16_t>(posting.question.position));
    // The signed value is stored by its bit pattern and cast back on reading: -1 is written as
    // 0xFFFFFFFF and read as -1.
    EncodeFixed32(at + 2, static_cast<std::uint32_t>(posting.high_before));
    const auto question = posting.question.question.bytes();
    std::copy(question.begin(), question.end(), at + 6);
  }
  // The loop has left at on the last four bytes, which stay out of the checksum because they
  // receive it.
  const std::vector<std::uint8_t> covered(bytes.begin(), bytes.end() - 4);
  EncodeFixed32(at, Crc32(covered));
  return bytes;
}

// Refuses the bytes unless tag, version, exact size and CRC all fit. The fields are filled after
// these tests, so on false the record holds its defaults.
bool DecodeBackupPairRecord(const std::vector<std::uint8_t>& bytes, BackupPairRecord* record) {
  *record = BackupPairRecord{};
  // At least 36 bytes are required, so the version at offset 4 and the count at offset 30 can be
  // read before the exact size is known.
  if (bytes.size() < kFixedSize + 4 ||
      !std::equal(std::begin(kRecordTag), std::end(kRecordTag), bytes.begin())) {
    return false;
  }
  const std::uint8_t* at = bytes.data() + 4;
  if (DecodeFixed16(at) != kRecordVersion) return false;
  const std::size_t reported = DecodeFixed16(at + 26);
  // The count has to explain the size exactly: two questions need 32 + 2 * 1430 + 4 = 2896 bytes,
  // and one byte more or less is refused. The limit on the count is tested before the size is
  // worked out from it.
  if (reported > kMaxReported || bytes.size() != kFixedSize + reported * kQuestionSize + 4) {
    return false;
  }
  const std::vector<std::uint8_t> covered(bytes.begin(), bytes.end() - 4);
  if (DecodeFixed32(bytes.data() + bytes.size() - 4) != Crc32(covered)) return false;
  record->night.year = DecodeFixed16(at + 2);
  record->night.month = at[4];
  record->night.day = at[5];
  record->night.hour = at[6];
  record->night.minute = at[7];
  record->night.second = at[8];
  at += 10;
  record->users_length = DecodeFixed32(at);
  record->users_crc = DecodeFixed32(at + 4);
  record->questions_length = DecodeFixed32(at + 8);
  record->questions_crc = DecodeFixed32(at + 12);
  // Passes the four file fields and the count, which was read earlier, and reaches the first
  // question at offset 32.
  at += 18;
  for (std::size_t i = 0; i < reported; ++i, at += kQuestionSize) {
    Posting posting{.question = {.position = DecodeFixed16(at), .question = {}},
                    .high_before = static_cast<std::int32_t>(DecodeFixed32(at + 2))};
    std::copy_n(at + 6, QuestionRecord::kSize, posting.question.question.bytes().begin());
    record->reported.push_back(std::move(posting));
  }
  return true;
}

std::string NightOf(const BackupPairRecord& record) {
  const LocalDateTime& night = record.night;
  return FormatDatePicture("mm/dd/yyyy", night.year, night.month, night.day) + " " +
         FormatTimePicture("hh:mm:ss", night.hour, night.minute, night.second);
}

// Missing, not an ordinary file, unreadable and damaged all give false alike; a caller that must
// tell them apart has to look at the names itself, as ReadBackupPair does.
bool ReadBackupPairRecord(FileSystem& files, const std::string& data_path,
                          BackupPairRecord* record) {
  std::vector<std::uint8_t> bytes;
  const std::string path = data_path + kBackupPairFileName;
  if (KindOfName(files, path) != NameKind::kOrdinaryFile ||
      ReadWhole(files, path, &bytes) != dos::kOk) {
    return false;
  }
  return DecodeBackupPairRecord(bytes, record);
}

Status ReadBackupPair(FileSystem& files, const std::string& data_path, BackupPair* pair) {
  *pair = BackupPair{};
  if (!ReadBackupPairRecord(files, data_path, &pair->record)) {
    // With no usable record, one existing name of the three is enough for kUnknown; kNone means
    // that all three are missing.
    const bool any = KindOfName(files, data_path + kUserBackupFileName) != NameKind::kMissing ||
                     KindOfName(files, data_path + kQuestionBackupFileName) != NameKind::kMissing ||
                     KindOfName(files, data_path + kBackupPairFileName) != NameKind::kMissing;
    pair->state = any ? BackupPair::State::kUnknown : BackupPair::State::kNone;
    return Status();
  }
  const BackupPairRecord& record = pair->record;
  Status error;
  const bool users = !FindBackup(files, data_path, kUserBackupFileName, record.users_length,
                                 record.users_crc, &pair->users, &error)
                          .empty();
  // A failed read is returned as an error and not reported as a mixed pair, since it says nothing
  // about the content.
  if (!error.ok()) return error;
  const bool questions =
      !FindBackup(files, data_path, kQuestionBackupFileName, record.questions_length,
                  record.questions_crc, &pair->questions, &error)
           .empty();
  if (!error.ok()) return error;
  pair->state = users && questions ? BackupPair::State::kWhole : BackupPair::State::kMixed;
  // One matching file alone is not handed out: both buffers are emptied, so a caller cannot
  // combine it with a file from another night.
  if (!users || !questions) {
    pair->users.clear();
    pair->questions.clear();
  }
  return Status();
}

void WriteBackupPair(RunContext& run, const std::vector<std::uint8_t>& users,
                     const std::vector<std::uint8_t>& questions, std::uint32_t users_mode,
                     std::uint32_t questions_mode, const std::vector<Posting>& reported,
                     const std::function<void()>& name_with_temporaries) {
  const std::string data_path = run.config().DataPath();
  // Has to run before the first write below. After a stopped run a temporary may be the sole copy
  // of a backup the current record describes, and writing the new pair would destroy it.
  FinishStoppedReplacement(run, data_path);

  const std::string pair_path = data_path + kBackupPairFileName;
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& bytes;
    std::uint32_t mode;
  } backups[] = {{kUserBackupFileName, users, users_mode},
                 {kQuestionBackupFileName, questions, questions_mode}};
  // Both backups are written in full under their temporary names while the last pair still stands
  // untouched under its own names.
  for (const auto& backup : backups) {
    const std::string temporary = BackupTemporaryPath(data_path + backup.name);
    WriteFlushed(run, temporary, BackupTemporaryPath(backup.name), backup.bytes, backup.mode);
  }
  BackupPairRecord record{.night = run.clock().Now(),
                          .users_length = static_cast<std::uint32_t>(users.size()),
                          .users_crc = Crc32(users),
                          .questions_length = static_cast<std::uint32_t>(questions.size()),
                          .questions_crc = Crc32(questions),
                          .reported = reported};
  // The stored night has no place for hundredths, so the record is brought to whole seconds as a
  // decoded one would be.
  record.night.hundredths = 0;
  const std::string record_temporary = BackupTemporaryPath(pair_path);
  // The record describes both files and carries question data, so it gets just the permissions
  // both share: 0644 and 0600 give 0600. The mask 0777 drops the special bits.
  WriteFlushed(run, record_temporary, BackupTemporaryPath(kBackupPairFileName),
               EncodeBackupPairRecord(record), users_mode & questions_mode & 0777);
  // The optional callback runs at the one point where all three temporaries are complete and none
  // has been renamed.
  if (name_with_temporaries) name_with_temporaries();
  FileSystem& files = run.files();
  // Puts the temporary names on disk before the record is renamed; a new record must not survive a
  // power cut that loses the files it describes.
  CheckIo(SyncDirectoryOf(files, pair_path));

  // The new pair becomes the last one here.
  if (KindOfName(files, pair_path) == NameKind::kOther) TellLinkRemoved(run, kBackupPairFileName);
  // This single rename switches pairs. Before it the old record matches the old backups; after it
  // the new record matches the temporaries, which FindBackup also accepts, so a stop on either
  // side leaves a whole pair.
  CheckIo(RenameFile(files, record_temporary, pair_path));
  CheckIo(SyncDirectoryOf(files, pair_path));
  // These names need no flush of their own: where a power cut takes a rename back, the backup
  // is found under its temporary name, and the next pair renames it first.
  for (const auto& backup : backups) {
    const std::string path = data_path + backup.name;
    if (KindOfName(files, path) == NameKind::kOther) TellLinkRemoved(run, backup.name);
    // A stop between these renames leaves one backup under its final name and one under its
    // temporary name, and each is still found by its CRC.
    CheckIo(RenameFile(files, BackupTemporaryPath(path), path));
  }
}

// True tells the caller that the set-aside journal was modified later than the existing backup
// files. The user is then told to compare the data files with the backups and remove the journal.
bool BackupsHeldForSetAsideJournal(RunContext& run) {
  FileSystem& files = run.files();
  const std::string data_path = run.config().DataPath();
  std::int64_t set_aside = 0;
  if (KindOfName(files, data_path + kSetAsideJournalFileName) == NameKind::kMissing) return false;
  CheckIo(ModifiedAt(files, data_path + kSetAsideJournalFileName, &set_aside));
  bool any = false;
  std::int64_t newest = 0;
  for (const char* name : {kUserBackupFileName, kQuestionBackupFileName, kBackupPairFileName}) {
    // Missing files have no time and are passed over, so one remaining backup is enough for the
    // comparison.
    if (KindOfName(files, data_path + name) == NameKind::kMissing) continue;
    std::int64_t modified = 0;
    CheckIo(ModifiedAt(files, data_path + name, &modified));
    // The first time found is taken as it is, so the starting zero does not count as a date and
    // times before it compare correctly.
    newest = any ? std::max(newest, modified) : modified;
    any = true;
  }
  // Equal times do not hold the backups: a journal at 500 against a newest backup at 500 gives
  // false, while 501 gives true. With no backup at all there is nothing to keep.
  if (!any || set_aside <= newest) return false;
  LogAndShow(run, std::string("-----") + kUserBackupFileName + " and " + kQuestionBackupFileName +
                      " kept: " + kSetAsideJournalFileName +
                      " is newer; remove it once the data files are compared with them.");
  return true;
}

}  // namespace kvot
