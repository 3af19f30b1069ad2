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
//      end and beyond for one pass, and looked at through views of a few megabytes: a record
//      that has every configured flag is passed over, any other is looked up in the sorted
//      UserTable (skipping the search for names that no door user has) and, when its user owes
//      a vote, goes into the plan with the flags it lacks;
//   6. the plan is applied: its records are read again and written back with their new flags,
//      in runs of neighbours, and flushed to disk (a dry run tells the plan instead); the lock
//      is released;
//   7. the number of users who gain a flag is logged.
#include "maintenance/task2_mandatory_flags.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "maintenance/failure_lines.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/dos_error.h"
#include "platform/file_view.h"
#include "platform/text_format.h"
#include "shared/locked_file.h"
#include "shared/night_files.h"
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

// The configured flags of each set that the record's flag bytes lack.
std::array<std::uint8_t, 4> Lacking(const std::uint8_t* flags,
                                    const std::array<std::uint8_t, 4>& wanted) {
  std::array<std::uint8_t, 4> lacking{};
  for (std::size_t set = 0; set < kFlagSets; ++set) {
    lacking[set] = static_cast<std::uint8_t>(wanted[set] & ~flags[set]);
  }
  return lacking;
}

bool AnyFlag(const std::array<std::uint8_t, 4>& flags) {
  return flags != std::array<std::uint8_t, 4>{};
}

// The plan of the locked USERS.BBS: every record whose user needs the flags and lacks one of
// them, looked at through views of a few megabytes.
template <class Record>
void PlanUserPass(RecordFile& file, const UserTable& users, const QuestionSet& mandatory,
                  FlagPlan* plan) {
  const std::uint32_t records = RecordsNow(file);
  static_assert(Record::kName.offset == 0 && Record::kFlags.offset > kNameFieldSize<Record>);
  constexpr std::size_t kNameSize = kNameFieldSize<Record>;
  const std::uint32_t view_records = static_cast<std::uint32_t>(kViewBytes / Record::kSize);
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(view_records) * kFlagSets);
  std::vector<std::uint32_t> lacking;  // records of the view that lack a configured flag
  std::vector<std::uint8_t> names;     // their names
  const UserNameFilter door_names(users);
  FileView view;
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
      if (AnyFlag(Lacking(&flags[i * kFlagSets], plan->wanted))) lacking.push_back(i);
    }
    names.resize(lacking.size() * kNameSize);
    if (!view.GatherChosen(start, Record::kSize, kNameSize, lacking.data(), lacking.size(),
                           names.data())) {
      RunError(dos::kReadPastEnd, CutShortLine(file));
    }
    for (std::size_t k = 0; k < lacking.size(); ++k) {
      const std::uint32_t i = lacking[k];
      const std::span<const std::uint8_t> name = StringFieldBytes(
          std::span<const std::uint8_t>(&names[k * kNameSize], kNameSize), Record::kName);
      const FoundUser found =
          door_names.MayHold(name) ? FindUser(users, name, mandatory) : FoundUser{};
      // A BBS user without a door record has not voted at all.
      if (found.position != 0 && found.missing.none()) continue;
      plan->changes.push_back(
          {.record = first + i, .gained = Lacking(&flags[i * kFlagSets], plan->wanted)});
      if (plan->first_names.size() < kNamesTold)
        plan->first_names.emplace_back(name.begin(), name.end());
    }
    view.Unmap();
    first += count;
  }
}

// Writes the plan's records back with the flags they gain, in runs of neighbours; the other
// records are not written at all.
template <class Record>
void WriteFlags(RecordFile& file, const FlagPlan& plan) {
  const std::uint32_t write_records =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kWriteBytes / Record::kSize));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(write_records) * Record::kSize);
  for (std::size_t k = 0; k < plan.changes.size();) {
    std::uint32_t run_length = 1;
    const std::uint32_t run_start = plan.changes[k].record;
    while (k + run_length < plan.changes.size() && run_length < write_records &&
           plan.changes[k + run_length].record == run_start + run_length) {
      ++run_length;
    }
    CheckIo(file.Seek(run_start));
    if (file.ReadExact(out.data(), run_length) != dos::kOk) {
      RunError(dos::kReadPastEnd, CutShortLine(file));
    }
    for (std::uint32_t i = 0; i < run_length; ++i) {
      Record::MergeFlagsOf(
          std::span<std::uint8_t, Record::kSize>(&out[i * Record::kSize], Record::kSize),
          plan.changes[k + i].gained);
    }
    CheckIo(file.Seek(run_start));
    CheckIo(file.WriteRecords(out.data(), run_length));
    k += run_length;
  }
}

