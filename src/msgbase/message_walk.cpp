/*
 * Picks the way of walking from the dynamic type of the base: a Fido base is read by a list of its
 * numbers, the others by seek steps. In both, the position is set and the header loaded before the
 * visitor runs.
 */
#include "msgbase/message_walk.h"

#include <algorithm>
#include <vector>

#include "msgbase/fido_base.h"
#include "msgbase/jam_base.h"

namespace kvot::msg {

void ForEachMessage(MessageBase& base, std::uint32_t first, const MessageVisitor& visit) {
  if (auto* fido = dynamic_cast<FidoMessageBase*>(&base)) {
    const std::vector<std::uint16_t> numbers = fido->ListMessageNumbers();
    // The binary search relies on ascending numbers; messages added after the listing are not
    // visited.
    for (auto number = std::lower_bound(numbers.begin(), numbers.end(), first);
         number != numbers.end(); ++number) {
      fido->SetPosition(*number);
      fido->LoadHeader();
      if (!visit(*fido)) return;
    }
    return;
  }
  if (const auto* jam = dynamic_cast<const JamMessageBase*>(&base)) {
    first = std::max(first, jam->GetBaseMessageNumber());
  }
  for (base.SeekFrom(static_cast<std::int32_t>(first)); base.SeekFound(); base.SeekNext()) {
    base.LoadHeader();
    if (!visit(base)) return;
  }
}

}  // namespace kvot::msg
