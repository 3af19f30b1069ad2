// The walk of a reader over every message of a base: each message once, in number order, with
// its header loaded.
//
// Walking with SeekFrom and SeekNext costs a Fido directory one listing at every step, which
// for thousands of messages is thousands of listings; this walk lists it once.  A JAM area whose
// first messages were removed starts above 1; this walk starts at its first message whatever
// its number.  A Hudson base is walked on the object's board (the walk of every board at once is
// HudsonMessageBase::ForEachMessageOfEveryBoard).
#pragma once

#include <cstdint>
#include <functional>

#include "msgbase/message_base.h"

namespace kvot::msg {

// Calls `visit` for every message of the opened `base` whose number (unsigned) is at least
// `first`, in number order, after LoadHeader of it; LoadedDamage tells whether the header could
// be read.  `visit` returns false to end the walk.
using MessageVisitor = std::function<bool(MessageBase& base)>;
void ForEachMessage(MessageBase& base, std::uint32_t first, const MessageVisitor& visit);

}  // namespace kvot::msg
