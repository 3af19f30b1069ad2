// The maintenance run, one straight sequence:
//   1. the locking layer is initialised and the lock retry set to 5 retries of 3 x 500 ms;
//   2. the screen is cleared and the cursor hidden;
//   3. KVOT.CFG is opened, locked, read and unlocked;
//   4. the header window is drawn and the log header line made;
//   5. the run lock of DataPath is taken, for the rest of the run: one run at a time; the log
//      header line is appended to the maintenance log once it is (a run that never gets it
//      writes the line with the exit handler's in one append, not among the other run's lines);
//   6. the user files must be those of the configured BBS software (exit code 8 otherwise), and
//      what an interrupted run began is finished or set aside (maintenance/pack_recovery.h);
//   7. the maintenance tasks run in their fixed order: Task 1 purges door users missing from the
//      BBS, Task 2 sets the mandatory-voting flags, Task 3 moves expired questions out, Task 4
//      packs the door's data files; the break key is checked between them and after the last;
//   8. the elapsed time is shown, the maintenance log is flushed to disk (as everything else
//      the run wrote already is) and the run ends with exit code 0, or with 7 when the report
//      of an expired question could not be posted.
// `ztk --recover` (RunMode::kRecoverOnly) loads the configuration, takes the run lock and runs
// the recovery of step 6 alone; `ztk --undo` (RunMode::kUndo) loads the configuration and
// copies the last backup pair back (maintenance/undo_night.h).
// The header, the recovery, Tasks 1 to 4 and the undo each decide a plan first (taking the
// locks of their pass); the run then applies it, or, in a dry run (RunOptions::dry_run), tells
// it on standard output and changes nothing (Carry, with the carrier the run was made with).
// A dry run goes through the same steps as the run.
// Any other end throws RunExit, which the exit handler turns into log and screen lines (and
// lines on standard error where no screen shows them), the last naming the file and the reason.
#include "maintenance/maintenance_run.h"

#include "maintenance/exit_handler.h"
#include "maintenance/failure_lines.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_recovery.h"
#include "maintenance/run_exit.h"
#include "maintenance/run_lock.h"
#include "maintenance/run_state.h"
#include "maintenance/task1_purge_users.h"
#include "maintenance/task2_mandatory_flags.h"
#include "maintenance/task3_move_questions.h"
#include "maintenance/task4_pack_files.h"
#include "maintenance/task_lines.h"
#include "maintenance/undo_night.h"
#include "maintenance/user_files_check.h"
#include "platform/clock.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/text_format.h"
#include "platform/window.h"
#include "shared/config_record.h"
#include "shared/locked_file.h"
#include "shared/night_files.h"
#include "shared/range_check.h"

