// Task 2: the configured flags are set on every BBS user who still owes a vote on a live
// mandatory question.
//
//   1. title line (log and screen);
//   2. USERS.BBS must open (exit code 4), for Remote Access 1.11 and 2.0 only; it is used
//      through this handle later;
//   3. KVOT2.DAT is opened, locked for one pass (exit code 3), read into QuestionTable with the
//      count taken once the lock is granted, unlocked and closed;
//   4. without a live mandatory question the task ends here;
//   5. USERS.BBS is locked from its first byte through its end and beyond for one pass, and
//      streamed in blocks: every record is looked up in the sorted UserTable (skipping the
//      search for names that no door user has) and given the flags it lacks, and only the
//      records that changed are written back, in runs; then the lock is released;
//   6. the number of users who gained a flag is logged.
#include "maintenance/task2_mandatory_flags.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "shared/locked_file.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

constexpr std::uint8_t kOpenReadWrite = 2;
// At most this many bytes of USERS.BBS are read and written per system call.  Blocks much
// larger than this copy measurably slower between the page cache and the program.
constexpr std::size_t kUserBlockBytes = 64 * 1024;

// Gives every record of the open USERS.BBS the flags it lacks where the user needs them, and
// writes back the records that changed.  Returns the number of users that gained a flag.
template <class Record>
int FlagUsers(RunContext& run, RecordFile& file, const UserTable& users,
              const QuestionSet& mandatory, const std::array<std::uint8_t, 4>& wanted) {
  // Bytes 0 through the end and beyond: the BBS may lock a record by its own bytes, or by the
  // record-lock rule with that record as the start, and neither may write between this pass's
  // read and its write.
  if (!LockWholeFile(file)) {
    run.CheckBreak();
    Halt(kExitLockTimeout);
  }
  const std::uint32_t records = RecordsNow(file);

  const std::uint32_t block_records =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kUserBlockBytes / Record::kSize));
  std::vector<std::uint8_t> block(static_cast<std::size_t>(block_records) * Record::kSize);
  const UserNameFilter door_names(users);
  int flagged = 0;
  for (std::uint32_t first = 0; first < records;) {
    const std::uint32_t count = std::min(block_records, records - first);
    CheckIo(file.Seek(first));
    CheckIo(file.ReadExact(block.data(), count));
    // Records that gained a flag are written back in runs of neighbours; the others are not
    // written at all.
    std::uint32_t run_start = 0;
    std::uint32_t run_length = 0;
    auto write_run = [&] {
      if (run_length == 0) return;
      CheckIo(file.Seek(first + run_start));
      CheckIo(file.WriteRecords(block.data() + run_start * Record::kSize, run_length));
      run_length = 0;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::span<std::uint8_t, Record::kSize> record(block.data() + i * Record::kSize,
                                                          Record::kSize);
      const std::span<const std::uint8_t> name = Record::NameBytesOf(record);
      const FoundUser found =
          door_names.MayHold(name) ? FindUser(users, name, mandatory) : FoundUser{};
      // A BBS user without a door record has not voted at all.
      const bool owes_a_vote = found.position == 0 || found.missing.any();
      if (owes_a_vote && Record::MergeFlagsOf(record, wanted)) {
        ++flagged;
        if (run_length == 0) run_start = i;
        ++run_length;
      } else {
        write_run();
      }
    }
    write_run();
    first += count;
  }

  if (!UnlockWholeFile(file)) Halt(kExitLockTimeout);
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
  RecordFile users;
  if (record_size != 0 && users.OpenWithMode(config.UserFilesPath() + kUsersFileName, record_size,
                                             kOpenReadWrite) != dos::kOk) {
    Halt(kExitUsersBbsNotFound);
  }

  RecordFile question_file;
  CheckIo(question_file.OpenWithMode(config.DataPath() + kQuestionFileName, QuestionRecord::kSize,
                                     kOpenReadWrite));
  PassLock lock(question_file);
  LockForPass(run, lock);
  CheckIo(state.questions.Load(question_file, RecordsNow(question_file)));
  UnlockAfterPass(lock);
  CheckIo(question_file.Close());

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
    flagged = FlagUsers<Ra111UserRecord>(run, users, state.users, mandatory, wanted);
  } else if (record_size == Ra200UserRecord::kSize) {
    flagged = FlagUsers<Ra200UserRecord>(run, users, state.users, mandatory, wanted);
  }
  LogAndShow(run, "-----Flags set for " + Decimal(flagged) + " users.");
}

}  // namespace kvot
