// Any text given to ParseAddress: no fault, every field assigned, and whatever it reads is
// read back unchanged from its FormatAddress text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "msgbase/fido_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kvot::msg::NetAddress;
  if (size > 512) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const NetAddress defaults{1, 2, 3, 4};
  NetAddress result{7, 7, 7, 7};
  kvot::msg::ParseAddress(text, defaults, &result);

  NetAddress again;
  FUZZ_CHECK(
      kvot::msg::ParseAddress(kvot::msg::FormatAddress(result), NetAddress{9, 9, 9, 9}, &again));
  FUZZ_CHECK(again == result);
  return 0;
}
