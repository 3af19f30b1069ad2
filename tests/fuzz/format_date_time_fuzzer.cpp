// Any fields and any picture given to FormatDateTime: no fault, and the result has the length
// of the picture cut to 15.  The packed-value texts always have their 8 characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "msgbase/msg_date_time.h"
#include "platform/coding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kFieldBytes = 12;
  if (size < kFieldBytes || size > kFieldBytes + 512) return 0;
  const kvot::msg::DateTimeFields fields{
      kvot::DecodeFixed16(data),     kvot::DecodeFixed16(data + 2), kvot::DecodeFixed16(data + 4),
      kvot::DecodeFixed16(data + 6), kvot::DecodeFixed16(data + 8), kvot::DecodeFixed16(data + 10)};
  const std::string_view picture(reinterpret_cast<const char*>(data + kFieldBytes),
                                 size - kFieldBytes);
  FUZZ_CHECK(kvot::msg::FormatDateTime(fields, picture).size() ==
             std::min<std::size_t>(picture.size(), 15));

  const std::uint32_t packed = kvot::DecodeFixed32(data);
  FUZZ_CHECK(kvot::msg::PackedToDateStr(packed).size() == 8);
  FUZZ_CHECK(kvot::msg::PackedToTimeStr(packed).size() == 8);
  return 0;
}
