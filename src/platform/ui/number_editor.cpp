/*
 * Lets the user edit a bounded 16-bit number as text in place. The two public editors widen the
 * caller's value to long and share EditNumber, which hands the decimal text to the line editor
 * with ParseNumber as its check. Once a text is accepted, it is parsed again and narrowed back; on
 * any other result the caller's value is left alone.
 */
#include "platform/ui/number_editor.h"

#include "platform/text_format.h"

namespace kvot {
namespace {

EditResult EditNumber(LineEditor& editor, int row, int column, int width, bool is_signed,
                      long lowest, long highest, long* value) {
  std::string text = Decimal(*value);
  const EditResult result = editor.Edit(row, column, width, &text, [&](const std::string& typed) {
    return ParseNumber(typed, is_signed, lowest, highest).has_value();
  });
  // Dereferencing without a test relies on the editor accepting nothing that the check above
  // refused.
  if (result == EditResult::kAccepted) *value = *ParseNumber(text, is_signed, lowest, highest);
  return result;
}

}  // namespace

std::optional<long> ParseNumber(std::string_view text, bool is_signed, long lowest, long highest) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (is_signed && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Nine digits stay below 1,000,000,000, so the sum fits even a 32-bit long. A lone "-" is empty
  // by now and refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (negative) number = -number;
  if (number < lowest || number > highest) return std::nullopt;
  return number;
}

EditResult EditSignedNumber(LineEditor& editor, int row, int column, int width, std::int16_t lowest,
                            std::int16_t highest, std::int16_t* value) {
  long number = *value;
  const EditResult result = EditNumber(editor, row, column, width, true, lowest, highest, &number);
  // The cast loses nothing, as both limits are 16-bit values.
  if (result == EditResult::kAccepted) *value = static_cast<std::int16_t>(number);
  return result;
}

EditResult EditUnsignedNumber(LineEditor& editor, int row, int column, int width,
                              std::uint16_t lowest, std::uint16_t highest, std::uint16_t* value) {
  long number = *value;
  const EditResult result = EditNumber(editor, row, column, width, false, lowest, highest, &number);
  if (result == EditResult::kAccepted) *value = static_cast<std::uint16_t>(number);
  return result;
}

}  // namespace kvot
