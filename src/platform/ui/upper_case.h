// Upper case of CP437 characters, as the fields that take upper-case text convert what is typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvot {

// a-z become A-Z; the accented letters that have an upper-case form in CP437 (a umlaut, e acute,
// c cedilla, n tilde, ...) get it; every other byte is returned unchanged.
std::uint8_t UpperCase(std::uint8_t character);
std::string UpperCase(std::string_view text);

}  // namespace kvot
