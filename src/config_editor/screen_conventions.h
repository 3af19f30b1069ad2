// The conventions every screen of the editor follows: its colours, its help texts at rows 24
// and 25, and how values are drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"
#include "platform/ui/menu.h"

namespace kvot {

inline constexpr MenuColors kEditorMenuColors{.frame = 0x1F,
                                              .title = 0x1B,
                                              .item = 0x1F,
                                              .highlight = 0x79,
                                              .hot = 0x1B,
                                              .help = 0x0E,
                                              .disabled = 0x13,
                                              .shadow = 0x00};

// Entry screens: window and values, the fields being edited.
inline constexpr std::uint8_t kScreenAttr = 0x1F;
inline constexpr std::uint8_t kScreenTitleAttr = 0x1B;
inline constexpr std::uint8_t kFieldAttr = 0x30;
inline constexpr std::uint8_t kFieldControlAttr = 0x3A;
inline constexpr std::uint8_t kHelpAttr = 0x0E;
// The shadow of the editor's windows (menus use the colour set's).
inline constexpr std::uint8_t kWindowShadowAttr = 0x08;
inline constexpr unsigned kExplodeDelayMs = 10;

inline constexpr int kHelpRow = 24;

// A two-line help text: each line centred in 80 columns, line 2 a single blank when there is
// none, so that the menu kit fills row 24 with line 1 and row 25 with line 2.
std::string HelpText(std::string_view line1, std::string_view line2 = " ");

// Rows 24 and 25 as 80 blanks in the help attribute, as every entry screen leaves them.
void ClearHelpRows(Screen& screen);

}  // namespace kvot
