// Any text read line by line through MessageBase::NextTextLine over the three kinds of text
// cursor: every line fits the width and holds no line-end bytes, the reading ends, and the
// three cursors give the same lines (Hudson and Fido may add empty lines at the end, since they
// learn of the end one read later; zero bytes, which they treat differently, are left out).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "msgbase/string_message_base.h"

namespace {

using kvot::msg::testing::CursorStyle;
using kvot::msg::testing::StringMessageBase;

std::vector<std::string> ReadLines(CursorStyle style, const std::string& text,
                                   std::uint16_t width) {
  StringMessageBase base(style, text);
  base.LoadText();
  std::vector<std::string> lines;
  // Every line but an empty last one consumes at least one byte.
  for (std::size_t calls = 0; !base.AtTextEnd(); ++calls) {
    FUZZ_CHECK(calls <= text.size() + 1);
    std::string line = base.NextTextLine(width);
    FUZZ_CHECK(line.size() <= width);
    FUZZ_CHECK(line.find_first_of(std::string("\r\n\x8D", 3)) == std::string::npos);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4097) return 0;
  const auto width = static_cast<std::uint16_t>(data[0] % 90 + 1);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());

  const std::vector<std::string> jam = ReadLines(CursorStyle::kJam, text, width);
  for (CursorStyle style : {CursorStyle::kHudson, CursorStyle::kFido}) {
    const std::vector<std::string> other = ReadLines(style, text, width);
    FUZZ_CHECK(other.size() >= jam.size());
    FUZZ_CHECK(std::equal(jam.begin(), jam.end(), other.begin()));
    for (std::size_t i = jam.size(); i < other.size(); ++i) FUZZ_CHECK(other[i].empty());
  }
  return 0;
}
