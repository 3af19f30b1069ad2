// Turning what a terminal sends into keys: escape sequences of the cursor and editing keys,
// control bytes, and UTF-8 characters, which become CP437 characters.
//
// A pure function, so that every sequence can be tested from its bytes; the terminal backend
// feeds it the bytes its keypad handling passes through.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/key_source.h"

namespace kvot {

struct KeyDecoding {
  enum class Status {
    kKey,          // `key` was decoded from the first `length` bytes
    kNeedMore,     // the bytes are the start of a sequence; more are needed to tell
    kNoCp437Form,  // a character that CP437 cannot show (or broken UTF-8): refuse it, `length`
    kIgnored,      // a sequence of no key the programs know (function keys, mouse): skip `length`
  };
  Status status = Status::kIgnored;
  Key key{};
  std::size_t length = 0;
};

// Decodes the first key of `bytes`, which must not be empty.  With `more_may_follow` an
// incomplete sequence asks for more bytes; without it (nothing came within the escape delay) a
// lone Esc is the Esc key and an incomplete sequence is skipped.
//
// Known sequences: CSI A/B/C/D (arrows), H/F (Home/End), Z (Shift-Tab), 1~ to 8~ (Home,
// Insert, Delete, End, PgUp, PgDn, Home, End), with or without modifier parameters; SS3
// A/B/C/D/H/F and M (keypad Enter).  CR and LF are Enter, DEL and BS Backspace, HT Tab.
KeyDecoding DecodeKeyBytes(std::string_view bytes, bool more_may_follow);

}  // namespace kvot
