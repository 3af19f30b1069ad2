/*
 * Reads and writes length-prefixed strings inside a byte buffer, where a field takes capacity + 1
 * bytes.
 */
#include "platform/coding.h"

#include <algorithm>
#include <cassert>

namespace kvot {

std::string GetPString(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::size_t capacity) {
  assert(offset + capacity + 1 <= bytes.size());
  const std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
}

void SetPString(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t capacity,
                std::string_view text) {
  assert(offset + capacity + 1 <= bytes.size());
  const std::size_t length = std::min(text.size(), capacity);
  // The length has to fit one byte, so a capacity is at most 255. With capacity 4, "abcdef" is
  // stored as 4 and "abcd".
  bytes[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length,
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace kvot
