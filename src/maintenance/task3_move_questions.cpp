// Task 3: for each question whose age (years x 365 + months x 30 + days since its StartDate)
// has reached DaysToRun, post a report to the sysop in the message base that
// OldQuestionFormat selects, and mark the question Deleted so that Task 4 packs it out.
//
// DaysToRun 0 disables moving, as the editor tells the sysop; a new configuration holds 0.
// A question is marked only once its report is saved: one whose posting failed stays in the
// question file with its votes and is tried again on the next run.
#include "maintenance/task3_move_questions.h"

#include <algorithm>
#include <memory>
#include <string>

#include "maintenance/question_report.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "msgbase/message_base.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

constexpr std::uint8_t kPostingErrorAttribute = 0x8C;  // light red on black, blinking
constexpr std::uint16_t kNoMemoryError = 203;

// Posts the report of one question; 0 or the error of the step that failed.
std::uint16_t PostReport(const ConfigRecord& config, const QuestionRecord& question,
                         const LocalDateTime& now) {
  const std::uint8_t format = config.OldQuestionFormat();
  if (msg::MessageBaseTypeOf(format) == msg::MessageBaseType::kUnknown) {
    return msg::kUnknownFormatError;
  }
  std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(format);
  if (!base) return kNoMemoryError;
  base->SetBasePath(msg::MessageBasePath(format, config.HudsonBoard(), config.HudsonPath(),
                                         config.JamPath(), config.FidoPath()));
  if (msg::MessageBaseTypeOf(format) == msg::MessageBaseType::kJam && !base->BaseExists()) {
    base->CreateBase(0, 0);  // OpenBase reports what is still missing
  }
  std::uint16_t error = base->OpenBase();
  if (error != 0) return error;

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
  error = base->SaveMessage();
  base->CloseBase();
  return error;
}

}  // namespace

void MoveExpiredQuestions(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 3.     Moving Expired Questions.");
  const ConfigRecord& config = run.config();

  // Only the number of records is wanted here; the file stays locked on the handle that Task 2
  // loaded it through, and this second handle takes no lock.
  SetOpenMode(kOpenReadWrite);
  RecordFile file;
  if (file.Open(config.DataPath() + "KVOT2.DAT", QuestionRecord::kSize, OpenMode()) != dos::kOk) {
    Halt(kExitKvot2NotFound);
  }
  std::uint32_t records = 0;
  CheckIo(file.SizeInRecords(&records));
  if (records > static_cast<std::uint32_t>(QuestionTable::kPositions)) RunError(kRangeCheckError);
  // The table holds what Task 2 loaded under the lock; positions past it hold no question.
  const int positions = std::min<int>(static_cast<int>(records), state.questions.count());

  const LocalDateTime now = Now();
  const std::int32_t today = DaysSince1600({now.year, now.month, now.day});
  const std::int16_t days_to_run = config.DaysToRun();
  const bool posting = config.OldQuestionFormat() != 0;
  int moved = 0;
  bool posting_failed = false;
  for (int j = 1; j <= positions && days_to_run > 0; ++j) {
    QuestionRecord& question = state.questions.At(j);
    if (QuestionAge(question.StartDate(), today) < days_to_run) continue;
    const std::uint16_t error =
        posting ? PostReport(config, question, now) : std::uint16_t{0};
    if (error != 0) {
      posting_failed = true;
      continue;
    }
    question.SetDeleted(1);
    ++moved;
  }
  file.Close();

  if (moved > 0) LogAndShow(run, "----- " + Decimal(moved) + " questions were moved.");
  if (posting_failed) {
    LogAndShow(run, "----- Error writing to message base ", kPostingErrorAttribute);
  }
}

}  // namespace kvot
