// The Remote Access user files: USERS.BBS (one `BbsUserRecord` per BBS user) and USERSIDX.BBS
// (one `UserIndexRecord` of name checksums per user).
//
// Only the name and the four flag bytes of a USERS.BBS record are this system's business; every
// other byte belongs to Remote Access and is carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_location.h"
#include "platform/coding.h"
#include "shared/config_record.h"
#include "shared/range_check.h"

namespace kvot {

// BbsSoftware values.
inline constexpr std::uint16_t kRemoteAccess111 = 1;
inline constexpr std::uint16_t kRemoteAccess200 = 2;

inline constexpr const char* kUsersFileName = "USERS.BBS";
inline constexpr const char* kUserIndexFileName = "USERSIDX.BBS";

// The upper-case form of a CP437 character as Remote Access forms it for its name checksum.
std::uint8_t RaUpperCase(std::uint8_t c);

// The checksum of a user name that USERSIDX.BBS holds: the reflected CRC-32 (0xEDB88320) from
// 0xFFFFFFFF without final inversion, over the upper-cased name (at most 35 characters).
// Remote Access 2.0 feeds the characters; 1.11 feeds the length byte and every character but
// the last, and the door's checks must agree with what the BBS wrote.
std::uint32_t NameCrc32(std::string_view name, std::uint16_t bbs_software);

// One USERSIDX.BBS record: the checksums of a user's name and handle.
class UserIndexRecord : public FixedRecord<UserIndexRecord, 8> {
 public:
  static constexpr NumberField<std::uint32_t> kNameCrc{0};
  static constexpr NumberField<std::uint32_t> kHandleCrc{4};

  std::uint32_t NameCrc() const { return Get(kNameCrc); }
  void SetNameCrc(std::uint32_t crc) { Set(kNameCrc, crc); }
  std::uint32_t HandleCrc() const { return Get(kHandleCrc); }
  void SetHandleCrc(std::uint32_t crc) { Set(kHandleCrc, crc); }
};

// Merges the configured flags into a flag byte: every flag set in `wanted` is set, none is
// cleared.  `*changed` tells whether a flag was newly set.
std::uint8_t MergeFlagByte(std::uint8_t flags, std::uint8_t wanted, bool* changed);

// One USERS.BBS record of `kRecordSize` bytes: 156 for Remote Access 1.11, 1014 for 2.0.
template <std::size_t kRecordSize>
class BbsUserRecord : public FixedRecord<BbsUserRecord<kRecordSize>, kRecordSize> {
  static_assert(kRecordSize == 156 || kRecordSize == 1014, "a Remote Access user record size");
  using Base = FixedRecord<BbsUserRecord<kRecordSize>, kRecordSize>;

 public:
  using Base::bytes;
  using Base::kSize;

  static constexpr StringField kName{0, 35};
  // Flag sets A, B, C, D, one byte each; bit k - 1 of a byte is flag k of the set.
  static constexpr NumberField<std::uint8_t> kFlags{kRecordSize == 156 ? 118u : 434u};
  static constexpr int kFlagSets = 4;

  std::string Name() const { return this->Get(kName); }
  void SetName(std::string_view name) { this->Set(kName, name); }
  // The name's characters as stored, at most 35 however large the length byte is.
  std::span<const std::uint8_t> NameBytes() const { return NameBytesOf(bytes()); }

  // Flag set 0 .. 3 (A .. D).
  std::uint8_t Flags(int set, CodeLocation where = CodeLocation::Current()) const {
    CheckRange(set, 0, kFlagSets - 1, where);
    return this->Get(Element(kFlags, static_cast<std::size_t>(set)));
  }
  void SetFlags(int set, std::uint8_t flags, CodeLocation where = CodeLocation::Current()) {
    CheckRange(set, 0, kFlagSets - 1, where);
    this->Set(Element(kFlags, static_cast<std::size_t>(set)), flags);
  }

  // Merges the four configured flag bytes into the record's; true when any flag was newly set.
  bool MergeFlags(const std::array<std::uint8_t, kFlagSets>& wanted) {
    return MergeFlagsOf(bytes(), wanted);
  }

  // The same two operations on the bytes of a record that stays where it is, for passes over a
  // block of records read at once.
  static std::span<const std::uint8_t> NameBytesOf(std::span<const std::uint8_t, kSize> bytes) {
    return StringFieldBytes(bytes, kName);
  }
  static bool MergeFlagsOf(std::span<std::uint8_t, kSize> bytes,
                           const std::array<std::uint8_t, kFlagSets>& wanted) {
    bool any = false;
    for (std::size_t set = 0; set < kFlagSets; ++set) {
      bool changed = false;
      std::uint8_t& flags = bytes[kFlags.offset + set];
      flags = MergeFlagByte(flags, wanted[set], &changed);
      any = any || changed;
    }
    return any;
  }
};

using Ra111UserRecord = BbsUserRecord<156>;
using Ra200UserRecord = BbsUserRecord<1014>;

// The USERS.BBS record size of a BbsSoftware value; 0 for a value other than 1 or 2.
std::uint16_t BbsUserRecordSize(std::uint16_t bbs_software);

}  // namespace kvot