namespace kvot {
namespace {

std::string TodayInLogPicture(const LocalDateTime& now) {
  return FormatDatePicture("MM/DD/yyyy", now.year, now.month, now.day);
}

}  // namespace

void LoadMaintenanceConfiguration(RunContext& run, const std::string& path) {
  RecordFile& file = run.config_file();
  if (const Status rc = file.Open(path, ConfigRecord::kSize, kOpenReadWrite); !rc.ok()) {
    Halt(kExitNoConfiguration, FailedFileLine(rc));
  }
  if (!LockRecords(file, 1, 1, run.lock_retry())) {
    run.CheckBreak();
    Halt(kExitLockTimeout, LockTimeoutLine(file, run.lock_retry()));
  }
  if (const Status read = file.ReadExact(run.config().bytes().data(), 1); !read.ok()) {
    file.Close();  // releases the lock with the handle
    RunError(read);
  }
  if (!UnlockRecords(file, 1, 1)) Halt(kExitLockTimeout, UnlockFailedLine(file));
  // The record carries no version: a file of this version is one record of this size.
  if (file.record_size() != ConfigRecord::kSize) Halt(kExitWrongVersion);
}

HeaderPlan PlanHeader(RunContext& run) { return {.now = run.clock().Now()}; }

void Tell(RunContext& run, HeaderPlan& plan) {
  // The log stays as it is: the exit handler's lines, if any, go to standard output.  A log
  // that the run could neither append to nor create ends the dry run as it would the run.
  if (!run.config().MaintLogPath().empty())
    CheckIo(MayWriteMaintenanceLog(run.files(), run.config()));
  run.Tell("Dry run of the maintenance for " + TodayInLogPicture(plan.now) +
           ": nothing is written, posted or logged.");
}

void Apply(RunContext& run, HeaderPlan& plan) {
  Window header(run.screen(), WindowOptions{.left = 1,
                                            .top = 1,
                                            .right = Screen::kColumns,
                                            .bottom = 6,
                                            .window_attr = 0x1F,
                                            .frame_attr = 0x1F,
                                            .title_attr = 0x1B,
                                            .save_underneath = false,
                                            // an effect for the eye, left out from cron
                                            .explode = run.screen().renderer() != nullptr,
                                            .explode_delay_ms = 5,
                                            .sleeper = &run.env().sleeper});
  header.Open();

  run.set_screen_row(1);
  run.ProgressLine(CenterText(kMaintenanceTitle, 78), 0x1F);
  run.set_screen_row(7);
  run.ProgressLine(CenterText("Daily Maintenance for " + TodayInLogPicture(plan.now) + ".", 78),
                   0x0E);
  run.ProgressLine("", 0x0F);

  run.set_error_log_path(run.config().MaintLogPath());
  // The header line waits for the run lock (RunMaintenance), and a run that never gets it
  // writes it with the exit handler's lines in one append.
  run.HoldLog();
  run.Log({" Daily Maintenance for : " + LogStamp(plan.now) + "."});
}

void WriteHeader(RunContext& run) { Carry(run, PlanHeader(run)); }

void RecoverOnly(RunContext& run, RunLock& run_lock) {
  run.set_error_log_path(run.config().MaintLogPath());
  run_lock.Take(run);
  // The log tells when a recovery at boot found something to do.
  if (KindOfName(run.files(), JournalPath(run.config())) != NameKind::kMissing) {
    run.Log({" Recovery of an interrupted run : " + LogStamp(run.clock().Now()) + "."});
  }
  RunState state;
  Carry(run, state, PlanRecoveryStep(run, state));
  // The recovery's write finishes whenever the break key comes; it then ends with 255, as a
  // run does.
  run.CheckBreak();
}

RunOutcome RunTasks(RunContext& run) {
  RunState state;
  RunOutcome outcome;
  // Before anything is written: user files of another BBS version would be ruined.
  CheckUserFiles(run);
  Carry(run, state, PlanRecoveryStep(run, state));
  run.CheckBreak();
  Carry(run, state, PlanUserPurge(run, state));
  run.CheckBreak();
  Carry(run, state, PlanMandatoryFlags(run, state));
  run.CheckBreak();
  outcome |= Carry(run, state, PlanQuestionMoves(run, state));
  run.CheckBreak();
  Carry(run, state, PlanDataFilesPack(run, state));
  // The pack step finishes whenever the break key comes; the run ends with 255 after it.
  run.CheckBreak();
  return outcome;
}

void Tell(RunContext&, ElapsedTime&) {}

void Apply(RunContext& run, ElapsedTime&) { WriteElapsedTime(run); }

void WriteElapsedTime(RunContext& run) {
  Screen& screen = run.screen();
  screen.SetCursorShape(CursorShape::kNormal);
  // Hours are not shown.
  const std::int64_t elapsed =
      (run.clock().MonotonicMilliseconds() - run.start_milliseconds()) / 1000;
  const std::int64_t minutes = (elapsed % 3600) / 60;
  const std::int64_t seconds = elapsed % 60;
  run.ProgressLine("        Active : " + Decimal(minutes) + ":" + Decimal(seconds), 0x0F);
  run.set_screen_row(run.screen_row() + 1);
  screen.SetCursor(RunContext::ScreenRowOf(run.screen_row()), RunContext::ScreenColumnOf(1));
  screen.Present();
}

int RunMaintenance(RunContext& run, const std::vector<std::string>& arguments) {
  RunExit end = RunExit::Code(kExitComplete);
  RunLock run_lock(run.files());  // held until the run has ended
  try {
    run.set_start_milliseconds(run.clock().MonotonicMilliseconds());
    run.lock_retry().SetLockRetry(5, 3);
    Screen& screen = run.screen();
    screen.Clear(0x0F);
    screen.SetCursorShape(CursorShape::kHidden);
    screen.Present();

    LoadMaintenanceConfiguration(run, ConfigFilePath(arguments));
    run.CheckBreak();
    switch (run.mode()) {
      case RunMode::kRecoverOnly:
        RecoverOnly(run, run_lock);
        break;
      case RunMode::kUndo:
        UndoLastNight(run, run_lock);
        break;
      case RunMode::kNight: {
        WriteHeader(run);
        run.CheckBreak();
        run_lock.Take(run);
        run.ReleaseLog();
        const RunOutcome outcome = RunTasks(run);
        Carry(run, ElapsedTime{});
        if (outcome.report_not_posted) end = RunExit::Code(kExitReportNotPosted);
        break;
      }
    }
    run.SyncLog();
  } catch (const RunExit& exit) {
    end = exit;
  } catch (const RangeCheckError& error) {
    // A position outside a table of 1000 users or 30 questions.
    end = RunExit::RuntimeError(kRangeCheckError, error.where());
  }
  ExitHandler(run, end);
  return end.code();
}

}  // namespace kvot
