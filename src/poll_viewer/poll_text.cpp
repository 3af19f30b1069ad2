// A poll in the listing:
//
//    3. Best pizza topping  [mandatory]
//       by Jörg Müller, started 2026-05-01, expires 2026-06-01 (in 31 days)
//       12 votes
//         Cheese   7   58%  ███████████▌
//         Ham      5   42%  ████████▍
//
// `show` puts the question's text between the lines of its creator and its votes.
#include "poll_viewer/poll_text.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/text_format.h"

namespace kvot {
namespace {

constexpr std::string_view kIndent = "   ";
constexpr std::string_view kAnswerIndent = "     ";

std::string VotesText(std::int32_t votes) {
  return Decimal(votes) + (votes == 1 || votes == -1 ? " vote" : " votes");
}

// The heading, the creator line and, for `show`, the question, then the votes and answers.
std::string PollLines(const Poll& poll, std::int32_t today, const TextStyle& style,
                      bool with_question) {
  std::string text = PadLeftWith(Decimal(poll.position), ' ', 2) + ". " +
                     Cp437ToUtf8(poll.subject) + (poll.mandatory ? "  [mandatory]" : "") + "\n";
  text += std::string(kIndent) + "by " + Cp437ToUtf8(poll.creator) + ", started " +
          IsoDate(poll.start_day) + ", " + EndText(poll, today) + "\n";
  if (with_question) text += std::string(kIndent) + Cp437ToUtf8(poll.question) + "\n";
  text += std::string(kIndent) + VotesText(poll.votes) + "\n";

  std::size_t text_width = 0;
  std::size_t votes_width = 0;
  for (const PollAnswer& answer : poll.answers) {
    text_width = std::max(text_width, answer.text.size());  // one column per CP437 character
    votes_width = std::max(votes_width, Decimal(answer.votes).size());
  }
  for (const PollAnswer& answer : poll.answers) {
    std::string row = std::string(kAnswerIndent) +
                      Cp437ToUtf8(PadRightWith(answer.text, ' ', text_width)) + "  " +
                      PadLeftWith(Decimal(answer.votes), ' ', votes_width) + "  " +
                      PadLeftWith(Decimal(answer.percent), ' ', 3) + "%";
    if (style.bars) row += "  " + Bar(answer.percent, style.block_characters);
    // A row never ends in blanks, whatever the bar.
    while (row.back() == ' ') row.pop_back();
    text += row + "\n";
  }
  return text;
}

}  // namespace

std::string Bar(std::int32_t percent, bool block_characters) {
  const std::int32_t clamped = std::clamp<std::int32_t>(percent, 0, 100);
  if (!block_characters) {
    return std::string(static_cast<std::size_t>((clamped * kBarWidth + 50) / 100), '#');
  }
  // In eighths of a character: U+2588 is a whole block, U+2589 .. U+258F seven to one eighths.
  const std::int32_t eighths = (clamped * kBarWidth * 8 + 50) / 100;
  std::string bar;
  for (std::int32_t i = 0; i < eighths / 8; ++i) AppendUtf8(U'\u2588', &bar);
  if (eighths % 8 != 0) AppendUtf8(static_cast<char32_t>(0x2590 - eighths % 8), &bar);
  return bar;
}

std::string EndText(const Poll& poll, std::int32_t today) {
  if (!poll.expiry_day) return "runs until it is removed by hand";
  // A damaged record's day may lie at either end of the 32-bit range, far from today.
  const std::int64_t days = std::int64_t{*poll.expiry_day} - today;
  if (days < 0) return "expired " + IsoDate(*poll.expiry_day) + " (ztk's next run moves it out)";
  std::string when;
  if (days == 0) {
    when = "today";
  } else if (days == 1) {
    when = "tomorrow";
  } else {
    when = "in " + Decimal(days) + " days";
  }
  return "expires " + IsoDate(*poll.expiry_day) + " (" + when + ")";
}

std::string ListingText(const PollBoard& board, const TextStyle& style) {
  if (board.polls.empty()) return "No live questions.\n";
  std::string text;
  for (const Poll& poll : board.polls) {
    if (!text.empty()) text += "\n";
    text += PollLines(poll, board.today, style, false);
  }
  return text;
}

std::string PollText(const Poll& poll, std::int32_t today, const TextStyle& style) {
  return PollLines(poll, today, style, true);
}

}  // namespace kvot
