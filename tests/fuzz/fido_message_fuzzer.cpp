// Any bytes as a stored Fido message, loaded by FidoMessageBase: no fault and nothing read out
// of bounds (the fuzz build runs under AddressSanitizer), the header strings within their
// fields, a post date and time of the proper shape or the marks of an unreadable date, damage
// told for a file without a whole header or without its closing zero byte, a text that reads to
// its end in a bounded number of lines, and the control-line operations on the same bytes taken
// as one line.  A message saved beside it reads whole, and the fuzzed file stays as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "msgbase/fido_base.h"
#include "msgbase/memory_tree.h"

namespace {

bool IsDigitsWith(const std::string& text, std::string_view picture) {
  if (text.size() != picture.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (picture[i] == '9' ? !digit : text[i] != picture[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 40000) return 0;
  // The directory in memory, new for each input.
  kvot::msg::testing::MemoryTree tree;
  FUZZ_CHECK(tree.memory().WriteFile(tree.File("7.MSG"),
                                     std::vector<std::uint8_t>(data, data + size)) == 0);

  const auto base = kvot::msg::FidoMessageBase::Create(tree.env());
  FUZZ_CHECK(base != nullptr);
  base->SetBasePath(tree.path());
  base->SeekFrom(1);
  FUZZ_CHECK(base->GetMsgNumber() == 7);
  base->LoadHeader();
  FUZZ_CHECK(base->LoadError() == 0);
  FUZZ_CHECK(base->GetFromName().size() <= 35);
  FUZZ_CHECK(base->GetToName().size() <= 35);
  FUZZ_CHECK(base->GetSubject().size() <= 71);
  if (size < 190) FUZZ_CHECK(base->LoadedDamage() == kvot::msg::MessageDamage::kHeader);
  const bool unterminated =
      size >= 190 &&
      std::string_view(reinterpret_cast<const char*>(data) + 190, size - 190).find('\0') ==
          std::string_view::npos;
  if (size >= 190 && size < 33001) {
    FUZZ_CHECK((base->LoadedDamage() == kvot::msg::MessageDamage::kText) == unterminated);
  }
  const bool unreadable = base->GetPostDate() == "09-06-89" && base->GetPostTime() == "19:76";
  FUZZ_CHECK(unreadable || (IsDigitsWith(base->GetPostDate(), "99-99-99") &&
                            IsDigitsWith(base->GetPostTime(), "99:99")));

  base->LoadText();
  std::size_t lines = 0;
  while (!base->AtTextEnd()) {
    const std::string line = base->NextTextLine(79);
    FUZZ_CHECK(line.size() <= 79);
    FUZZ_CHECK(++lines <= size + 2);
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  base->ParseControlLine(text);
  base->ParseIntlLine(text);
  base->ParsePointLine(text);
  if (size >= 4) {
    const auto offset = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const auto length = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
    FUZZ_CHECK(base->GetHeaderString(offset, length).size() <= length);
    base->GetHeaderWord(offset);
    base->GetHeaderByte(offset);
    base->SetTextPosition(static_cast<std::int16_t>(offset));
    base->SkipLineLead();
    base->NextTextChar();
  }

  base->BeginMessage();
  base->SetSubject("Fuzzed");
  base->PutLine("Saved beside the fuzzed file");
  FUZZ_CHECK(base->SaveMessage() == 0);
  FUZZ_CHECK(base->GetMsgNumber() == 8);
  base->LoadHeader();
  FUZZ_CHECK(base->LoadedDamage() == kvot::msg::MessageDamage::kNone);
  FUZZ_CHECK(base->GetSubject() == "Fuzzed");
  FUZZ_CHECK(tree.memory().Remove(tree.File("8.msg")) == 0);
  FUZZ_CHECK(tree.NamesIn(tree.path()) == std::vector<std::string>{"7.MSG"});
  FUZZ_CHECK(tree.ReadBytes(tree.File("7.MSG")) == std::vector<std::uint8_t>(data, data + size));
  return 0;
}
