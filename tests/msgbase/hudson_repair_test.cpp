// What a Hudson save that was stopped leaves (records numbered above the HighestNumber of
// MSGINFO.BBS, which it writes last), how readers pass over it, and how the next save cuts it
// off; and what readers tell of damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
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

// Each test starts from the state SetUp builds: a base with messages 1 and 2 on board 7, and the
// full bytes of a third save held aside. A test copies chosen parts of that third save back with
// Leave, then looks at the base through new objects.
class HudsonRepairTest : public ::testing::Test {
 public:  // for the damage of each case's row
  // Two messages saved, then a third whose save stopped before MSGINFO.BBS was written: its
  // records, kept whole in `stopped_`, are taken off again.
  void SetUp() override {
    // SetUp also runs in the middle of a test, so the directory is emptied first; otherwise the
    // messages would be added to those of the previous run. Snapshot returns a copy, so removing
    // files does not disturb the loop.
    for (const auto& [name, bytes] : dir_.Snapshot()) dir_.Remove(name);
    auto base = dir_.Open(7);
    ASSERT_EQ(testing::Save(*base, {.subject = "One", .text = std::string(300, 'a') + "\r"}), 0);
    ASSERT_EQ(testing::Save(*base, {.subject = "Two", .text = "two\r"}), 0);
    base->CloseBase();
    saved_ = dir_.Snapshot();
    base = dir_.Open(7);
    // The echo kind and the pending flag make this save write ECHOMAIL.BBS too, which a later row
    // puts back from `stopped_`.
    ASSERT_EQ(testing::Save(*base, {.subject = "Stopped",
                                    .text = std::string(600, 's') + "\r",
                                    .mail_kind = kEchoMail,
                                    .echo_pending = true}),
              0);
    base->CloseBase();
    stopped_ = dir_.Snapshot();
    // Writing the old bytes back replaces whole files but deletes none, so the export list has to
    // be removed by name.
    for (const auto& [name, bytes] : saved_) dir_.Write(name, bytes);
    dir_.Remove("ECHOMAIL.BBS");
  }

  // Puts back the stopped save's bytes of `name`: all of them, or the first `size`.
  void Leave(const std::string& name, std::size_t size = ~std::size_t{0}) {
    // `at` throws for a name the third save did not leave behind, so a misspelt file name cannot
    // pass unnoticed.
    Bytes bytes = stopped_.at(name);
    // The minimum keeps resize from growing the file: the default size is the largest size_t and
    // so means the whole length.
    bytes.resize(std::min(bytes.size(), size));
    dir_.Write(name, bytes);
  }

  // The subjects the walk over board 7 visits, and those the search finds.
  std::vector<std::string> Walk() {
    auto base = dir_.Open(7);
    std::vector<std::string> subjects;
    for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      subjects.push_back(base->GetSubject());
    }
    return subjects;
  }
  // The search goes by addressee. "Sysop" is the default `to` of TestMessage, so the stopped
  // message would match as well and show up here if it were not passed over.
  std::vector<std::string> Found() {
    auto base = dir_.Open(7);
    std::vector<std::string> subjects;
    for (base->FindToFirst("Sysop", ""); base->FindToFound(); base->FindToNext()) {
      subjects.push_back(base->GetSubject());
    }
    return subjects;
  }

  HudsonDirectory dir_;
  std::map<std::string, Bytes> saved_;
  std::map<std::string, Bytes> stopped_;
};

