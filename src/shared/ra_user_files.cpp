// The Remote Access user files, as far as this system reads and writes them.
// These bytes are shared with other programs: do not change.
//
// USERSIDX.BBS, UserIndexRecord, 8 bytes:
//   offset size field
//      0    4  NameCrc        NameCrc32 of the user's name
//      4    4  HandleCrc      checksum of the user's handle (not used here)
//
// USERS.BBS, BbsUserRecord; every byte not listed belongs to Remote Access:
//   BbsSoftware  version  size  Name (string[35])  Flags A, B, C, D
//        1        1.11     156   offset 0           offsets 118 .. 121
//        2        2.0     1014   offset 0           offsets 434 .. 437
#include "shared/ra_user_files.h"

#include <algorithm>
#include <string>

#include "platform/crc32.h"

namespace kvot {

std::uint8_t RaUpperCase(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
  // One letter a line, as a table.
  // clang-format off
  switch (c) {
    case 0x81: return 0x9A;
    case 0x82: return 0x90;
    case 0x83: return 0x41;
    case 0x84: return 0x8E;
    case 0x85: return 0x41;
    case 0x86: return 0x8F;
    case 0x87: return 0x80;
    case 0x88: return 0x45;
    case 0x89: return 0x45;
    case 0x8A: return 0x45;
    case 0x8B: return 0x49;
    case 0x8C: return 0x49;
    case 0x8D: return 0x49;
    case 0x91: return 0x92;
    case 0x93: return 0x4F;
    case 0x94: return 0x99;
    case 0x95: return 0x4F;
    case 0x96: return 0x55;
    case 0x97: return 0x55;
    case 0x98: return 0x59;
    case 0xA0: return 0x41;
    case 0xA1: return 0x49;
    case 0xA2: return 0x4F;
    case 0xA3: return 0x55;
    case 0xA4: return 0xA5;
    case 0xA6: return 0x41;
    case 0xA7: return 0x4F;
    default: return c;
  }
  // clang-format on
}

std::uint32_t NameCrc32(std::string_view name, std::uint16_t bbs_software) {
  name = name.substr(0, std::min<std::size_t>(name.size(), 35));
  if (name.empty()) return 0xFFFFFFFFu;
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(RaUpperCase(static_cast<std::uint8_t>(c)));
  std::uint32_t crc = 0xFFFFFFFFu;
  if (bbs_software == kRemoteAccess111) {
    crc = Crc32Step(crc, static_cast<std::uint8_t>(upper.size()));
    upper.pop_back();
  }
  for (char c : upper) crc = Crc32Step(crc, static_cast<std::uint8_t>(c));
  return crc;
}

std::uint8_t MergeFlagByte(std::uint8_t flags, std::uint8_t wanted, bool* changed) {
  *changed = (wanted & ~flags) != 0;
  return static_cast<std::uint8_t>(flags | wanted);
}

std::uint16_t BbsUserRecordSize(std::uint16_t bbs_software) {
  switch (bbs_software) {
    case kRemoteAccess111:
      return Ra111UserRecord::kSize;
    case kRemoteAccess200:
      return Ra200UserRecord::kSize;
    default:
      return 0;
  }
}

}  // namespace kvot
