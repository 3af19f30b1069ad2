/*
 * Pins down the bytes of the configuration record and the small text conversions around it. The
 * layout table goes through ExpectLayout, which tries each setter and getter against literal
 * offsets, while the other record tests look at whole-record effects: the contents of a new
 * configuration, and the bytes a string setter must leave alone. The last two tests cover the flag
 * text in both directions and the choice of the configuration path.
 */
#include "shared/config_record.h"

#include <gtest/gtest.h>

#include <numeric>

#include "record_layout.h"

namespace kvot {
namespace {

// All 811 bytes are zero except the low bytes of three fields: BbsSoftware at 0 and NodeNumber at
// 603 are 1, and InactivityTimeout at 605 is 5. The loop covers reserved bytes too, so stray
// contents anywhere in a new record fail here.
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

// A string field takes one length byte plus its capacity, so BbsPath at 2 with 50 characters ends
// at 52 and LinePath starts at 53. Numbers are stored low byte first: 365 is 0x016D and becomes 6D
// 01. The values also show signedness: FE FF reads as -2 in NodeNumber, while 34 FF reads as 65332
// in NewQuestionSecurity.
TEST(ConfigRecordTest, EveryFieldSitsAtItsOffset) {
  using testing::StringLayout;
  using testing::Text;
  using Row = testing::FieldLayout<ConfigRecord>;
  using C = ConfigRecord;
  // Paths and names are set through the field, as the editor sets them.
  const auto string_row = [](const char* field, std::size_t offset, std::size_t capacity,
                             StringField string_field, std::string (C::*get)() const) {
    // Both lambdas capture by value because the row keeps them after string_row has returned and
    // its parameters are gone.
    return StringLayout<C>(
        field, offset, capacity,
        [string_field](C& r, const std::string& text) { r.Set(string_field, text); },
        [get](const C& r) { return (r.*get)(); });
  };
  testing::ExpectLayout<C>({
      Row{"BbsSoftware",
          0,
          {2, 0},
          [](C& r) { r.SetBbsSoftware(2); },
          [](const C& r) { return Text(r.BbsSoftware()); },
          "2"},
      string_row("BbsPath", 2, 50, C::kBbsPath, &C::BbsPath),
      string_row("LinePath", 53, 50, C::kLinePath, &C::LinePath),
      string_row("UserFilesPath", 104, 50, C::kUserFilesPath, &C::UserFilesPath),
      string_row("HudsonPath", 155, 50, C::kHudsonPath, &C::HudsonPath),
      string_row("DataPath", 206, 50, C::kDataPath, &C::DataPath),
      string_row("DoorLogPath", 257, 50, C::kDoorLogPath, &C::DoorLogPath),
      string_row("MaintLogPath", 308, 50, C::kMaintLogPath, &C::MaintLogPath),
      string_row("SysopName", 359, 80, C::kSysopName, &C::SysopName),
      Row{"CoSysopEnabled",
          440,
          {1},
          [](C& r) { r.SetCoSysopEnabled(1); },
          [](const C& r) { return Text(r.CoSysopEnabled()); },
          "1"},
      string_row("CoSysopName", 441, 80, C::kCoSysopName, &C::CoSysopName),
      string_row("BbsName", 522, 80, C::kBbsName, &C::BbsName),
      Row{"NodeNumber",
          603,
          {0xFE, 0xFF},
          [](C& r) { r.SetNodeNumber(-2); },
          [](const C& r) { return Text(r.NodeNumber()); },
          "-2"},
      Row{"InactivityTimeout",
          605,
          {99, 0},
          [](C& r) { r.SetInactivityTimeout(99); },
          [](const C& r) { return Text(r.InactivityTimeout()); },
          "99"},
      Row{"NewQuestionSecurity",
          607,
          {0x34, 0xFF},
          [](C& r) { r.SetNewQuestionSecurity(0xFF34); },
          [](const C& r) { return Text(r.NewQuestionSecurity()); },
          "65332"},
      Row{"MandatoryFlags A",
          609,
          {0x05},
          [](C& r) { r.SetMandatoryFlags(0, 0x05); },
          [](const C& r) { return Text(r.MandatoryFlags(0)); },
          "5"},
      Row{"MandatoryFlags D",
          612,
          {0x80},
          [](C& r) { r.SetMandatoryFlags(3, 0x80); },
          [](const C& r) { return Text(r.MandatoryFlags(3)); },
          "128"},
      Row{"DaysToRun",
          613,
          {0x6D, 0x01},
          [](C& r) { r.SetDaysToRun(365); },
          [](const C& r) { return Text(r.DaysToRun()); },
          "365"},
      Row{"OldQuestionFormat",
          615,
          {3},
          [](C& r) { r.SetOldQuestionFormat(3); },
          [](const C& r) { return Text(r.OldQuestionFormat()); },
          "3"},
      Row{"HudsonBoard",
          616,
          {200, 0},
          [](C& r) { r.SetHudsonBoard(200); },
          [](const C& r) { return Text(r.HudsonBoard()); },
          "200"},
      string_row("FidoPath", 669, 50, C::kFidoPath, &C::FidoPath),
      string_row("JamPath", 720, 50, C::kJamPath, &C::JamPath),
  });
}

TEST(ConfigRecordTest, ReservedBytesAndStringTailsSurviveSetters) {
  ConfigRecord config;
  auto b = config.bytes();
  // The pattern counts up and wraps from 255 to 0, so neighbouring bytes differ and a shifted or
  // cleared byte shows up.
  std::iota(b.begin(), b.end(), static_cast<std::uint8_t>(0));
  const std::vector<std::uint8_t> before(b.begin(), b.end());
  config.Set(ConfigRecord::kDataPath, "AB");
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Only the length byte at 206 and the characters at 207 and 208 may change. The rest of the
    // field, up to 256, keeps its old contents rather than being padded.
    if (i >= 206 && i <= 208) continue;
    EXPECT_EQ(b[i], before[i]) << "offset " << i;
  }
}

// The leftmost character stands for bit 0, so 5 (bits 0 and 2) is X-X----- and 128 is an X in the
// eighth place.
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
  // A character other than X counts as a clear bit but still takes its place, so the final X stays
  // bit 7.
  EXPECT_EQ(FlagTextToByte("--?----X"), 128);
}

// With no arguments the result is the bare default name; arguments after the first have no effect.
TEST(ConfigFilePathTest, FirstArgumentElseKvotCfg) {
  EXPECT_EQ(ConfigFilePath({}), "KVOT.CFG");
  EXPECT_EQ(ConfigFilePath({"/srv/bbs/other.cfg", "ignored"}), "/srv/bbs/other.cfg");
}

}  // namespace
}  // namespace kvot
