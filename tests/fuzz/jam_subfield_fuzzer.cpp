// Any bytes after a JAM header's fixed part, with any subfield length: the walk visits only
// data inside the bytes at hand and inside the first 4000, and what a reader keeps fits its
// fields.  Input: subfield length (4 bytes), attribute (4 bytes), then the subfield bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "msgbase/jam_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace jam = kvot::msg::jam;
  if (size < 8 || size > 8 + 4200) return 0;
  const std::uint32_t subfield_length = static_cast<std::uint32_t>(data[0] | (data[1] << 8)) |
                                        (static_cast<std::uint32_t>(data[2]) << 16) |
                                        (static_cast<std::uint32_t>(data[3]) << 24);
  const std::uint32_t attribute = static_cast<std::uint32_t>(data[4] | (data[5] << 8)) |
                                  (static_cast<std::uint32_t>(data[6]) << 16) |
                                  (static_cast<std::uint32_t>(data[7]) << 24);
  const std::span<const std::uint8_t> area(data + 8, size - 8);
  const std::uint8_t* const limit =
      area.data() + std::min<std::size_t>({area.size(), subfield_length, jam::kSubfieldAreaSize});

  std::size_t visits = 0;
  const std::uint8_t* previous_end = area.data();
  jam::ForEachSubfield(area, subfield_length,
                       [&](std::uint16_t, std::span<const std::uint8_t> field) {
                         ++visits;
                         FUZZ_CHECK(field.data() >= previous_end + jam::kSubfieldHeaderSize);
                         FUZZ_CHECK(field.data() + field.size() <= limit);
                         previous_end = field.data() + field.size();
                       });
  FUZZ_CHECK(visits <= area.size() / jam::kSubfieldHeaderSize);

  const jam::HeaderTexts texts = jam::ReadHeaderTexts(area, subfield_length, attribute);
  FUZZ_CHECK(texts.from.size() <= jam::kMaxNameLength);
  FUZZ_CHECK(texts.to.size() <= jam::kMaxNameLength);
  FUZZ_CHECK(texts.subject.size() <= jam::kMaxSubjectLength);
  return 0;
}
