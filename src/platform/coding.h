// Little-endian fixed-width numbers and length-prefixed strings inside raw record bytes.
//
// Every record of the shared files is kept as its raw bytes; these helpers read and write single
// fields at an offset.  They work byte by byte with shifts, so they do not depend on the host's
// byte order or alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvot {

inline std::uint16_t DecodeFixed16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t DecodeFixed32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void EncodeFixed16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void EncodeFixed32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

// A string[capacity] field: one length byte followed by `capacity` character positions.
// Reading honours the length byte but never runs past the field: a damaged length larger than
// the capacity is read as the whole field.
std::string GetPString(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::size_t capacity);

// Writes the length byte and the characters only (the text is cut to the capacity); the tail of
// the field keeps whatever it held, as the other programs that share these files expect.
void SetPString(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t capacity,
                std::string_view text);

}  // namespace kvot
