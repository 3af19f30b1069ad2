// The messages of the message reader benchmark's bases, as the maintenance run saves its
// reports: each from one of a few senders to one of a few hundred users, with a subject and a
// text of a few lines, at a time that stands still, so that two runs write the same bytes.
#pragma once

#include <string>

#include "msgbase/message_base.h"
#include "platform/clock.h"

namespace kvot {

class FixedClock final : public Clock {
 public:
  LocalDateTime Now() override {
    return LocalDateTime{.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5};
  }
};

// Begins message `i` in `base` and gives it its header and text; the caller adds what its format
// has besides and saves it.
inline void PutBenchMessage(msg::MessageBase& base, int i) {
  static const char* const kSenders[] = {"The Votaris", "John Sysop", "Carol King", "Dave Brubeck"};
  base.SetMailKind(msg::kEchoMail);
  base.BeginMessage();
  base.SetFromName(kSenders[i % 4]);
  base.SetToName("User " + std::to_string(i % 300));
  base.SetSubject("Expired question " + std::to_string(i));
  base.SetPostDate("06-15-95");
  base.SetPostTime("21:05");
  base.PutLine("Question: Which BBS software do you run at home?");
  base.PutLine("  Remote Access   12 votes   60%");
  base.PutLine("  Maximus          5 votes   25%");
  base.PutLine("  Wildcat!         3 votes   15%");
}

}  // namespace kvot
