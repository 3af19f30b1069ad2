// Task 4: both data files are rewritten in place from the tables, without the marked records.
//
//   1. title line (log and screen);
//   2. KVOT1.DAT: from its first record every live user is written, with the Votes remapped to
//      the packed question positions; the file is cut after the last one, unlocked over the
//      region Task 1 locked (exit code 3) and closed;
//   3. KVOT2.DAT: the same with the live questions and the region Task 2 locked.
#include "maintenance/task4_pack_files.h"

#include <vector>

#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"

namespace kvot {
namespace {

// Writes the records from the start of the held file, cuts the file after them, releases the
// lock and closes the file.
void WritePacked(HeldDataFile& held, const std::vector<std::uint8_t>& records,
                 std::uint32_t record_count) {
  RecordFile& file = held.file();
  CheckIo(file.Seek(0));
  CheckIo(file.WriteRecords(records.data(), record_count));
  CheckIo(file.Truncate());
  if (!held.Unlock()) Halt(kExitLockTimeout);
  CheckIo(held.Close());
}

template <class Record>
void Append(std::vector<std::uint8_t>& out, const Record& record) {
  out.insert(out.end(), record.bytes().begin(), record.bytes().end());
}

}  // namespace

QuestionPositions PositionsAfterPacking(const QuestionTable& questions) {
  QuestionPositions positions{};
  int kept = 0;
  for (int q = 1; q <= questions.QuestionCount(); ++q) {
    if (questions.At(q).Deleted() == 0) positions[static_cast<std::size_t>(q)] = ++kept;
  }
  return positions;
}

UserVoteRecord RemapVotes(const UserVoteRecord& user, const QuestionPositions& positions) {
  UserVoteRecord remapped = user;
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) remapped.SetVote(q, 0);
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
    const int to = positions[static_cast<std::size_t>(q)];
    if (to != 0) remapped.SetVote(to, user.Vote(q));
  }
  return remapped;
}

void PackDataFiles(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 4.     Packing Data Files.");

  const QuestionPositions positions = PositionsAfterPacking(state.questions);

  std::vector<std::uint8_t> users;
  std::uint32_t live_users = 0;
  for (int i = 1; i <= state.users.UserCount(); ++i) {
    const UserVoteRecord& user = state.users.At(i);
    if (user.Deleted() != 0) continue;
    Append(users, RemapVotes(user, positions));
    ++live_users;
  }
  WritePacked(state.user_file, users, live_users);

  std::vector<std::uint8_t> questions;
  std::uint32_t live_questions = 0;
  for (int q = 1; q <= state.questions.QuestionCount(); ++q) {
    const QuestionRecord& question = state.questions.At(q);
    if (question.Deleted() != 0) continue;
    Append(questions, question);
    ++live_questions;
  }
  WritePacked(state.question_file, questions, live_questions);
}

}  // namespace kvot
