// The reflected CRC-32 (polynomial 0xEDB88320, the IEEE 802.3 table) one byte at a time, as
// Remote Access forms its name checksums and JAM its index checksums.  Callers choose the start
// value and whether to invert the result; both formats start at 0xFFFFFFFF and do not invert.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kvot {

namespace crc32_detail {
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
inline constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);
}  // namespace crc32_detail

// One step: (crc shifted right by 8) xor table[(crc xor byte) and 0xFF].
constexpr std::uint32_t Crc32Step(std::uint32_t crc, std::uint8_t byte) {
  return (crc >> 8) ^ crc32_detail::kTable[(crc ^ byte) & 0xFF];
}

// The standard CRC-32 of `bytes`: started at 0xFFFFFFFF and inverted at the end.
inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) crc = Crc32Step(crc, b);
  return ~crc;
}

}  // namespace kvot
