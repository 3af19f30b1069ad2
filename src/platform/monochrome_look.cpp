/*
 * Splits the attribute into foreground, background and blink bit, and compares the two colours by
 * lightness.
 */
#include "platform/monochrome_look.h"

namespace kvot {
namespace {

// How light each DOS colour looks (0-255).
constexpr int kLightness[16] = {0,  12, 122, 134, 36,  48,  97,  170,
                                85, 97, 207, 219, 121, 133, 243, 255};

}  // namespace

MonochromeLook MonochromeLookOf(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  // 0x70 is reversed (170 against 0); 0x1F is not (12 against 255).
  return MonochromeLook{.bold = (foreground & 8) != 0,
                        .reverse = kLightness[background] > kLightness[foreground],
                        .blink = (attribute & 0x80) != 0};
}

}  // namespace kvot
