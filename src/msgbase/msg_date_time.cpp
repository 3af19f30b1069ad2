// The DOS packed date-time, as the message formats store it (these bits are shared with other
// programs: do not change):
//
//   bits 31-25  year - 1980        bits 15-11  hour
//   bits 24-21  month              bits 10-5   minute
//   bits 20-16  day                bits 4-0    second / 2
#include "msgbase/msg_date_time.h"

#include <algorithm>
#include <array>

#include "msgbase/msg_strings.h"

namespace kvot::msg {
namespace {

constexpr std::size_t kMaxFormattedLength = 15;

std::string TwoDigits(std::uint16_t value) { return PadLeftWith(LongToStr(value), '0', 2); }

}  // namespace

// For 4 July 1996, 09:05:00 the date word is 16 * 512 + 7 * 32 + 4 = 0x20E4 and the time word 9 *
// 2048 + 5 * 32 = 0x48A0, giving 0x20E448A0. An odd second is rounded down, so 59 comes back as
// 58.
std::uint32_t PackDateTime(const DateTimeFields& fields) {
  const std::uint32_t date = ((static_cast<std::uint32_t>(fields.year - 1980) & 0x7F) << 9) |
                             ((fields.month & 0x0Fu) << 5) | (fields.day & 0x1Fu);
  const std::uint32_t time =
      ((fields.hour & 0x1Fu) << 11) | ((fields.min & 0x3Fu) << 5) | ((fields.sec / 2u) & 0x1Fu);
  return (date << 16) | time;
}

// Nothing is checked here: a packed 0 becomes month 0 and day 0 of 1980, and the month can be as
// high as 15.
DateTimeFields UnpackDateTime(std::uint32_t packed) {
  return DateTimeFields{
      .year = static_cast<std::uint16_t>(1980 + (packed >> 25)),
      .month = static_cast<std::uint16_t>((packed >> 21) & 0x0F),
      .day = static_cast<std::uint16_t>((packed >> 16) & 0x1F),
      .hour = static_cast<std::uint16_t>((packed >> 11) & 0x1F),
      .min = static_cast<std::uint16_t>((packed >> 5) & 0x3F),
      .sec = static_cast<std::uint16_t>((packed & 0x1F) * 2),
  };
}

std::string PackedToDateStr(std::uint32_t packed) {
  const DateTimeFields f = UnpackDateTime(packed);
  return TwoDigits(f.month) + "-" + TwoDigits(f.day) + "-" +
         PadLeftWith(LongToStr(f.year), '0', 4).substr(2, 2);
}

std::string PackedToTimeStr(std::uint32_t packed) {
  const DateTimeFields f = UnpackDateTime(packed);
  return TwoDigits(f.hour) + ":" + TwoDigits(f.min) + ":" + TwoDigits(f.sec);
}

std::string MonthAbbrev(int month) {
  static constexpr std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The four month bits can hold 0 and 13 to 15, so the range is tested before the value becomes
  // an array index.
  if (month < 1 || month > 12) return "???";
  return kNames[static_cast<std::size_t>(month - 1)];
}

std::string FormatDateTime(const DateTimeFields& fields, std::string_view picture) {
  std::string result(picture.substr(0, std::min(picture.size(), kMaxFormattedLength)));
  // Tokens are searched in this untouched copy, not in the result, so text already filled in is
  // never mistaken for a token.
  const std::string upper = UpperStr(picture);

  std::string year = PadLeftWith(LongToStr(fields.year), '0', 4);
  // "YY" also matches the start of "YYYY", so one table entry serves both: the text keeps four
  // digits when the long token is present and two otherwise.
  if (upper.find("YYYY") == std::string::npos) year = year.substr(2, 2);
  const struct {
    const char* token;
    std::string text;
  } tokens[] = {
      {"DD", TwoDigits(fields.day)},      {"YY", year},
      {"MM", TwoDigits(fields.month)},    {"HH", PadLeftWith(LongToStr(fields.hour), ' ', 2)},
      {"SS", TwoDigits(fields.sec)},      {"II", TwoDigits(fields.min)},
      {"NNN", MonthAbbrev(fields.month)},
  };
  for (const auto& [token, text] : tokens) {
    const std::size_t at = upper.find(token);
    if (at == std::string::npos) continue;
    // The upper-case copy keeps the full picture, so a token may lie beyond the cut. "DD NNN YYYY
    // HH:II" is cut after the colon; II is found at offset 15 and writes nothing.
    for (std::size_t i = 0; i < text.size() && at + i < result.size(); ++i) {
      result[at + i] = text[i];
    }
  }
  return result;
}

}  // namespace kvot::msg
