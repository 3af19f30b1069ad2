// The pattern of the editor's entry screens: a framed window with a title, an unframed
// vertical menu of the field labels in its top-left corner, the values beside the labels, and
// the line editor set up for the screen.
//
// Opening: the window explodes with a shadow; the menu's items are the labels centred in the
// label width, at their row, with their hot key, key and help text.  Closing (the destructor):
// the menu and the window go, and rows 24 and 25 are cleared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config_editor/editor_state.h"
#include "platform/ui/line_editor.h"
#include "platform/ui/menu.h"
#include "platform/window.h"

namespace kvot {

// The items of an entry screen's menu have the keys 201, 202, ... in field order.
inline constexpr std::uint32_t kFirstFieldKey = 201;
constexpr std::uint32_t FieldKey(int index) {
  return kFirstFieldKey + static_cast<std::uint32_t>(index);
}
// The field index of a key, -1 for a key that is not a field's.
constexpr int FieldIndex(std::uint32_t key) {
  return key >= kFirstFieldKey ? static_cast<int>(key - kFirstFieldKey) : -1;
}

struct EntryField {
  std::string label;  // centred in the screen's label width
  int row = 1;        // inside the window
  int hot_key_position = 0;
  std::uint32_t key = 0;
  std::string help_line1;
  std::string help_line2 = " ";
};

struct EntryScreenOptions {
  int left = 1;  // the window, frame included
  int top = 1;
  int right = 1;
  int bottom = 1;
  std::string title;
  int menu_width = 20;
  int menu_height = 1;
  int label_width = 20;
  std::vector<EntryField> fields;
  LineEditorOptions line_editor{};
};

class EntryScreen {
 public:
  EntryScreen(Editor& editor, EntryScreenOptions options);
  ~EntryScreen();
  EntryScreen(const EntryScreen&) = delete;
  EntryScreen& operator=(const EntryScreen&) = delete;

  Menu::Choice Choose() { return menu_.Choose(); }
  Menu& menu() { return menu_; }
  LineEditor& line_editor() { return line_editor_; }

  // Screen row and column of a row and column inside the window.
  int ScreenRow(int row) const { return window_.interior_top() + row - 1; }
  int ScreenColumn(int column) const { return window_.interior_left() + column - 1; }

  // Draws `text` padded (or cut) to `width` at a row and column inside the window, in the
  // screen's attribute.
  void DrawValue(int row, int column, std::string_view text, int width);

  // Edits a text value in place at a row and column inside the window.
  EditResult EditText(int row, int column, int max_length, std::string* value);

 private:
  Editor& editor_;
  Window window_;
  Menu menu_;
  LineEditor line_editor_;
};

// True when a choice call ended the screen (Esc, or Left/Right on its menu).
inline bool LeavesScreen(MenuCommand command) {
  return command == MenuCommand::kLeave || command == MenuCommand::kLeft ||
         command == MenuCommand::kRight;
}

}  // namespace kvot
