// The polls as one self-contained web page for the board's web site: UTF-8, one style sheet in
// the page, no script and nothing fetched from elsewhere.  Every text from the files is
// escaped, since callers of the door typed it.
#pragma once

#include <string>
#include <string_view>

#include "poll_viewer/poll_reading.h"

namespace kvot {

// The page of every live poll, saying under its heading when it was made (the moment the polls
// were read, in words and as a <time>): per poll its position and subject, a mandatory mark, who
// made it and when, when it ends, the question, and a table of its answers with their counts,
// percentages and a bar drawn in CSS; then its total of votes.
std::string PollPage(const PollBoard& board);

// UTF-8 text with &, <, >, " and ' written as character references, for HTML text and
// attribute values alike.
std::string EscapeHtml(std::string_view text);

}  // namespace kvot
