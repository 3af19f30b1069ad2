// Task 2: the configured flags are set on every BBS user who still owes a vote on a live
// mandatory question.
//
//   1. title line (log and screen);
//   2. USERS.BBS must open (exit code 4), for Remote Access 1.11 and 2.0 only;
//   3. KVOT2.DAT is opened, locked over all its records (exit code 3) and read into
//      QuestionTable; it stays locked for Task 4;
//   4. without a live mandatory question the task ends here;
//   5. USERS.BBS is locked over all its records and streamed in blocks: each block is read,
//      every record in it is looked up in the sorted UserTable (skipping the search for names
//      that no door user has) and given the flags it lacks, and the block is written back in
//      place; then the lock is released;
//   6. the number of users who gained a flag is logged.
#include "maintenance/task2_mandatory_flags.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "shared/locked_file.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// At most this many bytes of USERS.BBS are read and written per system call.  Blocks much
// larger than this copy measurably slower between the page cache and the program.
constexpr std::size_t kUserBlockBytes = 64 * 1024;

// Rewrites every record of USERS.BBS with the flags merged in where the user needs them.
// Returns the number of users that gained at least one flag.
template <class Record>
int FlagUsers(const std::string& path, const UserTable& users, const QuestionSet& mandatory,
              const std::array<std::uint8_t, 4>& wanted) {
  SetOpenMode(kOpenReadWrite);
  RecordFile file;  // closing it on any early end releases the lock
  CheckIo(file.Open(path, Record::kSize, OpenMode()));
  std::uint32_t records = 0;
  CheckIo(file.SizeInRecords(&records));
  if (!LockRecords(file, 1, records)) Halt(kExitLockTimeout);

  const std::uint32_t block_records =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kUserBlockBytes / Record::kSize));
  std::vector<std::uint8_t> block(static_cast<std::size_t>(block_records) * Record::kSize);
  const UserNameFilter door_names(users);
  int flagged = 0;
  for (std::uint32_t first = 0; first < records;) {
    const std::uint32_t count = std::min(block_records, records - first);
    CheckIo(file.Seek(first));
    CheckIo(file.ReadExact(block.data(), count));
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::span<std::uint8_t, Record::kSize> record(block.data() + i * Record::kSize,
                                                          Record::kSize);
      const std::span<const std::uint8_t> name = Record::NameBytesOf(record);
      const FoundUser found =
          door_names.MayHold(name) ? FindUser(users, name, mandatory) : FoundUser{};
      // A BBS user without a door record has not voted at all.
      const bool owes_a_vote = found.position == 0 || found.missing.any();
      if (owes_a_vote && Record::MergeFlagsOf(record, wanted)) ++flagged;
    }
    // Every record is written back, whether it changed or not.
    CheckIo(file.Seek(first));
    CheckIo(file.WriteRecords(block.data(), count));
    first += count;
  }

  if (!UnlockRecords(file, 1, records)) Halt(kExitLockTimeout);
  CheckIo(file.Close());
  return flagged;
}

}  // namespace

QuestionSet MandatoryQuestions(const QuestionTable& questions) {
  QuestionSet mandatory;
  for (int q = 1; q <= questions.QuestionCount(); ++q) {
    const QuestionRecord& question = questions.At(q);
    if (question.Mandatory() != 0 && question.Deleted() == 0) {
      mandatory.set(static_cast<std::size_t>(q));
    }
  }
  return mandatory;
}

void SetMandatoryVotingFlags(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 2.     Setting Flags For Mandatory Voting.");

  const ConfigRecord& config = run.config();
  const std::uint16_t record_size = BbsUserRecordSize(config.BbsSoftware());
  const std::string users_path = config.UserFilesPath() + kUsersFileName;
  if (record_size != 0) {
    SetOpenMode(kOpenReadWrite);
    RecordFile users;
    if (users.Open(users_path, record_size, OpenMode()) != dos::kOk) Halt(kExitUsersBbsNotFound);
    users.Close();
  }

  SetOpenMode(kOpenReadWrite);
  HeldDataFile& question_file = state.question_file;
  CheckIo(question_file.file().Open(config.DataPath() + kQuestionFileName, QuestionRecord::kSize,
                                    OpenMode()));
  std::uint32_t records = 0;
  CheckIo(question_file.file().SizeInRecords(&records));
  if (!question_file.Lock(records)) Halt(kExitLockTimeout);
  CheckIo(state.questions.Load(question_file.file(), records));

  const QuestionSet mandatory = MandatoryQuestions(state.questions);
  if (mandatory.none()) {
    LogAndShow(run, "-----No mandatory questions.");
    return;
  }
  LogAndShow(run, "-----Setting flags for " + Decimal(static_cast<long long>(mandatory.count())) +
                      " mandatory questions.");

  std::array<std::uint8_t, 4> wanted;
  for (int set = 0; set < 4; ++set)
    wanted[static_cast<std::size_t>(set)] = config.MandatoryFlags(set);
  int flagged = 0;
  if (record_size == Ra111UserRecord::kSize) {
    flagged = FlagUsers<Ra111UserRecord>(users_path, state.users, mandatory, wanted);
  } else if (record_size == Ra200UserRecord::kSize) {
    flagged = FlagUsers<Ra200UserRecord>(users_path, state.users, mandatory, wanted);
  }
  LogAndShow(run, "-----Flags set for " + Decimal(flagged) + " users.");
}

}  // namespace kvot
