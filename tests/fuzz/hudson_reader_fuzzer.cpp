// Any bytes as the files of a Hudson Message Base: opening, checking, walking a board both ways,
// loading headers and texts, the addressee scan, last-read records, board highs and one save.
// Nothing faults, every walk ends, every line fits its width, and a save, which first cuts off
// what a stopped save could have left, keeps every message of the board that read whole before
// it: when it succeeds the files agree and its message reads whole; when it fails, no message
// changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/saved_message.h"
#include "msgbase/hudson_base.h"
#include "msgbase/memory_tree.h"
#include "msgbase/message_walk.h"

namespace {

using kvot::msg::HudsonBoardWords;
using kvot::msg::HudsonMessageBase;

const char* const kFiles[] = {"MSGINFO.BBS", "MSGHDR.BBS",   "MSGIDX.BBS",  "MSGTOIDX.BBS",
                              "MSGTXT.BBS",  "LASTREAD.BBS", "ECHOMAIL.BBS"};

// The number, subject and first text line of every message of the board that reads whole.
std::vector<std::string> WholeMessages(HudsonMessageBase& base) {
  std::vector<std::string> whole;
  kvot::msg::ForEachMessage(base, 1, [&](kvot::msg::MessageBase& message) {
    if (message.LoadedDamage() != kvot::msg::MessageDamage::kNone) return true;
    message.LoadText();
    whole.push_back(std::to_string(message.GetMsgNumber()) + " " + message.GetSubject() + " " +
                    message.NextTextLine(200));
    FUZZ_CHECK(whole.size() <= 65536);
    return true;
  });
  return whole;
}

std::uint32_t IndexRecords(kvot::msg::testing::MemoryTree& tree) {
  kvot::NameFacts facts;
  if (tree.memory().Facts(tree.File("MSGIDX.BBS"), /*follow_links=*/true, &facts) != 0) return 0;
  return static_cast<std::uint32_t>(facts.size / 3);
}

void ReadCurrent(HudsonMessageBase& base, std::uint16_t width) {
  base.LoadHeader();
  (void)base.GetFromName();
  (void)base.GetToName();
  (void)base.GetSubject();
  (void)base.GetPostDate();
  (void)base.GetPostTime();
  (void)base.GetOrigAddress();
  (void)base.IsDeleted();
  base.LoadText();
  // 64 blocks of 255 bytes at most, and every line but an empty last one takes a byte.
  for (int lines = 0; !base.AtTextEnd(); ++lines) {
    FUZZ_CHECK(lines <= 64 * 255 + 1);
    FUZZ_CHECK(base.NextTextLine(width).size() <= width);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  FuzzedDataProvider input(data, size);
  // The base directory in memory, new for each input.
  kvot::msg::testing::MemoryTree tree;
  const std::string dir = tree.path() + "/";
  for (const char* name : kFiles) {
    if (input.ConsumeBool()) {
      const auto bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 8192));
      FUZZ_CHECK(tree.memory().WriteFile(dir + name, bytes) == 0);
    }
  }
  const int board = input.ConsumeIntegralInRange(-5, 260);
  const auto width = input.ConsumeIntegralInRange<std::uint16_t>(1, 255);
  const auto from = input.ConsumeIntegral<std::int32_t>();
  const auto user = input.ConsumeIntegralInRange<std::int32_t>(-2, 40);
  const std::string name = input.ConsumeRandomLengthString(40);
  const std::string alias = input.ConsumeRandomLengthString(40);
  const bool save = input.ConsumeBool();
  const std::string text = input.ConsumeRandomLengthString(1200);

  auto base = HudsonMessageBase::Create(tree.env());
  FUZZ_CHECK(base != nullptr);
  base->SetBasePath(kvot::msg::HudsonBasePath(static_cast<std::int16_t>(board), dir));
  const std::uint16_t check = base->CheckFiles();
  FUZZ_CHECK(check <= 2);
  const std::uint16_t opened = base->OpenBase();
  FUZZ_CHECK(check != 2 || opened == HudsonMessageBase::kBaseDamaged);
  const std::uint32_t records = IndexRecords(tree);

  std::uint32_t steps = 0;
  for (base->SeekFrom(from); base->SeekFound(); base->SeekNext()) {
    FUZZ_CHECK(++steps <= records);
    ReadCurrent(*base, width);
  }
  steps = 0;
  for (base->SeekPrevious(); base->SeekFound(); base->SeekPrevious()) {
    FUZZ_CHECK(++steps <= records);
  }
  steps = 0;
  for (base->FindToFirst(name, alias); base->FindToFound(); base->FindToNext()) {
    FUZZ_CHECK(++steps <= 65536);
    ReadCurrent(*base, width);
  }
  base->SetPosition(from);
  ReadCurrent(*base, width);

  HudsonBoardWords words;
  (void)base->GetLastRead(user);
  (void)base->ReadLastReadRecord(user, &words);
  base->ComputeBoardHighs(&words);
  (void)base->CountMessages();
  (void)base->IndexRecordCount();
  base->SetLastRead(user, from);

  if (save && opened == 0) {
    const auto before = WholeMessages(*base);
    base->SetMailKind(static_cast<std::uint8_t>(from & 3));
    base->BeginMessage();
    base->SetEchoPending(true);
    base->SetToName(name);
    base->SetSubject("Fuzzed");
    base->PutText("Saved after the fuzzed bytes\r" + text);
    const std::uint16_t saved = base->SaveMessage();
    const std::int32_t number = base->GetMsgNumber();
    base->CloseBase();
    FUZZ_CHECK(base->CheckFiles() == 0);
    FUZZ_CHECK(base->OpenBase() == 0);
    auto after = WholeMessages(*base);
    if (saved == 0) {
      FUZZ_CHECK(!after.empty() && after.back() == std::to_string(number) + kSavedMessageTail);
      after.pop_back();
      // No other copy of it beyond those that the fuzzed bytes held already.
      FUZZ_CHECK(CountLikeSaved(after) == CountLikeSaved(before));
    }
    // Messages whose counters were behind become saved with the new one's: none is lost.
    for (const std::string& message : before) {
      FUZZ_CHECK(std::find(after.begin(), after.end(), message) != after.end());
    }
    if (saved != 0) FUZZ_CHECK(after == before);
  }
  base->CloseBase();
  return 0;
}
