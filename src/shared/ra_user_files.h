// The Remote Access user files: USERS.BBS (one record per BBS user) and USERSIDX.BBS (one
// checksum record per user).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvot {

// BbsSoftware values.
inline constexpr std::uint16_t kRemoteAccess111 = 1;
inline constexpr std::uint16_t kRemoteAccess200 = 2;

// The upper-case form of a CP437 character as Remote Access forms it for its name checksum.
std::uint8_t RaUpperCase(std::uint8_t c);

// The checksum of a user name that USERSIDX.BBS holds: the reflected CRC-32 (0xEDB88320) from
// 0xFFFFFFFF without final inversion, over the upper-cased name (at most 35 characters).
// Remote Access 2.0 feeds the characters; 1.11 feeds the length byte and every character but
// the last, and the door's checks must agree with what the BBS wrote.
std::uint32_t NameCrc32(std::string_view name, std::uint16_t bbs_software);

}  // namespace kvot
