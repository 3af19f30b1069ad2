/*
 * Carries out one request: the whole board is read first, then exactly one view is produced from
 * it. A page takes precedence over `show`, and `show` over the list. Functions below RunPollViewer
 * report trouble by throwing PollFailure, which it alone turns into the error line and exit code.
 * Each check comes before the output it concerns, so a refused request leaves `out` without a
 * partial view.
 */
#include "poll_viewer/poll_viewer.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/replace_file.h"
#include "platform/text_format.h"
#include "poll_viewer/poll_failure.h"
#include "poll_viewer/poll_json.h"
#include "poll_viewer/poll_page.h"
#include "poll_viewer/poll_reading.h"
#include "shared/door_files.h"

namespace kvot {
namespace {

constexpr std::int16_t kLockRetries = 5;
constexpr std::int16_t kLockWaitUnits = 3;

// The reference points into `board.polls`, so the board must outlive it. The search compares
// stored positions, not indexes, because deleted questions leave gaps. With 5 records of which the
// second is deleted, position 2 is reported as deleted, while 0, -1 and 9 get the message with the
// record count.
const Poll& FindPoll(FileSystem& files, const PollBoard& board, long position) {
  const auto found = std::find_if(board.polls.begin(), board.polls.end(),
                                  [&](const Poll& poll) { return poll.position == position; });
  if (found != board.polls.end()) return *found;
  const std::string where = " of " + DescribePath(files, board.question_path);
  throw PollFailure(kPollNoSuchQuestion,
                    "no live question at position " + Decimal(position) + where +
                        (position >= 1 && position <= board.records
                             ? " (the question there is deleted)"
                             : " (it holds " + Decimal(board.records) + " question records)"));
}

std::string KindText(FileFacts::Kind kind) {
  switch (kind) {
    case FileFacts::Kind::kRegular:
      return "a regular file";
    case FileFacts::Kind::kDirectory:
      return "a directory";
    case FileFacts::Kind::kFifo:
      return "a FIFO";
    case FileFacts::Kind::kDevice:
      return "a device";
    case FileFacts::Kind::kSocket:
      return "a socket";
    case FileFacts::Kind::kOther:
      break;
  }
  return "not a file";
}

// The page goes only where a regular file is, or nothing: never over a file kvotpoll reads
// (by another name or a link too, so they are compared as files), and never into a pipe, a
// device or what a link into /proc leads to, which a rename would replace with a file.
void CheckPageFile(FileSystem& files, const std::string& page, const std::string& config_path,
                   const PollBoard& board) {
  // Always throws, so each test below may rely on the earlier ones having passed.
  const auto refuse = [&files, &page](const std::string& reason) {
    throw PollFailure(kPollPageRefused,
                      "will not write the page " + DescribePath(files, page) + ": " + reason);
  };
  FileFacts facts;
  if (LookAtFile(files, page, &facts) != dos::kOk) return;  // the writing tells why it cannot be
  // Tested before `exists`, so that such a link is refused even when nothing is found at its end.
  if (!facts.proc_target.empty()) {
    refuse("it is a link into /proc (" + facts.proc_target + "), not a regular file");
  }
  // A file that is not there yet cannot be one of those compared below.
  if (!facts.exists) return;
  if (facts.kind != FileFacts::Kind::kRegular) {
    refuse("it is " + KindText(facts.kind) + ", not a regular file");
  }
  const std::string data_path = board.config.DataPath();
  for (const std::string& read :
       {config_path, data_path + kUserVoteFileName, data_path + std::string(kQuestionFileName)}) {
    FileFacts other;
    if (LookAtFile(files, read, &other) != dos::kOk || !other.exists) continue;
    // An inode number is unique only within its device, so both must match. This catches a hard
    // link, whose path shares nothing with the other name.
    if (other.device == facts.device && other.inode == facts.inode) {
      refuse("it is the same file as " + DescribePath(files, read) + ", which kvotpoll reads");
    }
  }
}

void View(Env& env, const PollRequest& request, const TextStyle& style, std::ostream& out) {
  FileSystem& files = env.files;
  // One retry policy serves the locks of both files, and its waits go through the sleeper of
  // `env`.
  LockRetry retry(env.sleeper);
  retry.SetLockRetry(kLockRetries, kLockWaitUnits);
  const PollBoard board = ReadPollBoard(env, request.config_path, retry);
  if (request.page_path) {
    // Has to follow the reading, which supplies the data path to compare with, and precede
    // ReplaceFile, which would already have replaced the file.
    CheckPageFile(files, *request.page_path, request.config_path, board);
    if (const Status written = ReplaceFile(files, *request.page_path, PollPage(board));
        !written.ok()) {
      // The Status itself goes into the failure, so the exit code is the DOS error and not one of
      // the kPoll codes.
      throw PollFailure(written, "cannot write the page " +
                                     DescribePath(files, *request.page_path) + ": " +
                                     written.DosMeaning());
    }
    return;
  }
  if (request.show) {
    const Poll& poll = FindPoll(files, board, *request.show);
    out << (request.json ? PollJson(poll) : PollText(poll, board.today, style));
    return;
  }
  out << (request.json ? ListingJson(board) : ListingText(board, style));
}

}  // namespace

int RunPollViewer(Env& env, const PollRequest& request, const TextStyle& style, std::ostream& out,
                  std::ostream& err) {
  // Only PollFailure is handled here; any other exception passes on to the caller.
  try {
    View(env, request, style, out);
  } catch (const PollFailure& failure) {
    err << "kvotpoll: " << failure.what() << '\n';
    return failure.exit_code();
  }
  // A full disk behind a redirection is a failure too, not a silent success.
  if (!out.flush()) {
    err << "kvotpoll: cannot write to standard output: "
        << DosErrorDescription(dos::kDiskWriteError) << '\n';
    return dos::kDiskWriteError;
  }
  return 0;
}

}  // namespace kvot
