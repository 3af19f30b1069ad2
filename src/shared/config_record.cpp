// KVOT.CFG, one record of 811 bytes, little-endian, strings length-prefixed.
// These bytes are shared with other programs: do not change.
//
//   offset size field
//      0    2  BbsSoftware           1 = Remote Access 1.11, 2 = Remote Access 2.0
//      2   51  BbsPath               string[50]
//     53   51  LinePath              string[50]
//    104   51  UserFilesPath         string[50]
//    155   51  HudsonPath            string[50]
//    206   51  DataPath              string[50]
//    257   51  DoorLogPath           string[50]
//    308   51  MaintLogPath          string[50]
//    359   81  SysopName             string[80]
//    440    1  CoSysopEnabled
//    441   81  CoSysopName           string[80]
//    522   81  BbsName               string[80]
//    603    2  NodeNumber            signed
//    605    2  InactivityTimeout     signed
//    607    2  NewQuestionSecurity
//    609    4  MandatoryFlags        A, B, C, D
//    613    2  DaysToRun             signed
//    615    1  OldQuestionFormat     0 none, 1 Hudson, 2 JAM, 3 Fido *.MSG
//    616    2  HudsonBoard           signed
//    618   51  reserved
//    669   51  FidoPath              string[50]
//    720   51  JamPath               string[50]
//    771   40  reserved
#include "shared/config_record.h"

#include <cassert>

namespace kvot {

ConfigRecord ConfigRecord::NewConfiguration() {
  ConfigRecord record;
  record.SetBbsSoftware(1);
  record.SetNodeNumber(1);
  record.SetInactivityTimeout(5);
  return record;
}

std::uint8_t ConfigRecord::MandatoryFlags(int index) const {
  assert(index >= 0 && index < kFlagSets);
  return Get(Element(kMandatoryFlags, static_cast<std::size_t>(index)));
}

void ConfigRecord::SetMandatoryFlags(int index, std::uint8_t value) {
  assert(index >= 0 && index < kFlagSets);
  Set(Element(kMandatoryFlags, static_cast<std::size_t>(index)), value);
}

std::string FlagText(std::uint8_t flags) {
  std::string text(8, '-');
  for (int bit = 0; bit < 8; ++bit) {
    if (flags & (1u << bit)) text[static_cast<std::size_t>(bit)] = 'X';
  }
  return text;
}

std::uint8_t FlagTextToByte(std::string_view text) {
  std::uint8_t flags = 0;
  for (std::size_t bit = 0; bit < 8 && bit < text.size(); ++bit) {
    if (text[bit] == 'X') flags = static_cast<std::uint8_t>(flags | (1u << bit));
  }
  return flags;
}

std::string ConfigFilePath(const std::vector<std::string>& arguments) {
  return arguments.empty() ? std::string("KVOT.CFG") : arguments.front();
}

}  // namespace kvot
