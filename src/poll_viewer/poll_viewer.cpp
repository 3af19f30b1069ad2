/*
 * Carries one viewer request from reading the poll board to an exit code. RunPollViewer wraps
 * View, which reads the board once and hands it to one formatter. A PollFailure thrown on the way
 * becomes one line on `err` and the returned code. A page request takes precedence over `show`,
 * and `show` over the listing.
 */
#include "poll_viewer/poll_viewer.h"

#include <algorithm>

#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/replace_file.h"
#include "poll_viewer/poll_failure.h"
#include "poll_viewer/poll_json.h"
#include "poll_viewer/poll_page.h"
#include "poll_viewer/poll_reading.h"

namespace kvot {
namespace {

// A lock refused every time costs 6 attempts, each followed by 3 waits of 500 ms: about 9 seconds.
constexpr std::int16_t kLockRetries = 5;
constexpr std::int16_t kLockWaitUnits = 3;

// The result refers into `board.polls`, so the board must outlive it. A position within 1 ..
// records that has no entry there is reported as deleted, any other as out of range.
const Poll& FindPoll(const PollBoard& board, long position) {
  const auto found = std::find_if(board.polls.begin(), board.polls.end(),
                                  [&](const Poll& poll) { return poll.position == position; });
  if (found != board.polls.end()) return *found;
  const std::string where = " of " + DescribePath(board.question_path);
  throw PollFailure(kPollNoSuchQuestion,
                    "no live question at position " + Decimal(position) + where +
                        (position >= 1 && position <= board.records
                             ? " (the question there is deleted)"
                             : " (it holds " + Decimal(board.records) + " question records)"));
}

void View(const PollRequest& request, const TextStyle& style, std::ostream& out) {
  LockRetry retry;
  retry.SetLockRetry(kLockRetries, kLockWaitUnits);
  const PollBoard board = ReadPollBoard(request.config_path, retry);
  if (request.page_path) {
    if (const int rc = ReplaceFile(*request.page_path, PollPage(board)); rc != dos::kOk) {
      throw PollFailure(rc, "cannot write the page " + DescribePath(*request.page_path) + ": " +
                                DosErrorDescription(rc));
    }
    return;
  }
  if (request.show) {
    const Poll& poll = FindPoll(board, *request.show);
    out << (request.json ? PollJson(poll) : PollText(poll, board.today, style));
    return;
  }
  out << (request.json ? ListingJson(board) : ListingText(board, style));
}

}  // namespace

int RunPollViewer(const PollRequest& request, const TextStyle& style, std::ostream& out,
                  std::ostream& err) {
  try {
    View(request, style, out);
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
