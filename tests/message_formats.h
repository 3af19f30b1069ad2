// The message-base formats ("Old Question Save Format") that the tests of whole nights run
// over, in one place for every such test.
#pragma once

#include <array>
#include <cstdint>

namespace kvot::testing {

inline constexpr std::uint8_t kNoMessageBase = 0;
inline constexpr std::uint8_t kHudsonFormat = 1;
inline constexpr std::uint8_t kJamFormat = 2;
inline constexpr std::uint8_t kFidoFormat = 3;
// Every format of message base: the tests of whole nights run over each, and check the data
// files and the reports in the base after a stop or a power cut at any step.
inline constexpr std::array<std::uint8_t, 3> kMessageBaseFormats = {kHudsonFormat, kJamFormat,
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

}  // namespace kvot::testing