// Ends the pass over USERS.BBS, and the task with its last line.  What the pass wrote is
// flushed after the unlock: the BBS waits on that lock, and a stop before the flush loses only
// flags, which the next night sets again.
void EndUserPass(RunContext& run, FlagPlan& plan, bool written) {
  if (plan.work == FlagPlan::Work::kUserPass) {
    if (!UnlockWholeFile(plan.users)) Halt(kExitLockTimeout, UnlockFailedLine(plan.users));
    if (written) CheckIo(plan.users.file().Sync());
    CheckIo(plan.users.Close());
  }
  const std::string users = Decimal(static_cast<long long>(plan.changes.size()));
  LogAndShowDone(run, "-----Flags set for " + users + " users.",
                 "-----Flags would be set for " + users + " users.");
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

FlagPlan PlanMandatoryFlags(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 2.     Setting Flags For Mandatory Voting.");

  const ConfigRecord& config = run.config();
  const std::uint16_t record_size = BbsUserRecordSize(config.BbsSoftware());
  if (record_size != 0) {
    RecordFile users(run.files());
    const Status rc = OpenUsersFile(users, config);
    if (!rc.ok()) Halt(kExitUsersBbsNotFound, FailedFileLine(rc));
    CheckIo(users.Close());
  }

  RecordFile question_file(run.files());
  CheckIo(OpenQuestionFile(question_file, config));
  PassLock lock(question_file);
  LockForPass(run, lock);
  const std::uint32_t records = RecordsNow(question_file);
  CheckRecordCount(question_file, records, QuestionTable::kPositions);
  CheckIo(state.questions.Load(question_file, records));
  UnlockAfterPass(lock);
  CheckIo(question_file.Close());

  FlagPlan plan(run.files());
  const QuestionSet mandatory = MandatoryQuestions(state.questions);
  if (mandatory.none()) {
    LogAndShow(run, "-----No mandatory questions.");
    return plan;
  }
  const std::string questions = Decimal(static_cast<long long>(mandatory.count()));
  LogAndShowDone(run, "-----Setting flags for " + questions + " mandatory questions.",
                 "-----Flags would be set for " + questions + " mandatory questions.");
  for (int set = 0; set < 4; ++set) {
    plan.wanted[static_cast<std::size_t>(set)] = config.MandatoryFlags(set);
  }
  plan.work = FlagPlan::Work::kNoUsers;
  if (record_size == 0) return plan;

  // USERS.BBS is opened anew: a file renamed into its place since is the one flagged.  It is
  // locked from byte 0 through its end and beyond: the BBS may lock a record by its own bytes,
  // or by the record-lock rule with that record as the start, and neither may write between
  // this pass's read and its write.
  CheckIo(OpenUsersFile(plan.users, config));
  if (!LockWholeFile(plan.users, run.lock_retry())) {
    run.CheckBreak();
    Halt(kExitLockTimeout, LockTimeoutLine(plan.users, run.lock_retry()));
  }
  plan.work = FlagPlan::Work::kUserPass;
  if (record_size == Ra111UserRecord::kSize) {
    PlanUserPass<Ra111UserRecord>(plan.users, state.users, mandatory, &plan);
  } else {
    PlanUserPass<Ra200UserRecord>(plan.users, state.users, mandatory, &plan);
  }
  return plan;
}

void Tell(RunContext& run, RunState&, FlagPlan& plan) {
  if (plan.work == FlagPlan::Work::kNone) return;
  if (!plan.changes.empty()) {
    std::string list;
    for (const std::string& name : plan.first_names) list += (list.empty() ? "" : ", ") + name;
    if (plan.changes.size() > plan.first_names.size()) list += ", ...";
    TellWould(run, "would set flags on " + Decimal(static_cast<long long>(plan.changes.size())) +
                       " BBS users: " + list);
  }
  EndUserPass(run, plan, false);
}

void Apply(RunContext& run, RunState&, FlagPlan& plan) {
  if (plan.work == FlagPlan::Work::kNone) return;
  if (plan.work == FlagPlan::Work::kUserPass && !plan.changes.empty()) {
    if (plan.users.record_size() == Ra111UserRecord::kSize) {
      WriteFlags<Ra111UserRecord>(plan.users, plan);
    } else {
      WriteFlags<Ra200UserRecord>(plan.users, plan);
    }
  }
  EndUserPass(run, plan, !plan.changes.empty());
}

}  // namespace kvot
