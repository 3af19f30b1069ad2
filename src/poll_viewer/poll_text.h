// The polls as plain text for a terminal or a pipe, in UTF-8.
#pragma once

#include <string>

#include "poll_viewer/poll.h"
#include "poll_viewer/poll_reading.h"

namespace kvot {

struct TextStyle {
  bool bars = false;             // a bar after each answer's percentage (on a terminal)
  bool block_characters = true;  // bars of Unicode blocks (a UTF-8 locale), else of "#"
};

// The bar of a percentage, kBarWidth characters for 100: whole blocks and one of the eighth
// blocks for the rest (or "#" for each whole step), nothing for 0 or less, full above 100.
inline constexpr int kBarWidth = 20;
std::string Bar(std::int32_t percent, bool block_characters);

// Every live poll: its position and subject (with a mark when it is mandatory), who created it
// and when, when it ends, its total of votes and, per answer, the text, count and percentage.
// "No live questions." when there is none.
std::string ListingText(const PollBoard& board, const TextStyle& style);

// One poll whole: the same and the question's text.
std::string PollText(const Poll& poll, std::int32_t today, const TextStyle& style);

// When the poll ends, in words: "expires 2026-06-01 (in 31 days)", "expires 2026-05-02
// (tomorrow)", "expires 2026-05-01 (today)", "expired 2026-04-20 (ztk's next run moves it
// out)" for one that is overdue, or "runs until it is removed by hand".
std::string EndText(const Poll& poll, std::int32_t today);

}  // namespace kvot
