// KVOT.CFG: the one 811-byte configuration record that the door, ztk and kvotcfg share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coding.h"

namespace kvot {

class ConfigRecord : public FixedRecord<ConfigRecord, 811> {
 public:
  static constexpr NumberField<std::uint16_t> kBbsSoftware{0};
  static constexpr StringField kBbsPath{2, 50};
  static constexpr StringField kLinePath{53, 50};
  static constexpr StringField kUserFilesPath{104, 50};
  static constexpr StringField kHudsonPath{155, 50};
  static constexpr StringField kDataPath{206, 50};
  static constexpr StringField kDoorLogPath{257, 50};
  static constexpr StringField kMaintLogPath{308, 50};
  static constexpr StringField kSysopName{359, 80};
  static constexpr NumberField<std::uint8_t> kCoSysopEnabled{440};
  static constexpr StringField kCoSysopName{441, 80};
  static constexpr StringField kBbsName{522, 80};
  static constexpr NumberField<std::int16_t> kNodeNumber{603};
  static constexpr NumberField<std::int16_t> kInactivityTimeout{605};
  static constexpr NumberField<std::uint16_t> kNewQuestionSecurity{607};
  static constexpr NumberField<std::uint8_t> kMandatoryFlags{609};  // sets A, B, C, D
  static constexpr int kFlagSets = 4;
  static constexpr NumberField<std::int16_t> kDaysToRun{613};
  static constexpr NumberField<std::uint8_t> kOldQuestionFormat{615};
  static constexpr NumberField<std::int16_t> kHudsonBoard{616};
  static constexpr StringField kFidoPath{669, 50};
  static constexpr StringField kJamPath{720, 50};

  // All zero bytes.
  ConfigRecord() = default;
  // The values a new configuration starts with: BbsSoftware 1, NodeNumber 1,
  // InactivityTimeout 5, everything else zero.
  static ConfigRecord NewConfiguration();

  std::uint16_t BbsSoftware() const { return Get(kBbsSoftware); }
  void SetBbsSoftware(std::uint16_t value) { Set(kBbsSoftware, value); }
  std::string BbsPath() const { return Get(kBbsPath); }
  std::string LinePath() const { return Get(kLinePath); }
  std::string UserFilesPath() const { return Get(kUserFilesPath); }
  std::string HudsonPath() const { return Get(kHudsonPath); }
  std::string DataPath() const { return Get(kDataPath); }
  std::string DoorLogPath() const { return Get(kDoorLogPath); }
  std::string MaintLogPath() const { return Get(kMaintLogPath); }
  std::string SysopName() const { return Get(kSysopName); }
  std::uint8_t CoSysopEnabled() const { return Get(kCoSysopEnabled); }
  void SetCoSysopEnabled(std::uint8_t value) { Set(kCoSysopEnabled, value); }
  std::string CoSysopName() const { return Get(kCoSysopName); }
  std::string BbsName() const { return Get(kBbsName); }
  std::int16_t NodeNumber() const { return Get(kNodeNumber); }
  void SetNodeNumber(std::int16_t value) { Set(kNodeNumber, value); }
  std::int16_t InactivityTimeout() const { return Get(kInactivityTimeout); }
  void SetInactivityTimeout(std::int16_t value) { Set(kInactivityTimeout, value); }
  std::uint16_t NewQuestionSecurity() const { return Get(kNewQuestionSecurity); }
  void SetNewQuestionSecurity(std::uint16_t value) { Set(kNewQuestionSecurity, value); }
  // Flag set `index` 0..3 (A, B, C, D).
  std::uint8_t MandatoryFlags(int index) const;
  void SetMandatoryFlags(int index, std::uint8_t value);
  std::int16_t DaysToRun() const { return Get(kDaysToRun); }
  void SetDaysToRun(std::int16_t value) { Set(kDaysToRun, value); }
  std::uint8_t OldQuestionFormat() const { return Get(kOldQuestionFormat); }
  void SetOldQuestionFormat(std::uint8_t value) { Set(kOldQuestionFormat, value); }
  std::int16_t HudsonBoard() const { return Get(kHudsonBoard); }
  void SetHudsonBoard(std::int16_t value) { Set(kHudsonBoard, value); }
  std::string FidoPath() const { return Get(kFidoPath); }
  std::string JamPath() const { return Get(kJamPath); }
  // Where OldQuestionFormat keeps the reports of expired questions: HudsonPath (format 1),
  // JamPath (2) or FidoPath (3); "" for any other format.
  std::string OldQuestionPath() const {
    switch (OldQuestionFormat()) {
      case 1:
        return HudsonPath();
      case 2:
        return JamPath();
      case 3:
        return FidoPath();
      default:
        return {};
    }
  }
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
