// The message-base formats ("Old Question Save Format") that the tests of whole nights run
// over, in one place for every such test.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace kvot::testing {

inline constexpr std::uint8_t kNoMessageBase = 0;
inline constexpr std::uint8_t kHudsonFormat = 1;
inline constexpr std::uint8_t kJamFormat = 2;
inline constexpr std::uint8_t kFidoFormat = 3;
// The formats whose reports the tests count after a stop or a power cut: those whose saves
// leave the base as it was or with the message whole after a stop or a power cut at any of
// their writes.
inline constexpr std::uint8_t kReportCheckedFormats[] = {kHudsonFormat, kJamFormat, kFidoFormat};
// All formats: the data files are checked in each.
inline constexpr std::uint8_t kAllFormats[] = {kHudsonFormat, kJamFormat, kFidoFormat};
// The formats whose base keeps a save whole, or not there at all, across a power cut at any of
// its writes (the save flushes what it wrote, and the next save cuts off what a cut one left):
// the power-cut test of a night runs over these, and over a night without a message base.
inline constexpr std::array<std::uint8_t, 3> kPowerCutSafeFormats = {kHudsonFormat, kJamFormat,
                                                                     kFidoFormat};

inline const char* FormatName(std::uint8_t format) {
  switch (format) {
    case kNoMessageBase:
      return "NoMessageBase";
    case kHudsonFormat:
      return "Hudson";
    case kJamFormat:
      return "Jam";
    case kFidoFormat:
      return "Fido";
  }
  return "None";
}

inline bool ReportsChecked(std::uint8_t format) {
  return std::find(std::begin(kReportCheckedFormats), std::end(kReportCheckedFormats), format) !=
         std::end(kReportCheckedFormats);
}

}  // namespace kvot::testing
