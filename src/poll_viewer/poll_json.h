// The polls as one JSON document, for scripts and web sites:
//
//   {"questions": [ {"position": 3, "subject": "...", "creator": "...", "question": "...",
//                    "started": "2026-05-01", "expires": "2026-06-01" or null,
//                    "mandatory": true, "votes": 12,
//                    "answers": [{"text": "...", "votes": 7, "percent": 58}, ...]}, ... ]}
//
// `show` prints the one question's object.  Texts are UTF-8 from CP437, dates ISO 8601;
// "expires" is null when "Days to Run" is 0.
#pragma once

#include <string>

#include "poll_viewer/poll.h"
#include "poll_viewer/poll_reading.h"

namespace kvot {

// The document of every live poll, and of one; both end with a line end.
std::string ListingJson(const PollBoard& board);
std::string PollJson(const Poll& poll);

}  // namespace kvot
