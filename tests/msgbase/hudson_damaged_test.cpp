// The Hudson Message Base read from damaged files: counts and lengths that disagree with the
// files, positions and cursors of any value, files of the wrong sizes.  Every case gives its
// error code and reads nothing outside the files and buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hudson_test_support.h"
#include "msgbase/hudson_base.h"
#include "platform/dos_error.h"

namespace kvot::msg {
namespace {

using testing::Bytes;
using testing::HudsonDirectory;
using testing::TestMessage;

// Every test starts from one saved message on board 7, at record 0. The tests then overwrite bytes
// or cut files in dir_ and read back through LoadAll, which keeps the header error and the text
// error apart.
class DamagedBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto base = dir_.Open(7);
    TestMessage message;
    // 301 bytes in all. A block is a length byte and up to 255 bytes of text, so the first block
    // is full and the second holds 46 bytes: 45 't' and the CR. The expected strings of 45 't'
    // below rest on this split.
    message.text = std::string(300, 't') + "\r";  // two blocks
    ASSERT_EQ(testing::Save(*base, message), 0);
  }

  // Loads header and text of record 0 and gives the text bytes.
  std::string LoadAll(HudsonMessageBase& base) {
    // Each error is copied right after its call because the next load sets LastError anew. The
    // text is loaded even when the header failed, so a test can look at both results.
    base.SetPosition(0);
    base.LoadHeader();
    header_error_ = base.LastError();
    base.LoadText();
    text_error_ = base.LastError();
    std::string text;
    // The guard ends the loop when the cursor never reaches the end, so such a failure shows as a
    // wrong text and not as a hang.
    for (int guard = 0; guard < 100000; ++guard) {
      const char c = base.NextTextChar();
      // The end is tested after the read: it becomes true only with the read that finds no more
      // bytes, so the last real character is still kept.
      if (base.AtTextEnd()) break;
      text.push_back(c);
    }
    return text;
  }

  HudsonDirectory dir_;
  std::uint16_t header_error_ = 0;
  std::uint16_t text_error_ = 0;
};

TEST_F(DamagedBaseTest, HeaderCountsThatDisagreeWithTheTextFile) {
  const std::string full = std::string(300, 't') + "\r";
  struct Case {
    const char* name;
    std::uint16_t first_block;
    std::uint16_t block_count;
    std::size_t extra_blocks;  // blocks of 255 'x' appended to MSGTXT.BBS
    std::uint16_t error;
    std::string text;
  };
  // LoadText gives what it could read even when it reports an error. A count above 64 is cut to 64
  // blocks without an error: with 70 claimed and 72 in the file, the result is the 2 saved blocks
  // and 62 of the 'x' blocks.
  const Case cases[] = {
      {"as saved", 0, 2, 0, 0, full},
      {"no blocks", 0, 0, 0, 0, ""},
      {"one block of two", 0, 1, 0, 0, std::string(255, 't')},
      {"BlockCount beyond the file", 0, 200, 0, HudsonMessageBase::kTextShortError, full},
      {"BlockCount beyond 64, file long enough", 0, 70, 70, 0, full + std::string(62 * 255, 'x')},
      {"FirstBlock past the end", 5000, 2, 0, HudsonMessageBase::kTextShortError, ""},
      {"FirstBlock at the last block", 1, 2, 0, HudsonMessageBase::kTextShortError,
       std::string(45, 't') + "\r"},
      {"FirstBlock 65535", 65535, 65535, 0, HudsonMessageBase::kTextShortError, ""},
  };
  for (const Case& c : cases) {
    HudsonDirectory dir;
    {
      // This base lives only in the inner scope, so the files are damaged after it is gone and the
      // base under test opens them fresh.
      auto base = dir.Open(7);
      TestMessage message;
      message.text = full;
      ASSERT_EQ(testing::Save(*base, message), 0);
    }
    Bytes text = dir.Read("MSGTXT.BBS");
    for (std::size_t i = 0; i < c.extra_blocks; ++i) {
      // The length byte 255 and its 255 bytes make 256, so the appended blocks keep the file a
      // whole number of blocks.
      text.push_back(255);
      text.insert(text.end(), 255, 'x');
    }
    dir.Write("MSGTXT.BBS", text);
    testing::SetFileWord(dir, "MSGHDR.BBS", HudsonHeader::kFirstBlock.offset, c.first_block);
    testing::SetFileWord(dir, "MSGHDR.BBS", HudsonHeader::kBlockCount.offset, c.block_count);
    auto base = dir.Open(7);
    std::string got;
    // No SetPosition is needed here: a newly opened base stands at record 0.
    base->LoadHeader();
    base->LoadText();
    EXPECT_EQ(base->LastError(), c.error) << c.name;
    for (int guard = 0; guard < 100000; ++guard) {
      const char ch = base->NextTextChar();
      if (base->AtTextEnd()) break;
      got.push_back(ch);
    }
    EXPECT_EQ(got, c.text) << c.name;
    EXPECT_TRUE(base->AtTextEnd()) << c.name;
    EXPECT_EQ(base->NextTextChar(), '\0') << c.name;
  }
}

