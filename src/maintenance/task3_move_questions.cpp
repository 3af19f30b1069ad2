// Task 3: for each question whose age (years x 365 + months x 30 + days since its StartDate)
// has reached DaysToRun, post a report to the sysop in the message base that
// OldQuestionFormat selects, and mark the question Deleted so that Task 4 packs it out.
//
//   1. title line (log and screen);
//   2. KVOT2.DAT must open (exit code 6); its count bounds the positions looked at;
//   3. the plan: each expired question, and each one the journal names, is read again under a
//      lock of KVOT2.DAT; one the journal names as posted by an interrupted run, with the same
//      answers and counts, moves without a report; one it names as being posted moves without
//      a report when its report is found in the base above the journal's number; one the backup
//      pair's record names as reported that night, whose report would be the same line for
//      line, moves without a report (the pair was restored by `ztk --undo` since); every other
//      expired question is to be reported (or moved without a report, with no base configured);
//   4. a dry run tells each move and the report it would post (or why it could not), and ends
//      the task with its last lines;
//   5. otherwise each report is posted: the question is read again under the lock just before
//      its report is built, so that the report holds the votes the question leaves with; once
//      the base is open, a POSP entry with the question as reported and the base's highest
//      message number is flushed to the journal; the report is saved (the save flushes the
//      base); the entry becomes POST before the next question;
//   6. what saves stopped on an earlier night left beside the base's messages, and no save
//      holds, is removed (a Fido save's temporary file), with or without a posting tonight;
//   7. "questions were moved", and the lines of a posting that failed.
//
// DaysToRun 0 disables moving, as the editor tells the sysop; a new configuration holds 0.
// A question is marked only once its report is saved: one whose posting failed stays in the
// question file with its votes and is tried again on the next run, and the run, once its other
// tasks are done, ends with exit code 7.  The pack step drops a moved question only while it
// still has the votes of its report (a vote that comes in after the report keeps it for the next
// night's report).  A question that the journal names as posted, but whose answers and counts
// have changed since, is reported again.
#include "maintenance/task3_move_questions.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/backup_files.h"
#include "maintenance/failure_lines.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pass_lock.h"
#include "maintenance/question_report.h"
#include "maintenance/report_base.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "msgbase/message_base.h"
#include "msgbase/message_walk.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/text_format.h"
#include "shared/question_comparison.h"

