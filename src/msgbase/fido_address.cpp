// The address text, the name CRC and the time stamps end up in JAM and *.MSG files that other
// mail programs read (these forms are shared with other programs: do not change):
//
//   address text   Zone ":" Net "/" Node ["." Point], unsigned decimal, point only when not 0
//   name CRC       CRC-32 table of 0xEDB88320, start 0xFFFFFFFF, A-Z lowered, not inverted
//   seconds        since 1 January 1970 00:00:00 of the local fields, no time zone, 32 bits
#include "msgbase/fido_address.h"

#include <limits>
#include <optional>

#include "msgbase/msg_strings.h"
#include "platform/clock.h"
#include "platform/crc32.h"

namespace kvot::msg {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDayNumberOf1970 = 2440588;
constexpr std::int64_t kDayNumberOffset = 1721119;

// A signed decimal number with an optional sign; nothing else may be in the text.  Kept as its
// low 16 bits.
std::optional<std::uint16_t> ConvertField(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())) {
      return std::nullopt;
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(value & 0xFFFF);
}

// `text` without the blanks at both ends.
std::string_view WithoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Converts `text` (blanks removed at both ends) into `*field`; false, with the field 0, when it
// does not convert.
bool ConvertInto(std::string_view text, std::uint16_t* field) {
  const std::optional<std::uint16_t> value = ConvertField(WithoutBlanks(text));
  *field = value.value_or(0);
  return value.has_value();
}

// Wraps a 64-bit count into 32 bits, as the stored fields hold it.
std::int32_t Wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
}

}  // namespace

std::string FormatAddress(const NetAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

bool ParseAddress(std::string_view text, const NetAddress& defaults, NetAddress* result) {
  // Only digits and a sign convert, so the case of letters plays no part.
  std::string_view rest = WithoutBlanks(text);
  bool failed = false;

  if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    failed |= !ConvertInto(rest.substr(0, colon), &result->zone);
    rest.remove_prefix(colon + 1);
  } else {
    result->zone = defaults.zone;
  }

  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    failed |= !ConvertInto(rest.substr(0, slash), &result->net);
    rest.remove_prefix(slash + 1);
  } else {
    result->net = defaults.net;
  }

  result->point = 0;
  if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
    // A point that does not convert is simply no point.
    ConvertInto(rest.substr(dot + 1), &result->point);
    rest = rest.substr(0, dot);
  }

  const std::string_view node = WithoutBlanks(rest);
  if (node.empty()) {
    result->node = defaults.node;
  } else {
    failed |= !ConvertInto(node, &result->node);
  }
  return !failed;
}

std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc) { return Crc32Step(crc, byte); }

std::uint32_t JamStringCrc(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : text) crc = Crc32Update(static_cast<std::uint8_t>(LowerAsciiChar(c)), crc);
  return crc;
}

std::uint32_t CurrentDosDateTime(Clock& clock) {
  const LocalDateTime now = clock.Now();
  return PackDateTime(DateTimeFields{.year = static_cast<std::uint16_t>(now.year),
                                     .month = static_cast<std::uint16_t>(now.month),
                                     .day = static_cast<std::uint16_t>(now.day),
                                     .hour = static_cast<std::uint16_t>(now.hour),
                                     .min = static_cast<std::uint16_t>(now.minute),
                                     .sec = static_cast<std::uint16_t>(now.second)});
}

std::int32_t DateToDayNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
  std::int64_t y = year;
  std::int64_t m = month;
  if (m == 1 || m == 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;
  const std::int64_t century = y / 100;
  const std::int64_t year_of_century = y % 100;
  return Wrap32((146097 * century) / 4 + (1461 * year_of_century) / 4 + (153 * m + 2) / 5 + day +
                kDayNumberOffset);
}

CalendarDate DayNumberToDate(std::int32_t day_number) {
  const std::int64_t j = 4 * (static_cast<std::int64_t>(day_number) - kDayNumberOffset) - 1;
  const std::int64_t century = j / 146097;
  const std::int64_t t = (j % 146097) | 3;
  std::int64_t year_of_century = t / 1461;
  const std::int64_t u = ((t % 1461) + 4) / 4;
  const std::int64_t mp = 5 * u - 3;
  std::int64_t month = mp / 153;
  const std::int64_t day = ((mp % 153) + 5) / 5;
  if (month >= 10) {
    year_of_century += 1;
    month -= 12;
  }
  month += 3;
  return CalendarDate{.year = static_cast<int>(century * 100 + year_of_century),
                      .month = static_cast<int>(month),
                      .day = static_cast<int>(day)};
}

DateTimeFields UnixToDateTimeFields(std::int32_t seconds) {
  const CalendarDate date =
      DayNumberToDate(static_cast<std::int32_t>(seconds / kSecondsPerDay + kDayNumberOf1970));
  std::int64_t rest = seconds % kSecondsPerDay;
  const std::int64_t hour = rest / 3600;
  rest %= 3600;
  return DateTimeFields{.year = static_cast<std::uint16_t>(date.year),
                        .month = static_cast<std::uint16_t>(date.month),
                        .day = static_cast<std::uint16_t>(date.day),
                        .hour = static_cast<std::uint16_t>(hour),
                        .min = static_cast<std::uint16_t>(rest / 60),
                        .sec = static_cast<std::uint16_t>(rest % 60)};
}

std::int32_t DateTimeFieldsToUnix(const DateTimeFields& fields) {
  const std::int64_t days =
      static_cast<std::int64_t>(DateToDayNumber(fields.year, fields.month, fields.day)) -
      kDayNumberOf1970;
  return Wrap32(days * kSecondsPerDay + fields.hour * 3600 + fields.min * 60 + fields.sec);
}

std::int32_t DosDateTimeToUnix(std::uint32_t packed) {
  return DateTimeFieldsToUnix(UnpackDateTime(packed));
}

}  // namespace kvot::msg
