/*
 * Builds an entry screen on construction and takes it down on destruction, so the screen stands as
 * long as its object lives. The constructor opens the window, then lays the menu into its interior
 * from the caller's fields. Choices, drawn values and line edits then go through the same window,
 * so their positions count from its interior. The window, menu and line editor share the editor's
 * screen; the last two also share its keys.
 */
#include "config_editor/entry_screen.h"

#include "config_editor/screen_conventions.h"
#include "platform/text_format.h"

namespace kvot {

EntryScreen::EntryScreen(Editor& editor, EntryScreenOptions options)
    : editor_(editor),
      window_(editor.screen, WindowOptions{.left = options.left,
                                           .top = options.top,
                                           .right = options.right,
                                           .bottom = options.bottom,
                                           .window_attr = kScreenAttr,
                                           .frame_attr = kScreenAttr,
                                           .title_attr = kScreenTitleAttr,
                                           .title = options.title,
                                           .shadow = true,
                                           .shadow_attr = kWindowShadowAttr,
                                           .explode = true,
                                           .explode_delay_ms = kExplodeDelayMs,
                                           .sleeper = &editor.env.sleeper}),
      menu_(editor.screen, editor.keys, kEditorMenuColors),
      line_editor_(editor.screen, editor.keys, options.line_editor) {
  window_.Open();
  // The menu takes its corner from the window's interior, so the labels follow when an entry
  // screen is given another place.
  MenuLevel& level = menu_.AddMainLevel(MenuLevelOptions{.orientation = MenuOrientation::kVertical,
                                                         .left = window_.interior_left(),
                                                         .top = window_.interior_top(),
                                                         .width = options.menu_width,
                                                         .height = options.menu_height,
                                                         .framed = false,
                                                         .help_row = kHelpRow});
  for (const EntryField& field : options.fields) {
    level.AddItem(
        MenuItem{.label = CenterText(field.label, static_cast<std::size_t>(options.label_width)),
                 .display_position = field.row,
                 .hot_key_position = field.hot_key_position,
                 .key = field.key,
                 .help = HelpText(field.help_line1, field.help_line2)});
  }
}

EntryScreen::~EntryScreen() {
  // The menu goes first because it was drawn inside the window, which is taken away next.
  menu_.Erase();
  window_.Close();
  ClearHelpRows(editor_.screen);
}

void EntryScreen::DrawValue(int row, int column, std::string_view text, int width) {
  // The padding overwrites what a longer earlier value left behind: "AB" at width 5 is written as
  // "AB" and three blanks.
  window_.WriteInterior(row, column, PadRightWith(text, ' ', static_cast<std::size_t>(width)),
                        kScreenAttr);
}

EditResult EntryScreen::EditText(int row, int column, int max_length, std::string* value) {
  return line_editor_.Edit(ScreenRow(row), ScreenColumn(column), max_length, value);
}

}  // namespace kvot
