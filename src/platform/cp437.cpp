/*
 * Converts text between CP437, Unicode, UTF-8 and plain ASCII, and changes the case of CP437
 * letters. Two tables split the work: one for the symbols shown for bytes below 0x20, one for
 * bytes from 0x80 up; the bytes between stand for themselves, apart from 0x7F. CP437 text becomes
 * UTF-8 by looking up each byte's code point and appending its encoding, while the ASCII forms
 * come from parallel tables indexed the same way. Nothing here changes shared state.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>

namespace kvot {
namespace {

// Indexed by the byte itself. The array would silently fill a missing entry with zero, so keep all
// 32 in order.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by the byte minus 0x80, and searched the other way by UnicodeToCp437, so a changed entry
// alters both directions.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// ASCII stand-ins of the CP437 characters 0x80-0xFF, for terminals without UTF-8: letters
// without their accents, lines and corners as "-", "=", "|" and "+", shades and blocks as "#".
constexpr char kHighAscii[129] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 0x80-0x9F
    "aiounNao?--?\?!<>###|++++++|+++++"  // 0xA0-0xBF
    "++++-++++++++=+++++++++++++#####"   // 0xC0-0xDF
    "aBGpSsutFTOd?fe?=?><||/~o..vn2# ";  // 0xE0-0xFF

// The same for the symbols below 0x20 (0x00 is a blank).
constexpr char kLowAscii[33] = " oo*****ooo??***><|!PS_|^v><L-^v";

// One row serves both directions: UpperCase looks for `lower` and LowerCase for `upper`. A byte
// must stay unique within its column, because the first match wins.
struct CasePair {
  std::uint8_t lower;
  std::uint8_t upper;
};

// The CP437 letters whose upper-case form is also in CP437.
constexpr CasePair kAccentedPairs[] = {
    {0x81, 0x9A},  // u umlaut
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a umlaut
    {0x86, 0x8F},  // a ring
    {0x87, 0x80},  // c cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o umlaut
    {0xA4, 0xA5},  // n tilde
};

}  // namespace

std::uint8_t UpperCase(std::uint8_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<std::uint8_t>(character - 32);
  for (const CasePair& pair : kAccentedPairs) {
    // For example 0x81 gives 0x9A. A letter without a row, such as 0x98 (y umlaut), falls through
    // unchanged.
    if (pair.lower == character) return pair.upper;
  }
  return character;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  // One byte replaces one byte, so the length and column positions stay the same.
  for (char& c : upper) c = static_cast<char>(UpperCase(static_cast<std::uint8_t>(c)));
  return upper;
}

std::uint8_t LowerCase(std::uint8_t character) {
  if (character >= 'A' && character <= 'Z') return static_cast<std::uint8_t>(character + 32);
  for (const CasePair& pair : kAccentedPairs) {
    if (pair.upper == character) return pair.lower;
  }
  return character;
}

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  // 0x7F is the one byte between the two tables that does not show as its ASCII code; it is drawn
  // as a small house.
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    // U+00E9 is found at index 2 and gives 0x82. The last index, 127, gives 0xFF, so the sum
    // always fits a byte.
    if (kHigh[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Each following byte carries six bits: U+2502 becomes 0xE2 0x94 0x82. The table characters
    // need three bytes at most.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Expects a code point no higher than 0x10FFFF; the range is not checked here.
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char Cp437ToAscii(std::uint8_t byte) {
  if (byte < 0x20) return kLowAscii[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return static_cast<char>(byte);
  // 0xC4 reads index 0x44, which holds "-".
  return kHighAscii[byte - 0x80];
}

std::string Cp437ToAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Cp437ToAscii(static_cast<std::uint8_t>(c));
  return out;
}

std::string Cp437ToUtf8(std::string_view text) {
  // Printable ASCII is itself in both; most names and subjects are nothing else.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  // Control bytes become visible symbols too: 0x0A comes out as U+25D9, not as a line break.
  for (char c : text) AppendUtf8(Cp437ToUnicode(static_cast<std::uint8_t>(c)), &out);
  return out;
}

std::size_t DecodeUtf8(std::string_view bytes, char32_t* code_point) {
  // Whenever 0 is returned, `*code_point` is left unwritten, so callers must test the length
  // first.
  if (bytes.empty()) return 0;
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length;
  char32_t value;
  if (first < 0x80) {
    *code_point = first;
    return 1;
  } else if ((first & 0xE0) == 0xC0) {
    length = 2;
    value = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    value = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    value = first & 0x07;
  } else {
    *code_point = 0xFFFD;
    // Reached by a continuation byte with no lead byte before it (0x80-0xBF) and by 0xF8-0xFF.
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Checked inside the loop so that a wrong byte already received is reported at once, rather
    // than after waiting for the full length.
    if (i >= bytes.size()) return 0;
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      *code_point = 0xFFFD;
      // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh:
      // 0xE2 0x41 gives U+FFFD, then "A" on the next call.
      return 1;
    }
    // For 0xE2 0x94 0x82 the value goes from 0x2 to 0x94 to 0x2502.
    value = (value << 6) | (next & 0x3F);
  }
  *code_point = value;
  return length;
}

}  // namespace kvot
