// KVOT.CFG: the one 811-byte configuration record that the door, ztk and kvotcfg share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvot {

// A string[N] field of the record: its offset and its capacity N.
struct StringField {
  std::size_t offset;
  std::size_t capacity;
};

class ConfigRecord {
 public:
  static constexpr std::size_t kSize = 811;

  static constexpr std::size_t kBbsSoftwareOffset = 0;
  static constexpr StringField kBbsPath{2, 50};
  static constexpr StringField kLinePath{53, 50};
  static constexpr StringField kUserFilesPath{104, 50};
  static constexpr StringField kHudsonPath{155, 50};
  static constexpr StringField kDataPath{206, 50};
  static constexpr StringField kDoorLogPath{257, 50};
  static constexpr StringField kMaintLogPath{308, 50};
  static constexpr StringField kSysopName{359, 80};
  static constexpr std::size_t kCoSysopEnabledOffset = 440;
  static constexpr StringField kCoSysopName{441, 80};
  static constexpr StringField kBbsName{522, 80};
  static constexpr std::size_t kNodeNumberOffset = 603;
  static constexpr std::size_t kInactivityTimeoutOffset = 605;
  static constexpr std::size_t kNewQuestionSecurityOffset = 607;
  static constexpr std::size_t kMandatoryFlagsOffset = 609;
  static constexpr std::size_t kDaysToRunOffset = 613;
  static constexpr std::size_t kOldQuestionFormatOffset = 615;
  static constexpr std::size_t kHudsonBoardOffset = 616;
  static constexpr StringField kFidoPath{669, 50};
  static constexpr StringField kJamPath{720, 50};
  // OldQuestionFormat, HudsonBoard, a reserved slot, FidoPath and JamPath: edited as one group.
  static constexpr std::size_t kOldQuestionSettingsOffset = 615;
  static constexpr std::size_t kOldQuestionSettingsSize = 156;

  // All zero bytes.
  ConfigRecord() { bytes_.fill(0); }
  // The values a new configuration starts with: BbsSoftware 1, NodeNumber 1,
  // InactivityTimeout 5, everything else zero.
  static ConfigRecord NewConfiguration();

  std::span<std::uint8_t, kSize> bytes() { return bytes_; }
  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }

  std::string String(StringField field) const;
  void SetString(StringField field, std::string_view text);

  std::uint16_t BbsSoftware() const { return Word(kBbsSoftwareOffset); }
  void SetBbsSoftware(std::uint16_t value) { SetWord(kBbsSoftwareOffset, value); }
  std::string BbsPath() const { return String(kBbsPath); }
  std::string LinePath() const { return String(kLinePath); }
  std::string UserFilesPath() const { return String(kUserFilesPath); }
  std::string HudsonPath() const { return String(kHudsonPath); }
  std::string DataPath() const { return String(kDataPath); }
  std::string DoorLogPath() const { return String(kDoorLogPath); }
  std::string MaintLogPath() const { return String(kMaintLogPath); }
  std::string SysopName() const { return String(kSysopName); }
  std::uint8_t CoSysopEnabled() const { return bytes_[kCoSysopEnabledOffset]; }
  void SetCoSysopEnabled(std::uint8_t value) { bytes_[kCoSysopEnabledOffset] = value; }
  std::string CoSysopName() const { return String(kCoSysopName); }
  std::string BbsName() const { return String(kBbsName); }
  std::int16_t NodeNumber() const { return SignedWord(kNodeNumberOffset); }
  void SetNodeNumber(std::int16_t value) { SetWord(kNodeNumberOffset, Unsigned(value)); }
  std::int16_t InactivityTimeout() const { return SignedWord(kInactivityTimeoutOffset); }
  void SetInactivityTimeout(std::int16_t value) {
    SetWord(kInactivityTimeoutOffset, Unsigned(value));
  }
  std::uint16_t NewQuestionSecurity() const { return Word(kNewQuestionSecurityOffset); }
  void SetNewQuestionSecurity(std::uint16_t value) { SetWord(kNewQuestionSecurityOffset, value); }
  // Flag set `index` 0..3 (A, B, C, D).
  std::uint8_t MandatoryFlags(int index) const;
  void SetMandatoryFlags(int index, std::uint8_t value);
  std::int16_t DaysToRun() const { return SignedWord(kDaysToRunOffset); }
  void SetDaysToRun(std::int16_t value) { SetWord(kDaysToRunOffset, Unsigned(value)); }
  std::uint8_t OldQuestionFormat() const { return bytes_[kOldQuestionFormatOffset]; }
  void SetOldQuestionFormat(std::uint8_t value) { bytes_[kOldQuestionFormatOffset] = value; }
  std::int16_t HudsonBoard() const { return SignedWord(kHudsonBoardOffset); }
  void SetHudsonBoard(std::int16_t value) { SetWord(kHudsonBoardOffset, Unsigned(value)); }
  std::string FidoPath() const { return String(kFidoPath); }
  std::string JamPath() const { return String(kJamPath); }

  std::uint16_t Word(std::size_t offset) const;
  std::int16_t SignedWord(std::size_t offset) const {
    return static_cast<std::int16_t>(Word(offset));
  }
  void SetWord(std::size_t offset, std::uint16_t value);

 private:
  static std::uint16_t Unsigned(std::int16_t value) { return static_cast<std::uint16_t>(value); }

  std::array<std::uint8_t, kSize> bytes_;
};

// The eight-character text of a flag byte: character k is "X" when bit k-1 is set, "-" when
// it is clear (1 reads "X-------", 128 reads "-------X").
std::string FlagText(std::uint8_t flags);
// Reading it back: bit k-1 is set exactly when character k is an upper-case "X"; any other
// character, and a character missing from a shorter text, leaves the bit clear.
std::uint8_t FlagTextToByte(std::string_view text);

// Where both programs find the configuration: the first command-line argument, used unchanged,
// else "KVOT.CFG" in the current directory.  `arguments` excludes the program name.
std::string ConfigFilePath(const std::vector<std::string>& arguments);

}  // namespace kvot
