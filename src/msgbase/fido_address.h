// FidoNet addresses, the CRC-32 with which JAM indexes names, and the time stamps of the JAM
// and Fido *.MSG formats.
//
// Seconds since 1970 are counted from the local calendar fields as they are: no time zone or
// daylight-saving correction is applied in either direction.  Day numbers are astronomical
// Julian day numbers: 1 January 1970 is day 2440588.  Times before 1970 are not used; their
// conversions give no meaningful fields (but are safe to call with any value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/msg_date_time.h"
#include "platform/calendar.h"
#include "platform/clock.h"

namespace kvot::msg {

// Zone:Net/Node.Point; Point 0 means "no point".  The all-zero address counts as "not set".
struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;

  bool IsSet() const { return zone != 0 || net != 0 || node != 0 || point != 0; }
  bool operator==(const NetAddress&) const = default;
};

// "Zone:Net/Node", followed by ".Point" when Point is not 0; every field unsigned decimal
// (1:2/3, 2:250/10.5, 0:0/0).
std::string FormatAddress(const NetAddress& address);

// Reads an address text (blanks around every part are ignored, letters in any case).  A part
// that is missing takes its value from `defaults`: the zone when there is no ":", the net when
// there is no "/", the node when nothing is left for it; a missing point is 0, never the
// default's.  Every field of `*result` is assigned.  False when the zone, net or node text does
// not convert (that field is then 0); a point that does not convert is 0 and not a failure.
// Values are stored as their low 16 bits (1:70000/1 gives Net 4464).
bool ParseAddress(std::string_view text, const NetAddress& defaults, NetAddress* result);

// One step of the reflected CRC-32 (polynomial 0xEDB88320): (crc >> 8) ^ table[(crc ^ byte) &
// 0xFF].
std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc);

// The CRC that JAM stores for names: starting at 0xFFFFFFFF, over the text with A-Z lowered
// (no other byte changed), not inverted at the end.  "abc" and "ABC" give 0xCADBBE3D; the empty
// text gives 0xFFFFFFFF.
std::uint32_t JamStringCrc(std::string_view text);

// Now on `clock`, as a DOS packed date-time (hundredths dropped).
std::uint32_t CurrentDosDateTime(Clock& clock);

// Julian day number of a Gregorian date; 25 December 1994 gives 2449712.
std::int32_t DateToDayNumber(std::int32_t year, std::int32_t month, std::int32_t day);
CalendarDate DayNumberToDate(std::int32_t day_number);

// Seconds since 1970 and back; 25 December 1994 10:30:00 is 788351400.  Values past 2038 wrap
// around in 32 bits, so a JAM reader that takes the stored field as unsigned still sees the
// right time up to 2106.
DateTimeFields UnixToDateTimeFields(std::int32_t seconds);
std::int32_t DateTimeFieldsToUnix(const DateTimeFields& fields);
std::int32_t DosDateTimeToUnix(std::uint32_t packed);

}  // namespace kvot::msg