TEST_F(DamagedBaseTest, StaleTextIsNeverShownForBlocksNotRead) {
  auto base = dir_.Open(7);
  EXPECT_EQ(LoadAll(*base).size(), 301u);
  // BlockCount still says 2, but only block 1 lies at or after the new FirstBlock. The buffer was
  // filled with both blocks by the load above, so a load that trusted the count would give the 46
  // bytes twice.
  testing::SetFileWord(dir_, "MSGHDR.BBS", HudsonHeader::kFirstBlock.offset, 1);
  EXPECT_EQ(LoadAll(*base), std::string(45, 't') + "\r")
      << "the second block of the earlier load stays out";
  EXPECT_EQ(text_error_, HudsonMessageBase::kTextShortError);
}

TEST_F(DamagedBaseTest, BlockLengthsOfAnyValue) {
  // First block claims 0 bytes: it is passed over.  Any length byte stays inside its block.
  testing::SetFileByte(dir_, "MSGTXT.BBS", 0, 0);
  auto base = dir_.Open(7);
  EXPECT_EQ(LoadAll(*base), std::string(45, 't') + "\r");
  // Offset 256 is the length byte of the second block. The first block still claims 0 bytes, so
  // the 255 bytes expected all come from the second: its 46 bytes of message and the rest of the
  // block after them.
  testing::SetFileByte(dir_, "MSGTXT.BBS", 256, 255);
  EXPECT_EQ(LoadAll(*base).size(), 255u);
  EXPECT_EQ(text_error_, 0);
}

TEST_F(DamagedBaseTest, StringFieldsWithDamagedLengthsAreCutToTheirFields) {
  // The byte at each field's offset is the length of its string. All three values exceed their
  // fields, and the getters must stop at 35, 72 and 5 characters instead of running into the next
  // field.
  testing::SetFileByte(dir_, "MSGHDR.BBS", HudsonHeader::kToName.offset, 255);
  testing::SetFileByte(dir_, "MSGHDR.BBS", HudsonHeader::kSubject.offset, 200);
  testing::SetFileByte(dir_, "MSGHDR.BBS", HudsonHeader::kPostTime.offset, 99);
  auto base = dir_.Open(7);
  LoadAll(*base);
  EXPECT_EQ(header_error_, 0);
  EXPECT_EQ(base->GetToName().size(), 35u);
  EXPECT_EQ(base->GetSubject().size(), 72u);
  EXPECT_EQ(base->GetPostTime().size(), 5u);
  // The scan matches names in MSGTOIDX.BBS, which was not damaged, so "Sysop" is found although
  // the header's own name is now 35 characters long.
  base->FindToFirst("Sysop", "");
  EXPECT_TRUE(base->FindToFound()) << "the addressee record is separate";
}

TEST_F(DamagedBaseTest, PositionsPastTheHeadersLoadNothing) {
  auto base = dir_.Open(7);
  // Record 0 is loaded first so that there is an earlier header and text which could wrongly show
  // through after the failed load.
  LoadAll(*base);
  base->SetPosition(1);
  base->LoadHeader();
  EXPECT_EQ(base->LastError(), dos::kReadPastEnd);
  EXPECT_EQ(base->GetMsgNumber(), 0) << "the earlier header is not shown as this one";
  EXPECT_EQ(base->GetToName(), "");
  // The failed LoadHeader left an empty header with a block count of 0, so this load has nothing
  // to do and also clears the error.
  base->LoadText();
  EXPECT_EQ(base->LastError(), 0) << "no blocks to read";
  EXPECT_EQ(base->NextTextChar(), '\0');
  EXPECT_TRUE(base->AtTextEnd());
}

