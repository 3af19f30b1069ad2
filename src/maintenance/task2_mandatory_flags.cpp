// Task 2: the configured flags are set on every BBS user who still owes a vote on a live
// mandatory question.
//
//   1. title line (log and screen);
//   2. USERS.BBS must open (exit code 4), for Remote Access 1.11 and 2.0 only, and is closed
//      again at once;
//   3. KVOT2.DAT is opened, locked for one pass (exit code 3), read into QuestionTable with the
//      count taken once the lock is granted, unlocked and closed;
//   4. without a live mandatory question the task ends here;
//   5. USERS.BBS is opened anew (a failure now is a run-time I/O error), so that a file put in
//      its place by a rename since is the one flagged, locked from its first byte through its
//      end and beyond for one pass, and
//      looked at through views of a few megabytes: a record that has every configured flag
//      is passed over, any other is looked up in the sorted UserTable (skipping the search for
//      names that no door user has) and, when its user owes a vote, written back with the
//      flags it lacks, in runs of neighbours; what was written is flushed to disk, and then the
//      lock is released;
//   6. the number of users who gained a flag is logged.
#include "maintenance/task2_mandatory_flags.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "maintenance/failure_lines.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/file_view.h"
#include "shared/locked_file.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// USERS.BBS is looked at through views of about this many bytes; the pages of one view are
// given back before the next is made, so memory stays small however large the file is.
constexpr std::size_t kViewBytes = 2 * 1024 * 1024;
// Records that changed are written back from a buffer of this many bytes at most.
constexpr std::size_t kWriteBytes = 64 * 1024;
// A dry run names this many of the users who would gain flags.
constexpr std::size_t kNamesTold = 5;

// A user record's name field (length byte and characters) and its four flag bytes, as the
// pass gathers them from every record of a view.
template <class Record>
constexpr std::size_t kNameFieldSize = Record::kName.capacity + 1;
constexpr std::size_t kFlagSets = 4;

// Whether the record's flag bytes lack one of the configured flags.
bool LacksAFlag(const std::uint8_t* flags, const std::array<std::uint8_t, 4>& wanted) {
  for (std::size_t set = 0; set < kFlagSets; ++set) {
    if ((flags[set] & wanted[set]) != wanted[set]) return true;
  }
  return false;
}