// The first rows follow the save further along, one file more at a time; the last two leave
// records that do not fit that order. MSGINFO.BBS is never put back, so its HighestNumber stays 2
// in each row, and the same results are expected of all rows.
TEST_F(HudsonRepairTest, AStoppedSaveIsPassedOverByReadersAndCutOffByTheNextSave) {
  const struct {
    const char* row;
    std::function<void(HudsonRepairTest&)> leave;
  } cases[] = {
      {"text blocks only", [](HudsonRepairTest& t) { t.Leave("MSGTXT.BBS"); }},
      {"text and part of the header",
       [](HudsonRepairTest& t) {
         t.Leave("MSGTXT.BBS");
         // Two whole headers of the saved messages, then only the first 100 bytes of the third.
         t.Leave("MSGHDR.BBS", 2 * HudsonHeader::kSize + 100);
       }},
      {"text and the header",
       [](HudsonRepairTest& t) {
         t.Leave("MSGTXT.BBS");
         t.Leave("MSGHDR.BBS");
       }},
      {"all records but the index",
       [](HudsonRepairTest& t) {
         for (const char* name : {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS"}) t.Leave(name);
       }},
      {"all records",
       [](HudsonRepairTest& t) {
         for (const char* name : {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"}) {
           t.Leave(name);
         }
       }},
      {"all records and the export list",
       [](HudsonRepairTest& t) {
         for (const char* name :
              {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS", "ECHOMAIL.BBS"}) {
           t.Leave(name);
         }
       }},
      {"the index record alone (written out of order by another program)",
       [](HudsonRepairTest& t) { t.Leave("MSGIDX.BBS"); }},
      {"text and a header numbered past the next, without its index record",
       [](HudsonRepairTest& t) {
         t.Leave("MSGTXT.BBS");
         t.Leave("MSGHDR.BBS");
         // The third header starts after two whole ones, and its first word becomes 9 where the
         // next free number is 3.
         testing::SetFileWord(t.dir_, "MSGHDR.BBS", 2 * HudsonHeader::kSize, 9);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // The save at the end of the previous row changed the files, so each row builds its own.
    SetUp();
    c.leave(*this);
    // This object is not opened: the leftovers must already pass the check before anything in this
    // row has opened the base.
    EXPECT_EQ(dir_.Object(7)->CheckFiles(), 0);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(Found(), (std::vector<std::string>{"One", "Two"}));

    auto base = dir_.Open(7);
    ASSERT_EQ(testing::Save(*base, {.subject = "Three", .text = "three\r"}), 0);
    // HighestNumber 2 gives 3, even in the row whose leftover header says 9.
    EXPECT_EQ(base->GetMsgNumber(), 3);
    EXPECT_EQ(base->GetPosition(), 2) << "the third header record";
    const Bytes headers = dir_.Read("MSGHDR.BBS");
    // Three records mean that the leftover was cut off and not merely followed by the new one,
    // which would give four.
    EXPECT_EQ(headers.size(), 3 * HudsonHeader::kSize);
    EXPECT_EQ(dir_.Read("MSGIDX.BBS").size(), 3 * HudsonIndexRecord::kSize);
    EXPECT_EQ(dir_.Read("MSGTOIDX.BBS").size(), 3 * HudsonAddressee::kSize);
    EXPECT_EQ(testing::HeaderOf(headers, 2).FirstBlock(), 3) << "right after message two's";
    // Message one's 301 bytes take two blocks, message two takes one and message three one, which
    // makes four. Leftover blocks would add to that.
    EXPECT_EQ(dir_.Read("MSGTXT.BBS").size(), 4 * kHudsonBlockSize);
    EXPECT_FALSE(dir_.Has("ECHOMAIL.BBS") && !dir_.Read("ECHOMAIL.BBS").empty())
        << "no export entry for the stopped message";
    EXPECT_EQ(Walk(), (std::vector<std::string>{"One", "Two", "Three"}));
  }
}

TEST_F(HudsonRepairTest, WhatOneStoppedSaveCannotLeaveStays) {
  // Counters behind two headers: another program saved them without raising HighestNumber.
  // They stay, and the next number comes after theirs.
  for (const char* name : {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"}) Leave(name);
  HudsonInfo info = testing::InfoOf(saved_.at("MSGINFO.BBS"));
  // Lowered from 2 to 1, so headers 2 and 3 both lie above it, while a single stopped save
  // accounts for only one.
  info.SetHighestNumber(1);
  dir_.Write("MSGINFO.BBS", Bytes(info.bytes().begin(), info.bytes().end()));
  auto base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, {.subject = "Four", .text = "four\r"}), 0);
  EXPECT_EQ(base->GetMsgNumber(), 4);
  // Nothing was cut: the three headers are still there and the new one is the fourth.
  EXPECT_EQ(dir_.Read("MSGHDR.BBS").size(), 4 * HudsonHeader::kSize);

  // More text blocks past the headers' than one message has: another program's.
  SetUp();
  Bytes text = dir_.Read("MSGTXT.BBS");
  // One block more than the longest message can have, so a single stopped save cannot explain
  // them.
  text.resize(text.size() + (kHudsonMaxBlocks + 1) * kHudsonBlockSize, 0x33);
  dir_.Write("MSGTXT.BBS", text);
  base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, {.subject = "Three", .text = "three\r"}), 0);
  // The three blocks of messages one and two come first, then the foreign ones, and the new text
  // starts after both.
  EXPECT_EQ(testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 2).FirstBlock(), 3 + kHudsonMaxBlocks + 1);
}

TEST_F(HudsonRepairTest, AMessageAnotherNodeSavesAfterTheReaderOpenedIsSeen) {
  auto reader = dir_.Open(7);
  auto writer = dir_.Open(7);
  ASSERT_EQ(testing::Save(*writer, {.subject = "Three", .text = "three\r"}), 0);
  std::vector<std::string> subjects;
  // The reader was opened while the base held two messages, so a walk bound to the HighestNumber
  // of that moment would end at "Two".
  for (reader->SeekFrom(1); reader->SeekFound(); reader->SeekNext()) {
    reader->LoadHeader();
    subjects.push_back(reader->GetSubject());
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"One", "Two", "Three"}));
}

TEST_F(HudsonRepairTest, DamagedRecordsAreToldAsSuch) {
  auto base = dir_.Open(7);
  base->SeekFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->LoadedDamage(), MessageDamage::kNone);

  // The second header's text blocks reach past MSGTXT.BBS.
  testing::SetFileWord(dir_, "MSGHDR.BBS", HudsonHeader::kSize + HudsonHeader::kBlockCount.offset,
                       40);
  // The first header carries another number than its index record.
  testing::SetFileWord(dir_, "MSGHDR.BBS", HudsonHeader::kMsgNumber.offset, 2);
  // A new object is opened after the files were changed under the first one.
  base = dir_.Open(7);
  std::vector<MessageDamage> damage;
  for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
    base->LoadHeader();
    damage.push_back(base->LoadedDamage());
  }
  // Message one has 2 in its header against 1 in its index record. Message two claims 40 blocks in
  // a file of three. The walk still visits both, so damage to one does not end it.
  EXPECT_EQ(damage, (std::vector<MessageDamage>{MessageDamage::kHeader, MessageDamage::kText}));
  // A position past the headers.
  base->SetPosition(5);
  // Only headers 0 and 1 exist, so there is nothing to read at position 5, and the load reports
  // this as header damage.
  base->LoadHeader();
  EXPECT_EQ(base->LoadedDamage(), MessageDamage::kHeader);
}