namespace kvot {
namespace {

constexpr std::uint8_t kPostingErrorAttribute = 0x8C;  // light red on black, blinking

// The configured base, opened to read it (nothing is made); nullptr when it cannot be.
std::unique_ptr<msg::MessageBase> OpenReportBaseToRead(Env& env, const ConfigRecord& config) {
  std::uint16_t error = 0;
  std::unique_ptr<msg::MessageBase> base = ConfiguredBase(env, config, &error);
  if (!base || base->OpenToRead() != 0) return nullptr;
  return base;
}

// The failure of the base's operation that gave `error`: the Status the base kept of the step
// that failed, or the error alone where the base kept none.
Status BaseFailure(const msg::MessageBase& base, std::uint16_t error) {
  if (error == 0) return Status::Ok();
  return base.LastFailure().ok() ? Status::Error(error) : base.LastFailure();
}

// Posts the report of one question; ok or the failure of the step that failed.  `reserve` is
// called with the base's highest message number once the base is open, before the save.
template <class Reserve>
Status PostReport(Env& env, const ConfigRecord& config, const QuestionRecord& question,
                  const LocalDateTime& now, Reserve reserve) {
  std::uint16_t error = 0;
  const std::unique_ptr<msg::MessageBase> base = ConfiguredBase(env, config, &error);
  if (!base) return Status::Error(error);
  // A missing JAM area is made.
  if (error = base->OpenToPost(); error != 0) return BaseFailure(*base, error);
  reserve(base->GetHighMsgNumber());

  base->SetMailKind(msg::kLocalMail);
  base->BeginMessage();
  base->SetFromName(kReportSender);
  base->SetToName(ProperName(config.SysopName()));
  base->SetSubject(kReportSubject);
  base->SetPostDate(FormatDatePicture("mm/dd/yy", now.year, now.month, now.day));
  base->SetPostTime(FormatTimePicture("hh:mm", now.hour, now.minute, 0));
  base->SetEchoPending(true);
  base->SetReplyTo(0);
  WriteQuestionReport(*base, question);
  Status saved = BaseFailure(*base, base->SaveMessage());
  base->CloseBase();
  return saved;
}

// Whether the base holds, above `high_before`, the report of `question`: from the report's
// sender, with its subject, and with every line of the report as it would be posted now.  Numbers
// are unsigned (a JAM area's reach 4294967295); a Fido directory is listed once; a message that is
// damaged (a copy that a stopped save left torn) is passed over, and the report is then posted
// again.
bool ReportIsInBase(Env& env, const ConfigRecord& config, const Posting& posting) {
  const auto high_before = static_cast<std::uint32_t>(posting.high_before);
  if (high_before == std::numeric_limits<std::uint32_t>::max()) return false;
  const std::unique_ptr<msg::MessageBase> base = OpenReportBaseToRead(env, config);
  if (!base) return false;
  const std::vector<std::string> expected = QuestionReportLines(posting.question.question);
  bool found = false;
  msg::ForEachMessage(*base, high_before + 1, [&](msg::MessageBase& message) {
    if (message.LoadedDamage() != msg::MessageDamage::kNone) return true;
    if (message.GetFromName() != kReportSender || message.GetSubject() != kReportSubject) {
      return true;
    }
    // The whole report: another question of the same subject and creator has other lines.
    message.LoadText();
    std::vector<std::string> lines;
    while (lines.size() <= expected.size() + 1 && !message.AtTextEnd()) {
      lines.push_back(message.NextTextLine(msg::kMaxLineLength));
    }
    // The text's last line end may be read as an empty line of its own.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    found = lines == expected;
    return !found;
  });
  base->CloseBase();
  return found;
}

// What saves stopped on an earlier night left beside the messages of the configured base, and
// no save holds, goes (a Fido save's temporary file), whether or not a report is posted now.
void TidyReportBase(Env& env, const ConfigRecord& config) {
  if (config.OldQuestionFormat() == 0) return;
  std::uint16_t error = 0;
  const std::unique_ptr<msg::MessageBase> base = ConfiguredBase(env, config, &error);
  if (base) base->TidyStoppedSaves();
}

const MovedQuestion& Noted(const MovedQuestion& question) { return question; }
const MovedQuestion& Noted(const Posting& posting) { return posting.question; }

// The journal's last entry for the question at `position`, when it is still the same question
// (nullptr when there is none).  A question reported again, after votes came in since an
// interrupted run's report, has an entry of each posting: the last is the one that counts.
template <class Entry>
const Entry* FindEntry(const std::vector<Entry>& entries, int position,
                       const QuestionRecord& question) {
  const auto found = std::find_if(entries.rbegin(), entries.rend(), [&](const Entry& entry) {
    return SameQuestionAt(Noted(entry), static_cast<std::uint32_t>(position), question);
  });
  return found == entries.rend() ? nullptr : &*found;
}

// The question at `position` (from 1) of KVOT2.DAT as it is now, read in one pass under the
// file's lock; false when the file no longer holds that question there.
bool ReadQuestionAgain(RunContext& run, int position, const QuestionRecord& loaded,
                       QuestionRecord* now) {
  RecordFile file(run.files());
  CheckIo(file.Open(run.config().DataPath() + kQuestionFileName, QuestionRecord::kSize,
                    kOpenReadWrite));
  PassLock lock(file);
  LockForPass(run, lock);
  const bool there = RecordsNow(file) >= static_cast<std::uint32_t>(position);
  if (there) {
    CheckIo(file.Seek(static_cast<std::uint32_t>(position - 1)));
    CheckIo(file.ReadExact(now->bytes().data(), 1));
  }
  UnlockAfterPass(lock);
  CheckIo(file.Close());
  return there && SameQuestion(loaded, *now);
}

// A line of the report a dry run shows, two columns in: without the blanks that end them, the
// report's lines are up to 78 columns wide, and keep their own layout only with no deeper
// indent.
void TellReportLine(RunContext& run, std::string_view line) {
  run.Tell(line.empty() ? std::string() : "  " + run.ForTerminal(line));
}

// The report a dry run shows, as a message reader shows it.
void TellReport(RunContext& run, const QuestionRecord& question, const LocalDateTime& now) {
  const ConfigRecord& config = run.config();
  TellReportLine(run, "From:    " + std::string(kReportSender));
  TellReportLine(run, "To:      " + ProperName(config.SysopName()));
  TellReportLine(run, "Subject: " + std::string(kReportSubject));
  TellReportLine(run, "Date:    " + FormatDatePicture("mm-dd-yy", now.year, now.month, now.day) +
                          " " + FormatTimePicture("hh:mm", now.hour, now.minute, 0));
  TellReportLine(run, "");
  for (const std::string& line : QuestionReportLines(question)) TellReportLine(run, line);
}

// The question at `position` leaves KVOT2.DAT with `reported`, its answers and counts as the
// report shows them: the pack step drops it while it still has them.  `how` tells whether its
// report is in the message base, above `high_before`, for the backup pair's record.
void MoveOut(RunState& state, int position, const QuestionRecord& reported, QuestionMove::How how,
             std::int32_t high_before) {
  state.moved.push_back({static_cast<std::uint32_t>(position), reported});
  if (how != QuestionMove::How::kNoReport) {
    state.reported.push_back({.question = state.moved.back(), .high_before = high_before});
  }
  state.questions.At(position).SetDeleted(1);
}

// The entry of the backup pair's record for the question at `position`, when it is still the
// same question and its report would be the same, line for line; nullptr otherwise.
const Posting* ReportedOnBackupNight(const RunState& state, int position,
                                     const QuestionRecord& question) {
  const auto found = std::find_if(
      state.reported_on_backup_night.begin(), state.reported_on_backup_night.end(),
      [&](const Posting& reported) {
        return SameQuestionAt(reported.question, static_cast<std::uint32_t>(position), question);
      });
  if (found == state.reported_on_backup_night.end()) return nullptr;
  return QuestionReportLines(found->question.question) == QuestionReportLines(question) ? &*found
                                                                                        : nullptr;
}

std::string Named(const QuestionMove& move) {
  return "question " + Decimal(move.position) + " \"" + move.question.Subject() + "\"";
}

// The task's last lines: how many questions were moved, and why a posting failed, after
// `failure_title`.
RunOutcome EndTask(RunContext& run, int moved, const std::string& posting_failure,
                   std::string_view failure_title) {
  if (moved > 0) {
    LogAndShowDone(run, "----- " + Decimal(moved) + " questions were moved.",
                   "----- " + Decimal(moved) + " questions would be moved.");
  }
  if (posting_failure.empty()) return {};
  // The question stays, and the run, though it completes, ends with exit code 7.
  const std::string lines[] = {std::string(failure_title), "----- " + posting_failure};
  for (const std::string& line : lines) LogAndShow(run, line, kPostingErrorAttribute);
  run.WriteStandardError(LogText(std::vector<std::string>{std::string(kTaskIndent) + lines[0],
                                                          std::string(kTaskIndent) + lines[1]}),
                         run.LogIsStandardOutput());
  return {.report_not_posted = true};
}

}  // namespace

MovePlan PlanQuestionMoves(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 3.     Moving Expired Questions.");
  const ConfigRecord& config = run.config();

  // The questions examined are those Task 2 loaded under its lock; the file is opened here
  // only to make sure it is still there, and to take its size.
  RecordFile file(run.files());
  if (const Status rc =
          file.Open(config.DataPath() + kQuestionFileName, QuestionRecord::kSize, kOpenReadWrite);
      !rc.ok()) {
    Halt(kExitKvot2NotFound, FailedFileLine(rc));
  }
  const std::uint32_t records = RecordsNow(file);
  CheckRecordCount(file, records, QuestionTable::kPositions);
  CheckIo(file.Close());
  const int positions = std::min<int>(static_cast<int>(records), state.questions.count());

  MovePlan plan;
  plan.now = run.clock().Now();
  const std::int32_t today = DaysSince1600({plan.now.year, plan.now.month, plan.now.day});
  const std::int16_t days_to_run = config.DaysToRun();
  const bool posting = config.OldQuestionFormat() != 0;
  if (BackupPairRecord record;
      posting && ReadBackupPairRecord(run.files(), config.DataPath(), &record)) {
    state.reported_on_backup_night = std::move(record.reported);
  }
  for (int j = 1; j <= positions; ++j) {
    const QuestionRecord& loaded = state.questions.At(j);
    const auto posted = FindEntry(state.posted_before, j, loaded);
    const auto pending = FindEntry(state.pending_before, j, loaded);
    const bool expired = days_to_run > 0 && QuestionAge(loaded.StartDate(), today) >= days_to_run;
    if (!expired && posted == nullptr && pending == nullptr) continue;
    QuestionMove move{.position = j};
    if (!ReadQuestionAgain(run, j, loaded, &move.question)) continue;
    if (posted != nullptr && SameAnswersAndCounts(posted->question, move.question)) {
      move.how = QuestionMove::How::kReported;  // its report is in the message base already
    } else if (posting && pending != nullptr &&
               SameAnswersAndCounts(pending->question.question, move.question) &&
               ReportIsInBase(run.env(), config, *pending)) {
      // The earlier run was stopped after its save had landed.
      move.how = QuestionMove::How::kFoundInBase;
      move.pending = *pending;
    } else if (const Posting* on_backup_night =
                   expired && posting ? ReportedOnBackupNight(state, j, move.question) : nullptr;
               on_backup_night != nullptr && ReportIsInBase(run.env(), config, *on_backup_night)) {
      // The backup pair was restored since its night posted this report.
      move.how = QuestionMove::How::kReportedOnBackupNight;
      move.pending = *on_backup_night;
    } else if (!expired) {
      continue;
    } else {
      move.how = posting ? QuestionMove::How::kPost : QuestionMove::How::kNoReport;
    }
    plan.moves.push_back(std::move(move));
  }
  return plan;
}

RunOutcome Tell(RunContext& run, RunState& state, MovePlan& plan) {
  const ConfigRecord& config = run.config();
  int moved = 0;
  std::string posting_failure;
  for (const QuestionMove& move : plan.moves) {
    switch (move.how) {
      case QuestionMove::How::kReported:
      case QuestionMove::How::kFoundInBase:
        TellWould(run, "would move " + Named(move) + ", whose report an interrupted run posted");
        break;
      case QuestionMove::How::kReportedOnBackupNight:
        TellWould(run, "would move " + Named(move) + ", whose report the undone night posted");
        break;
      case QuestionMove::How::kNoReport:
        TellWould(run, "would move " + Named(move) + " without a report");
        break;
      case QuestionMove::How::kPost:
        run.ForeseeWrite(JournalPath(config));  // each posting is journaled first
        if (const Status refused = ForeseePostingFailure(run.env(), config); !refused.ok()) {
          TellWould(run, "could not post the report of " + Named(move) + " (error " +
                             Decimal(msg::ErrorWord(refused)) + "): the question would stay");
          posting_failure = PostingFailureLine(run.env(), config, refused);
          continue;
        }
        TellWould(run, "would move " + Named(move) + ", posting this report to the " +
                           BaseDescription(run.env(), config) + ":");
        TellReport(run, move.question, plan.now);
        break;
    }
    MoveOut(state, move.position, move.question, move.how, move.pending.high_before);
    ++moved;
  }
  return EndTask(run, moved, posting_failure, "----- Writing to the message base would fail:");
}

namespace {

// Opens the journal for the first entry of the task's postings, when it is not open yet.
void OpenJournalOnce(RunContext& run, JournalWriter& journal) {
  if (journal.is_open()) return;
  CheckIo(journal.Open(kWholeJournal, DataFileMode(run.files(), run.config())));
  if (journal.removed_other()) TellLinkRemoved(run, kJournalFileName);
}

// Posts the report of the question `move` names, read again just before its report is built
// so that the report holds the votes the question leaves with, between a POSP entry flushed
// once the base is open and the POST (or the undoing) of it; moves the question out once its
// report is saved.  Whether it moved; why it did not, when the posting failed, in
// `*posting_failure`.
bool PostAndMoveOut(RunContext& run, RunState& state, JournalWriter& journal,
                    const QuestionMove& move, const LocalDateTime& now,
                    std::string* posting_failure) {
  QuestionRecord question = move.question;
  if (!ReadQuestionAgain(run, move.position, move.question, &question)) return false;
  OpenJournalOnce(run, journal);
  bool reserved = false;
  std::uint64_t entry = 0;
  std::int32_t high_before = 0;
  const Status posted = PostReport(run.env(), run.config(), question, now, [&](std::int32_t high) {
    const Posting reservation{.question = {static_cast<std::uint32_t>(move.position), question},
                              .high_before = high};
    CheckIo(journal.ReservePosting(reservation, &entry));
    reserved = true;
    high_before = high;
  });
  if (posted.ok()) {
    CheckIo(journal.ConfirmPosting(entry));
    MoveOut(state, move.position, question, move.how, high_before);
  } else {
    *posting_failure = PostingFailureLine(run.env(), run.config(), posted);
    if (reserved) CheckIo(journal.CancelPosting(entry));
  }
  // The break key, also when it cut a message base's waiting short, ends the run here.
  run.CheckBreak();
  return posted.ok();
}

// Closes the journal of the task's postings, when one was opened, and removes it when every
// posting failed.
void CloseJournal(RunContext& run, JournalWriter& journal) {
  if (!journal.is_open()) return;
  const bool empty = journal.empty();
  CheckIo(journal.Close());
  if (empty) CheckIo(RemoveJournal(run.files(), JournalPath(run.config())));
}

}  // namespace

RunOutcome Apply(RunContext& run, RunState& state, MovePlan& plan) {
  const ConfigRecord& config = run.config();
  JournalWriter journal(run.files(), JournalPath(config));
  int moved = 0;
  std::string posting_failure;  // why the last posting that failed did
  for (const QuestionMove& move : plan.moves) {
    switch (move.how) {
      case QuestionMove::How::kReported:
      case QuestionMove::How::kReportedOnBackupNight:
      case QuestionMove::How::kNoReport:
        break;
      case QuestionMove::How::kFoundInBase:
        OpenJournalOnce(run, journal);
        CheckIo(journal.AppendPosted(move.pending));
        break;
      case QuestionMove::How::kPost:
        if (PostAndMoveOut(run, state, journal, move, plan.now, &posting_failure)) ++moved;
        continue;
    }
    MoveOut(state, move.position, move.question, move.how, move.pending.high_before);
    ++moved;
  }
  CloseJournal(run, journal);
  TidyReportBase(run.env(), config);
  return EndTask(run, moved, posting_failure, "----- Error writing to message base ");
}

}  // namespace kvot