TEST_F(DamagedBaseTest, AddresseesWithoutHeadersAreNotFound) {
  auto base = dir_.Open(7);
  // Now two records are addressed to Sysop, at positions 0 and 1. The addressee file keeps both
  // while the headers change below.
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  // Another program damages the headers while the base is open: the first becomes received,
  // the second goes.
  testing::SetFileByte(dir_, "MSGHDR.BBS", HudsonHeader::kMsgFlags.offset, 0x10);
  testing::Truncate(dir_, "MSGHDR.BBS", HudsonHeader::kSize);
  // The name matches at both positions, so the header decides: record 0 is skipped as received,
  // and the header of record 1 lies past the end of the file. That read error stays in LastError
  // after the scan gives up.
  base->FindToFirst("sysop", "");
  EXPECT_FALSE(base->FindToFound()) << "one received, one without a header";
  EXPECT_EQ(base->LastError(), dos::kReadPastEnd);
}

TEST_F(DamagedBaseTest, ZeroLengthAndMismatchedFilesAreNotOpened) {
  struct Case {
    const char* name;
    const char* file;
    std::size_t size;
  };
  const Case cases[] = {
      {"MSGINFO.BBS empty", "MSGINFO.BBS", 0},
      {"MSGHDR.BBS empty", "MSGHDR.BBS", 0},
      {"MSGIDX.BBS empty", "MSGIDX.BBS", 0},
      {"MSGTOIDX.BBS empty", "MSGTOIDX.BBS", 0},
      {"MSGHDR.BBS short by a byte", "MSGHDR.BBS", HudsonHeader::kSize - 1},
  };
  for (const Case& c : cases) {
    HudsonDirectory dir;
    ASSERT_EQ(testing::Save(*dir.Open(7), TestMessage{}), 0);
    testing::Truncate(dir, c.file, c.size);
    // The snapshot shows that a refused open neither repairs nor rewrites a file.
    const auto before = dir.Snapshot();
    auto base = dir.Object(7);
    EXPECT_EQ(base->OpenBase(), HudsonMessageBase::kBaseDamaged) << c.name;
    EXPECT_EQ(dir.Snapshot(), before) << c.name;
    // The object stays usable after the failed open: each call reports its own error and finds
    // nothing.
    base->SeekFrom(1);
    EXPECT_FALSE(base->SeekFound()) << c.name;
    EXPECT_EQ(base->LastError(), HudsonMessageBase::kIndexReadError) << c.name;
    base->FindToFirst("Sysop", "");
    EXPECT_FALSE(base->FindToFound()) << c.name;
    base->LoadText();
    EXPECT_EQ(base->LastError(), HudsonMessageBase::kTextSeekError) << c.name;
  }
  // The text file is the exception: its size is not compared with the others, so the base opens
  // and the shortage appears only when the text of a message is loaded.
  HudsonDirectory empty_text;
  ASSERT_EQ(testing::Save(*empty_text.Open(7), TestMessage{}), 0);
  testing::Truncate(empty_text, "MSGTXT.BBS", 0);
  auto base = empty_text.Open(7);
  base->SetPosition(0);
  base->LoadHeader();
  base->LoadText();
  EXPECT_EQ(base->LastError(), HudsonMessageBase::kTextShortError)
      << "MSGTXT.BBS's size plays no part in opening";
}

TEST_F(DamagedBaseTest, TextCursorPositionsOfAnyValue) {
  auto base = dir_.Open(7);
  LoadAll(*base);
  for (std::int32_t position :
       {0, 1, 0x10000, 0x1FFFF, 0x20000, 0x7FFFFFFF, -1, static_cast<std::int32_t>(0x80000000u)}) {
    // The write at the end of the previous round used the same object, so the saved text is loaded
    // again before the cursor is moved.
    base->LoadText();
    base->SetTextPosition(position);
    // 600 reads are more than the 301 bytes of the message, so even position 0 must reach the end
    // within the loop.
    for (int i = 0; i < 600 && !base->AtTextEnd(); ++i) base->NextTextChar();
    EXPECT_TRUE(base->AtTextEnd()) << position;
    // The same positions are tried on the writing side. PutText has no expectation of its own: the
    // round passes when the call returns.
    base->BeginMessage();
    base->SetTextPosition(position);
    base->PutText("abc");
  }
}

}  // namespace
}  // namespace kvot::msg
