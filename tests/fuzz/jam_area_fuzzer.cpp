// A JAM area of any bytes read the way a reader reads it: every message positioned, its header
// loaded and its text read line by line, a search run, a message saved and a message deleted.
// Nothing faults, every line fits its width, and every loop ends.  The save, which first cuts
// off what a stopped save could have left, keeps every message that read whole before it, and
// its own message reads whole after it, once; a save that fails changes no message.
//
// Input: one byte for the line width, one for the base message number, two 16-bit lengths
// (message headers, index), then the bytes of the .jhr after its base header, of the .jdx and,
// with the rest, of the .jdt.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/saved_message.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_format.h"
#include "msgbase/memory_tree.h"
#include "msgbase/message_walk.h"

namespace {

// The number, subject and first text line of every message that reads whole, as the walk of a
// reader gives them.
std::vector<std::string> WholeMessages(kvot::msg::MessageBase& base) {
  std::vector<std::string> whole;
  kvot::msg::ForEachMessage(base, 1, [&](kvot::msg::MessageBase& message) {
    if (message.LoadedDamage() != kvot::msg::MessageDamage::kNone) return true;
    message.LoadText();
    whole.push_back(std::to_string(static_cast<std::uint32_t>(message.GetMsgNumber())) + " " +
                    message.GetSubject() + " " + message.NextTextLine(200));
    FUZZ_CHECK(whole.size() <= 30000);
    return true;
  });
  return whole;
}

void WriteFile(kvot::msg::testing::MemoryTree& tree, const std::string& name,
               const std::uint8_t* data, std::size_t size) {
  FUZZ_CHECK(tree.memory().WriteFile(name, std::vector<std::uint8_t>(data, data + size)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace jam = kvot::msg::jam;
  if (size < 6 || size > 30000) return 0;
  const auto width = static_cast<std::uint16_t>(data[0] % 100 + 1);
  const std::uint32_t base_number = data[1];
  std::size_t header_bytes = data[2] | (data[3] << 8);
  std::size_t index_bytes = data[4] | (data[5] << 8);
  data += 6;
  size -= 6;
  header_bytes = std::min(header_bytes, size);
  index_bytes = std::min(index_bytes, size - header_bytes);

  std::vector<std::uint8_t> jhr(jam::kBaseHeaderSize, 0);
  std::copy(std::begin(jam::kSignature), std::end(jam::kSignature), jhr.begin());
  jhr[jam::BaseHeader::kBaseMessageNumber.offset] = static_cast<std::uint8_t>(base_number);
  jhr[jam::BaseHeader::kActiveMessages.offset] = 3;
  jhr.insert(jhr.end(), data, data + header_bytes);
  // The area in memory, new for each input.
  kvot::msg::testing::MemoryTree tree;
  const std::string path = tree.File("area");
  WriteFile(tree, path + ".jhr", jhr.data(), jhr.size());
  WriteFile(tree, path + ".jdx", data + header_bytes, index_bytes);
  WriteFile(tree, path + ".jdt", data + header_bytes + index_bytes,
            size - header_bytes - index_bytes);
  WriteFile(tree, path + ".jlr", data, std::min<std::size_t>(size, 200));

  auto base = kvot::msg::JamMessageBase::Create(tree.env());
  FUZZ_CHECK(base != nullptr);
  base->SetBasePath(path);
  FUZZ_CHECK(base->OpenBase() == 0);
  std::size_t messages = 0;
  for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
    FUZZ_CHECK(++messages <= index_bytes / jam::kIndexRecordSize);
    base->LoadHeader();
    FUZZ_CHECK(base->GetFromName().size() <= jam::kMaxNameLength);
    FUZZ_CHECK(base->GetSubject().size() <= jam::kMaxSubjectLength);
    base->LoadText();
    std::size_t lines = 0;
    while (!base->AtTextEnd()) {
      FUZZ_CHECK(++lines <= size + 1);
      FUZZ_CHECK(base->NextTextLine(width).size() <= width);
    }
  }
  std::size_t found = 0;
  for (base->FindToFirst("Bob", "Sysop"); base->FindToFound(); base->FindToNext()) {
    FUZZ_CHECK(++found <= index_bytes / jam::kIndexRecordSize);
  }

  const std::vector<std::string> before = WholeMessages(*base);
  base->SetMailKind(kvot::msg::kLocalMail);
  base->BeginMessage();
  base->SetToName("Sysop");
  base->SetSubject("Fuzzed");
  base->PutLine("Saved after the fuzzed bytes");
  const std::uint16_t saved = base->SaveMessage();
  const std::uint32_t number = static_cast<std::uint32_t>(base->GetMsgNumber());
  base->CloseBase();
  FUZZ_CHECK(base->OpenBase() == 0);
  std::vector<std::string> after = WholeMessages(*base);
  // Every message that read whole reads the same; the new one is there once (no damaged index
  // record came to name it); a damaged message may read whole now, with bytes appended since.
  for (const std::string& message : before) {
    FUZZ_CHECK(std::find(after.begin(), after.end(), message) != after.end());
  }
  const std::string saved_message = std::to_string(number) + kSavedMessageTail;
  // Copies of the new message beyond those that the fuzzed bytes held already.
  const auto copies = CountLikeSaved(after) - CountLikeSaved(before);
  if (saved == 0) {
    FUZZ_CHECK(!after.empty() && after.back() == saved_message);
    FUZZ_CHECK(copies == 1);
  } else {
    FUZZ_CHECK(after == before);
  }

  base->SeekFrom(static_cast<std::int32_t>(base_number + 1));
  base->LoadHeader();
  base->DeleteMessage();
  base->RewriteHeader();
  base->GetLastRead(7);
  base->SetLastRead(7, 9);
  base->CloseBase();
  return 0;
}
