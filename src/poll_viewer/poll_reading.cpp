/*
 * Builds a PollBoard in one pass. The configuration comes first because its data path locates the
 * question file; the questions are then copied into a table, and the clock is read once so that
 * all the polls are measured against the same day. Each helper either returns a complete result or
 * throws PollFailure with an exit code and a line naming the file, so a caller never sees a
 * half-filled board.
 */
#include "poll_viewer/poll_reading.h"

#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/record_file.h"
#include "platform/text_format.h"
#include "poll_viewer/poll_failure.h"
#include "shared/config_reading.h"
#include "shared/door_files.h"

namespace kvot {
namespace {

// Read only; the handle's locks still exclude the door's.
constexpr std::uint8_t kOpenRead = 0;

std::string Named(FileSystem& files, const std::string& path, std::string_view reason) {
  return DescribePath(files, path) + ": " + std::string(reason);
}

// Being [[noreturn]] lets the kLockTimeout case in ReadConfig end without a break and not fall
// into the next one.
[[noreturn]] void LockTimeout(FileSystem& files, const std::string& path) {
  throw PollFailure(kPollLockTimeout,
                    "File Lock Timeout. " + Named(files, path, "locked by another program"));
}

ConfigRecord ReadConfig(FileSystem& files, const std::string& path, const LockRetry& retry) {
  const ConfigReading reading = ReadConfiguration(files, path, retry);
  // Only kRead leaves this switch normally, so the record returned below is one that was read in
  // full. A new outcome needs a case here that throws, or its empty record would pass for a
  // configuration.
  switch (reading.outcome) {
    case ConfigReading::Outcome::kRead:
      break;
    case ConfigReading::Outcome::kCannotOpen:
      throw PollFailure(kPollNoConfiguration, "No Configuration File Found. " +
                                                  Named(files, path, reading.failure.DosMeaning()));
    case ConfigReading::Outcome::kLockTimeout:
      LockTimeout(files, path);
    case ConfigReading::Outcome::kShort:
      // As ztk, whose read of the record runs past the end.
      throw PollFailure(dos::kReadPastEnd,
                        "cannot read " + Named(files, path,
                                               Decimal(static_cast<long long>(reading.size)) +
                                                   " bytes, less than a configuration record"));
    case ConfigReading::Outcome::kCannotRead:
      throw PollFailure(reading.failure,
                        "cannot read " + Named(files, path, reading.failure.DosMeaning()));
  }
  return reading.record;
}

// The questions of KVOT2.DAT, read under the door's lock: records 1 .. the count of the
// moment, with the count taken again once the lock is granted.
QuestionTable ReadQuestions(FileSystem& files, const std::string& path, const LockRetry& retry) {
  RecordFile file(files);
  if (const Status rc = file.Open(path, QuestionRecord::kSize, kOpenRead); !rc.ok()) {
    throw PollFailure(kPollNoQuestionFile,
                      "KVOT2.DAT not found. " + Named(files, path, rc.DosMeaning()));
  }
  auto fail = [&](const Status& rc) {
    throw PollFailure(rc, "cannot read " + Named(files, path, rc.DosMeaning()));
  };
  // Kept apart from the later count because the unlock has to name the same range as the lock. If
  // the file grows from 4 records to 5 during the wait, the range stays at 4 while 5 are loaded.
  std::uint32_t locked = 0;
  if (const Status rc = file.SizeInRecords(&locked); !rc.ok()) fail(rc);
  if (!LockRecords(file, 1, locked, retry)) LockTimeout(files, path);
  std::uint32_t records = 0;
  Status rc = file.SizeInRecords(&records);
  QuestionTable questions;
  // Checked before Load, since the table has room for kPositions records only. From here on
  // failures are held back until the lock is released and the file closed.
  const bool fits = records <= static_cast<std::uint32_t>(QuestionTable::kPositions);
  if (rc.ok() && fits) rc = questions.Load(file, records);
  const bool unlocked = UnlockRecords(file, 1, locked);
  file.Close();
  if (!rc.ok()) fail(rc);
  if (!fits) {
    throw PollFailure(
        kPollRangeCheck,
        "Range check: " + Named(files, path,
                                "holds " + Decimal(records) + " questions, more than the door's " +
                                    Decimal(QuestionTable::kPositions)));
  }
  // A failed release discards the questions although they were read, just as ReadConfiguration
  // does with its record.
  if (!unlocked) LockTimeout(files, path);
  return questions;
}

}  // namespace

PollBoard ReadPollBoard(Env& env, const std::string& config_path, const LockRetry& retry) {
  PollBoard board;
  board.config = ReadConfig(env.files, config_path, retry);
  board.question_path = board.config.DataPath() + kQuestionFileName;
  const QuestionTable questions = ReadQuestions(env.files, board.question_path, retry);
  const LocalDateTime now = env.clock.Now();
  // Both values come from the same reading of the clock, so they cannot disagree when midnight
  // passes during the run.
  board.today = DaysSince1600({now.year, now.month, now.day});
  board.read_at = now;
  board.records = questions.QuestionCount();
  // Positions count from 1 and include deleted records, so a poll keeps its number in the file: of
  // three records with the second deleted, polls 1 and 3 are listed and `records` is 3.
  for (int position = 1; position <= questions.QuestionCount(); ++position) {
    const QuestionRecord& record = questions.At(position);
    if (record.Deleted() != 0) continue;
    board.polls.push_back(PollOf(position, record, board.today, board.config.DaysToRun()));
  }
  return board;
}

}  // namespace kvot