// Gives every record of the open USERS.BBS the flags it lacks where the user needs them, and
// writes back only the records that changed.  Returns the number of users that gained a flag.
template <class Record>
int FlagUsers(RunContext& run, RecordFile& file, const UserTable& users,
              const QuestionSet& mandatory, const std::array<std::uint8_t, 4>& wanted,
              std::vector<std::string>* first_names) {
  // Bytes 0 through the end and beyond: the BBS may lock a record by its own bytes, or by the
  // record-lock rule with that record as the start, and neither may write between this pass's
  // read and its write.
  if (!LockWholeFile(file, run.lock_retry())) {
    run.CheckBreak();
    Halt(kExitLockTimeout, LockTimeoutLine(file, run.lock_retry()));
  }
  const std::uint32_t records = RecordsNow(file);

  static_assert(Record::kName.offset == 0 && Record::kFlags.offset > kNameFieldSize<Record>);
  constexpr std::size_t kNameSize = kNameFieldSize<Record>;
  const std::uint32_t view_records = static_cast<std::uint32_t>(kViewBytes / Record::kSize);
  const std::uint32_t write_records =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kWriteBytes / Record::kSize));
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(view_records) * kFlagSets);
  std::vector<std::uint32_t> lacking;  // records of the view that lack a configured flag
  std::vector<std::uint8_t> names;     // their names
  std::vector<std::uint8_t> out(static_cast<std::size_t>(write_records) * Record::kSize);
  const UserNameFilter door_names(users);
  FileView view;
  int flagged = 0;
  for (std::uint32_t first = 0; first < records;) {
    const std::uint32_t count = std::min(view_records, records - first);
    const std::uint64_t start = static_cast<std::uint64_t>(first) * Record::kSize;
    CheckIo(view.Map(file.file(), start, static_cast<std::size_t>(count) * Record::kSize));
    // A user who has every configured flag already gains none, whatever he owes: only the
    // others' names are looked at.
    // (A failed gather is another program cutting the file short during the pass.)
    if (!view.Gather(start + Record::kFlags.offset, Record::kSize, kFlagSets, count,
                     flags.data())) {
      RunError(dos::kReadPastEnd, CutShortLine(file));
    }
    lacking.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (LacksAFlag(&flags[i * kFlagSets], wanted)) lacking.push_back(i);
    }
    names.resize(lacking.size() * kNameSize);
    if (!view.GatherChosen(start, Record::kSize, kNameSize, lacking.data(), lacking.size(),
                           names.data())) {
      RunError(dos::kReadPastEnd, CutShortLine(file));
    }

    // Records that gain a flag are written back in runs of neighbours; the others are not
    // written at all.
    std::uint32_t run_start = 0;
    std::uint32_t run_length = 0;
    auto write_run = [&] {
      if (run_length == 0) return;
      const std::uint64_t at = start + static_cast<std::uint64_t>(run_start) * Record::kSize;
      if (!view.Copy(at, run_length * Record::kSize, out.data())) {
        RunError(dos::kReadPastEnd, CutShortLine(file));
      }
      for (std::uint32_t i = 0; i < run_length; ++i) {
        Record::MergeFlagsOf(
            std::span<std::uint8_t, Record::kSize>(&out[i * Record::kSize], Record::kSize), wanted);
      }
      if (!run.dry_run()) {
        CheckIo(file.Seek(first + run_start));
        CheckIo(file.WriteRecords(out.data(), run_length));
      }
      run_length = 0;
    };
    for (std::size_t k = 0; k < lacking.size(); ++k) {
      const std::uint32_t i = lacking[k];
      if (run_length > 0 && (run_start + run_length != i || run_length == write_records)) {
        write_run();
      }
      const std::span<const std::uint8_t> name = StringFieldBytes(
          std::span<const std::uint8_t>(&names[k * kNameSize], kNameSize), Record::kName);
      const FoundUser found =
          door_names.MayHold(name) ? FindUser(users, name, mandatory) : FoundUser{};
      // A BBS user without a door record has not voted at all.
      if (found.position != 0 && found.missing.none()) continue;
      ++flagged;
      if (first_names->size() < kNamesTold) first_names->emplace_back(name.begin(), name.end());
      if (run_length == 0) run_start = i;
      ++run_length;
    }
    write_run();
    view.Unmap();
    first += count;
  }

  if (flagged > 0 && !run.dry_run()) CheckIo(file.file().Sync());
  if (!UnlockWholeFile(file)) Halt(kExitLockTimeout, UnlockFailedLine(file));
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
    RecordFile users;
    const int rc = users.Open(users_path, record_size, kOpenReadWrite);
    if (rc != dos::kOk) Halt(kExitUsersBbsNotFound, FailedFileLine(rc));
    CheckIo(users.Close());
  }

  RecordFile question_file;
  CheckIo(question_file.Open(config.DataPath() + kQuestionFileName, QuestionRecord::kSize,
                             kOpenReadWrite));
  PassLock lock(question_file);
  LockForPass(run, lock);
  const std::uint32_t records = RecordsNow(question_file);
  CheckRecordCount(question_file, records, QuestionTable::kPositions);
  CheckIo(state.questions.Load(question_file, records));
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
  std::vector<std::string> names;
  RecordFile users;
  if (record_size != 0) CheckIo(users.Open(users_path, record_size, kOpenReadWrite));
  if (record_size == Ra111UserRecord::kSize) {
    flagged = FlagUsers<Ra111UserRecord>(run, users, state.users, mandatory, wanted, &names);
  } else if (record_size == Ra200UserRecord::kSize) {
    flagged = FlagUsers<Ra200UserRecord>(run, users, state.users, mandatory, wanted, &names);
  }
  if (flagged > 0) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    if (static_cast<std::size_t>(flagged) > names.size()) list += ", ...";
    TellWould(run, "would set flags on " + Decimal(flagged) + " BBS users: " + list);
  }
  LogAndShow(run, "-----Flags set for " + Decimal(flagged) + " users.");
}

}  // namespace kvot
