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

namespace {

// The decimal digits of `value` filled on the left with `fill` to `width` characters, or the
// first `width` of them, into `text`; `width`.  As PadLeftWith of LongToStr, without making a
// string of either.
std::size_t PaddedDigits(std::uint32_t value, char fill, std::size_t width, char (&text)[12]) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::size_t length = 0;
  for (; length + count < width; ++length) text[length] = fill;
  while (count > 0 && length < width) text[length++] = digits[--count];
  return length;
}

char UpperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Where `token` (upper case) first stands in `picture`, in any case; npos when nowhere.
std::size_t FindToken(std::string_view picture, std::string_view token) {
  for (std::size_t at = 0; at + token.size() <= picture.size(); ++at) {
    std::size_t i = 0;
    while (i < token.size() && UpperOf(picture[at + i]) == token[i]) ++i;
    if (i == token.size()) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string FormatDateTime(const DateTimeFields& fields, std::string_view picture) {
  std::string result(picture.substr(0, std::min(picture.size(), kMaxFormattedLength)));
  // Each token of the picture is overwritten in this order, as far as the result reaches; the
  // text of a token is made only when the picture has it.
  char text[12];
  const auto put = [&](std::string_view token, const auto& make_text) {
    const std::size_t at = FindToken(picture, token);
    if (at == std::string_view::npos) return;
    const std::string_view made = make_text();
    for (std::size_t i = 0; i < made.size() && at + i < result.size(); ++i) {
      result[at + i] = made[i];
    }
  };
  const auto digits = [&](std::uint32_t value, char fill) {
    return
        [&text, value, fill] { return std::string_view(text, PaddedDigits(value, fill, 2, text)); };
  };
  put("DD", digits(fields.day, '0'));
  put("YY", [&] {
    const std::string_view year(text, PaddedDigits(fields.year, '0', 4, text));
    return FindToken(picture, "YYYY") == std::string_view::npos ? year.substr(2, 2) : year;
  });
  put("MM", digits(fields.month, '0'));
  put("HH", digits(fields.hour, ' '));
  put("SS", digits(fields.sec, '0'));
  put("II", digits(fields.min, '0'));
  std::string month;
  put("NNN", [&] {
    month = MonthAbbrev(fields.month);
    return std::string_view(month);
  });
  return result;
}

}  // namespace kvot::msg
