/*
 * Builds each result as a new string, counting width in bytes, so a multibyte character takes more
 * than one place.
 */
#include "platform/text_format.h"

namespace kvot {

std::string CenterText(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  // An odd blank goes to the right: "abc" in width 8 gets 2 before and 3 after.
  const std::size_t before = (width - text.size()) / 2;
  std::string result(before, ' ');
  result += text;
  result.resize(width, ' ');
  return result;
}

std::string PadLeftWith(std::string_view text, char c, std::size_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), c) + std::string(text);
}

std::string PadRightWith(std::string_view text, char c, std::size_t width) {
  std::string padded(text.substr(0, width));
  padded.resize(width, c);
  return padded;
}

std::string Decimal(long long value) { return std::to_string(value); }

}  // namespace kvot
