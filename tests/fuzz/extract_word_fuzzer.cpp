// Any text and word number given to ExtractWord and StrToLong: no fault; a word is a piece of
// the text without delimiters (after an optional ";"), and a number reads back from its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "msgbase/msg_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 513) return 0;
  const std::size_t n = data[0] % 16;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string word = kvot::msg::ExtractWord(text, n);
  std::string_view body = word;
  if (!body.empty() && body.front() == ';') body.remove_prefix(1);
  FUZZ_CHECK(word.empty() || !body.empty());
  FUZZ_CHECK(body.find_first_of(" \t;") == std::string_view::npos);
  FUZZ_CHECK(text.find(word) != std::string_view::npos);

  const std::int32_t value = kvot::msg::StrToLong(text);
  FUZZ_CHECK(kvot::msg::StrToLong(kvot::msg::LongToStr(value)) == value);
  return 0;
}
