#include "shared/config_record.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kvot {
namespace {

TEST(ConfigRecordTest, NewConfigurationBytes) {
  const ConfigRecord config = ConfigRecord::NewConfiguration();
  const auto bytes = config.bytes();
  ASSERT_EQ(bytes.size(), 811u);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t expected = 0;
    if (i == 0 || i == 603) expected = 1;
    if (i == 605) expected = 5;
    EXPECT_EQ(bytes[i], expected) << "offset " << i;
  }
}

TEST(ConfigRecordTest, FieldsSitAtTheirOffsets) {
  ConfigRecord config;
  config.SetBbsSoftware(2);
  config.Set(ConfigRecord::kMaintLogPath, "C:\\RA\\ZTK.LOG");
  config.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
  config.SetCoSysopEnabled(1);
  config.SetNodeNumber(-2);
  config.SetInactivityTimeout(99);
  config.SetNewQuestionSecurity(65535);
  config.SetMandatoryFlags(0, 0x05);
  config.SetMandatoryFlags(3, 0x80);
  config.SetDaysToRun(365);
  config.SetOldQuestionFormat(3);
  config.SetHudsonBoard(200);
  config.Set(ConfigRecord::kFidoPath, "C:\\FIDO\\");
  config.Set(ConfigRecord::kJamPath, "C:\\JAM\\OLDQ");
  const auto b = config.bytes();
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[308], 13);
  EXPECT_EQ(b[309], 'C');
  EXPECT_EQ(b[359], 10);
  EXPECT_EQ(b[360], 'J');
  EXPECT_EQ(b[440], 1);
  EXPECT_EQ(b[603], 0xFE);
  EXPECT_EQ(b[604], 0xFF);
  EXPECT_EQ(b[605], 99);
  EXPECT_EQ(b[607], 0xFF);
  EXPECT_EQ(b[608], 0xFF);
  EXPECT_EQ(b[609], 0x05);
  EXPECT_EQ(b[612], 0x80);
  EXPECT_EQ(b[613], 0x6D);
  EXPECT_EQ(b[614], 0x01);
  EXPECT_EQ(b[615], 3);
  EXPECT_EQ(b[616], 200);
  EXPECT_EQ(b[669], 8);
  EXPECT_EQ(b[720], 11);
  EXPECT_EQ(config.NodeNumber(), -2);
  EXPECT_EQ(config.DaysToRun(), 365);
  EXPECT_EQ(config.MaintLogPath(), "C:\\RA\\ZTK.LOG");
  EXPECT_EQ(config.JamPath(), "C:\\JAM\\OLDQ");
}

TEST(ConfigRecordTest, ReservedBytesAndStringTailsSurviveSetters) {
  ConfigRecord config;
  auto b = config.bytes();
  std::iota(b.begin(), b.end(), static_cast<std::uint8_t>(0));
  const std::vector<std::uint8_t> before(b.begin(), b.end());
  config.Set(ConfigRecord::kDataPath, "AB");
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i >= 206 && i <= 208) continue;
    EXPECT_EQ(b[i], before[i]) << "offset " << i;
  }
}

TEST(FlagTextTest, BothWays) {
  const struct {
    std::uint8_t flags;
    const char* text;
  } cases[] = {{0, "--------"}, {1, "X-------"}, {128, "-------X"},
               {5, "X-X-----"}, {3, "XX------"}, {255, "XXXXXXXX"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FlagText(c.flags), c.text) << int(c.flags);
    EXPECT_EQ(FlagTextToByte(c.text), c.flags) << c.text;
  }
  EXPECT_EQ(FlagTextToByte("xX"), 2);  // only an upper-case X sets a bit
  EXPECT_EQ(FlagTextToByte("X"), 1);   // missing characters are clear bits
  EXPECT_EQ(FlagTextToByte("--?----X"), 128);
}

TEST(ConfigFilePathTest, FirstArgumentElseKvotCfg) {
  EXPECT_EQ(ConfigFilePath({}), "KVOT.CFG");
  EXPECT_EQ(ConfigFilePath({"/srv/bbs/other.cfg", "ignored"}), "/srv/bbs/other.cfg");
}

}  // namespace
}  // namespace kvot
