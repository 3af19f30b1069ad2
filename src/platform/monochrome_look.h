// How a DOS text attribute looks on a terminal without colours (or with NO_COLOR set): a bright
// foreground in bold, reverse video where the background is the lighter of the two colours, so
// that a highlight bar or an input field (on grey or cyan) stands out against the windows (on
// blue or black), and blink as blink.  Both terminal backends show attributes so.
#pragma once

#include <cstdint>

namespace kvot {

struct MonochromeLook {
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const MonochromeLook&) const = default;
};

MonochromeLook MonochromeLookOf(std::uint8_t attribute);

}  // namespace kvot
