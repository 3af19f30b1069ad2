// Any bytes given to ParseTerminfo as a compiled terminfo entry (a file any user may put under
// ~/.terminfo): no fault, and what it reads is plausible.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "platform/terminal_capabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const auto capabilities = kvot::ParseTerminfo(std::span<const std::uint8_t>(data, size));
  if (capabilities) {
    FUZZ_CHECK(capabilities->colours >= 0);
    FUZZ_CHECK(capabilities->columns >= 0 && capabilities->lines >= 0);
  }
  return 0;
}
