/*
 * Reads the front of a buffer and reports one key, a wish for more bytes, or a length to skip. No
 * state is kept between calls: the caller holds the buffer and drops `length` bytes each time.
 * DecodeKeyBytes chooses by the first bytes: Esc sequences go to DecodeCsi or DecodeSs3, common
 * control bytes map straight to keys, and bytes from 0x80 up are decoded as UTF-8 and looked up in
 * CP437. A result of kNeedMore has length 0, so nothing is consumed until the sequence is
 * complete.
 */
#include "platform/key_decoder.h"

#include <optional>

#include "platform/cp437.h"

namespace kvot {
namespace {

constexpr char kEscape = '\x1b';

KeyDecoding Decoded(KeyName name, std::size_t length) {
  return KeyDecoding{KeyDecoding::Status::kKey, Key::Named(name), length};
}

KeyDecoding Status(KeyDecoding::Status status, std::size_t length) {
  return KeyDecoding{status, Key{}, length};
}

// The parameter counts only for '~'. A letter names its key whatever came before it, so ESC [ 1 ;
// 5 A is still Up.
std::optional<KeyName> CsiFinal(char final_byte, int first_parameter) {
  switch (final_byte) {
    case 'A':
      return KeyName::kUp;
    case 'B':
      return KeyName::kDown;
    case 'C':
      return KeyName::kRight;
    case 'D':
      return KeyName::kLeft;
    case 'H':
      return KeyName::kHome;
    case 'F':
      return KeyName::kEnd;
    case 'Z':
      return KeyName::kShiftTab;
    case '~':
      switch (first_parameter) {
        case 1:
        case 7:
          return KeyName::kHome;
        case 2:
          return KeyName::kInsert;
        case 3:
          return KeyName::kDelete;
        case 4:
        case 8:
          return KeyName::kEnd;
        case 5:
          return KeyName::kPageUp;
        case 6:
          return KeyName::kPageDown;
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

// ESC [ parameters intermediates final.
KeyDecoding DecodeCsi(std::string_view bytes, bool more_may_follow) {
  std::size_t i = 2;
  // -1 stands for a missing number, so ESC [ ~ matches no key and is skipped.
  int first_parameter = -1;
  bool in_first = true;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
    const char c = bytes[i];
    if (in_first && c >= '0' && c <= '9') {
      first_parameter = (first_parameter < 0 ? 0 : first_parameter) * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing: the value never passes 9999 * 10 + 9
      // = 99999 before it is cut back.
      if (first_parameter > 9999) first_parameter = 9999;
    } else {
      // The first byte that is not a digit ends the number for good: in ESC [ 3 ; 5 ~ the 3 stays,
      // the 5 is passed over, and the key is Delete.
      in_first = false;
    }
    ++i;
  }
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i >= bytes.size()) {
    return more_may_follow ? Status(KeyDecoding::Status::kNeedMore, 0)
                           : Status(KeyDecoding::Status::kIgnored, bytes.size());
  }
  const char final_byte = bytes[i];
  // A byte from 0x80 up fails this test whether char is signed (negative) or unsigned (above
  // 0x7E).
  if (final_byte < 0x40 || final_byte > 0x7E) {
    // Not a sequence after all: skip what was read, the rest is decoded on its own.
    return Status(KeyDecoding::Status::kIgnored, i);
  }
  if (const auto name = CsiFinal(final_byte, first_parameter)) return Decoded(*name, i + 1);
  // The final byte is skipped too, so no part of an unknown sequence turns up as typed text.
  return Status(KeyDecoding::Status::kIgnored, i + 1);
}

// ESC O final.
KeyDecoding DecodeSs3(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() < 3) {
    return more_may_follow ? Status(KeyDecoding::Status::kNeedMore, 0)
                           : Status(KeyDecoding::Status::kIgnored, bytes.size());
  }
  switch (bytes[2]) {
    case 'A':
      return Decoded(KeyName::kUp, 3);
    case 'B':
      return Decoded(KeyName::kDown, 3);
    case 'C':
      return Decoded(KeyName::kRight, 3);
    case 'D':
      return Decoded(KeyName::kLeft, 3);
    case 'H':
      return Decoded(KeyName::kHome, 3);
    case 'F':
      return Decoded(KeyName::kEnd, 3);
    case 'M':
      return Decoded(KeyName::kEnter, 3);
    default:
      return Status(KeyDecoding::Status::kIgnored, 3);
  }
}

}  // namespace

KeyDecoding DecodeKeyBytes(std::string_view bytes, bool more_may_follow) {
  if (bytes.empty()) return Status(KeyDecoding::Status::kNeedMore, 0);
  const auto first = static_cast<unsigned char>(bytes[0]);

  if (first == kEscape) {
    if (bytes.size() == 1) {
      return more_may_follow ? Status(KeyDecoding::Status::kNeedMore, 0)
                             : Decoded(KeyName::kEscape, 1);
    }
    if (bytes[1] == '[') return DecodeCsi(bytes, more_may_follow);
    if (bytes[1] == 'O') return DecodeSs3(bytes, more_may_follow);
    // Esc followed by anything else is the Esc key; the next byte is a key of its own.
    return Decoded(KeyName::kEscape, 1);
  }

  switch (first) {
    case '\r':
    case '\n':
      return Decoded(KeyName::kEnter, 1);
    case 0x7F:
    case 0x08:
      return Decoded(KeyName::kBackspace, 1);
    case '\t':
      return Decoded(KeyName::kTab, 1);
    case 0x00:
      return Status(KeyDecoding::Status::kIgnored, 1);
    default:
      break;
  }
  // ASCII needs no conversion. Control bytes not handled above, such as 0x01, also come out as
  // character keys, but is_printable() is false for them.
  if (first < 0x80) return KeyDecoding{KeyDecoding::Status::kKey, Key::Character(first), 1};

  char32_t code_point = 0;
  const std::size_t length = DecodeUtf8(bytes, &code_point);
  // No length means the character is cut off at the end of the buffer; if nothing more is coming,
  // all that is left is refused.
  if (length == 0) {
    return more_may_follow ? Status(KeyDecoding::Status::kNeedMore, 0)
                           : Status(KeyDecoding::Status::kNoCp437Form, bytes.size());
  }
  // U+FFFD is refused before the CP437 lookup, and only its own bytes are skipped, so decoding
  // goes on right after it.
  if (code_point == 0xFFFD) return Status(KeyDecoding::Status::kNoCp437Form, length);
  const std::optional<std::uint8_t> byte = UnicodeToCp437(code_point);
  if (!byte) return Status(KeyDecoding::Status::kNoCp437Form, length);
  return KeyDecoding{KeyDecoding::Status::kKey, Key::Character(*byte), length};
}

}  // namespace kvot
