/*
 * Formats the two-line help text and blanks its rows, both to the full screen width so that older
 * text is covered.
 */
#include "config_editor/screen_conventions.h"

#include "platform/text_format.h"

namespace kvot {

std::string HelpText(std::string_view line1, std::string_view line2) {
  return CenterText(line1, Screen::kColumns) + CenterText(line2, Screen::kColumns);
}

void ClearHelpRows(Screen& screen) {
  screen.Fill(kHelpRow, 1, kHelpRow + 1, Screen::kColumns, ' ', kHelpAttr);
}

}  // namespace kvot
