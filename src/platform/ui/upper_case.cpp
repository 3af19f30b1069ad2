#include "platform/ui/upper_case.h"

namespace kvot {
namespace {

struct CasePair {
  std::uint8_t lower;
  std::uint8_t upper;
};

// The CP437 letters whose upper-case form is also in CP437.
constexpr CasePair kAccentedPairs[] = {
    {0x81, 0x9A},  // u umlaut
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a umlaut
    {0x86, 0x8F},  // a ring
    {0x87, 0x80},  // c cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o umlaut
    {0xA4, 0xA5},  // n tilde
};

}  // namespace

std::uint8_t UpperCase(std::uint8_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<std::uint8_t>(character - 32);
  for (const CasePair& pair : kAccentedPairs) {
    if (pair.lower == character) return pair.upper;
  }
  return character;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(UpperCase(static_cast<std::uint8_t>(c)));
  return upper;
}

}  // namespace kvot