TEST_F(HudsonRepairTest, ANewBaseIsFlushedWithMSGINFOLast) {
  // A separate directory is needed because SetUp has already created the files in `dir_`.
  HudsonDirectory fresh;
  std::vector<std::string> steps;
  fresh.files().SetObserver([&](const FileEvent& event) {
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // path.
    const std::string name = event.path.substr(event.path.find_last_of('/') + 1);
    if (event.kind == FileEvent::Kind::kCreate) steps.push_back("create " + name);
    if (event.kind == FileEvent::Kind::kSync) steps.push_back("flush " + name);
    if (event.kind == FileEvent::Kind::kWrite) steps.push_back("write " + name);
    if (event.kind == FileEvent::Kind::kSyncDirectory) steps.push_back("flush directory");
  });
  auto base = fresh.Open(7);
  // The observer refers to `steps`, which is destroyed before `fresh`, so it is taken off as soon
  // as the open is recorded.
  fresh.files().SetObserver(nullptr);
  // The directory is flushed once before MSGINFO.BBS is created, so that the other four names are
  // on disk before it appears, and again afterwards for its own name.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "create MSGIDX.BBS", "create MSGTOIDX.BBS", "create MSGHDR.BBS",
                       "create MSGTXT.BBS", "flush directory", "create MSGINFO.BBS",
                       "write MSGINFO.BBS", "flush MSGINFO.BBS", "flush directory"}));
}

}  // namespace
}  // namespace kvot::msg
