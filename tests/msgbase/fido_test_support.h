// Stored Fido messages for the tests, written byte by byte as other programs write them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kvot::msg::testing {

struct StoredMessage {
  std::string from = "Anna Sender";
  std::string to = "Bert Receiver";
  std::string subject = "Subject";
  std::string date_text = "25 Dec 94  10:30:00";
  std::uint16_t dest_node = 0;
  std::uint16_t orig_node = 0;
  std::uint16_t orig_net = 0;
  std::uint16_t dest_net = 0;
  std::uint16_t attribute = 0;
  std::string text = std::string();
  bool terminator = true;
};

inline void PutField(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size,
                     const std::string& text) {
  std::copy_n(text.begin(), std::min(text.size(), size), bytes.begin() + offset);
}

inline void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The 190-byte header, the text and (unless left out) the zero byte.  Text fields are copied
// as far as they fit, without a zero byte when they fill the field.
inline std::vector<std::uint8_t> StoredMessageBytes(const StoredMessage& message) {
  std::vector<std::uint8_t> bytes(190 + message.text.size() + (message.terminator ? 1 : 0), 0);
  PutField(bytes, 0, 36, message.from);
  PutField(bytes, 36, 36, message.to);
  PutField(bytes, 72, 72, message.subject);
  PutField(bytes, 144, 20, message.date_text);
  PutWord(bytes, 166, message.dest_node);
  PutWord(bytes, 168, message.orig_node);
  PutWord(bytes, 172, message.orig_net);
  PutWord(bytes, 174, message.dest_net);
  PutWord(bytes, 186, message.attribute);
  std::copy(message.text.begin(), message.text.end(), bytes.begin() + 190);
  return bytes;
}

}  // namespace kvot::msg::testing
