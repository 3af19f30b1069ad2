// The BBS software choice and the paths screen, with the directory check of the path fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config_editor/editor_state.h"
#include "config_editor/entry_screen.h"
#include "shared/config_record.h"

namespace kvot {

// A field of the paths screen: its menu item (label, row, key, help lines), the record's field
// and whether the directory check runs after it was edited.
struct PathField {
  EntryField entry;
  StringField field;
  bool check_directory;
};
// The seven fields in row order; all but the last ("ZTK Log Path") are directories.
const std::vector<PathField>& PathFields();

// The items of the BBS Software pick list, for BbsSoftware 1 and 2 (both of 18 characters).
std::vector<std::string> BbsSoftwareItems();

// "BBS Software": a pick list of "Remote Access 1.11" and "Remote Access 2.0 " with a
// "< On  >" / "< Off >" marker beside each; Enter sets BbsSoftware, Esc leaves.
void ChooseBbsSoftware(Editor& editor);

// "Path Configuration": the seven path fields; the six directory fields are checked after
// each edit against their values from when the screen opened.
void EditPaths(Editor& editor);

// Runs after a directory field was edited; `old` is the field's value from when its screen
// opened.  A path of two characters or less, or one equal to `old`, is left alone.  Otherwise
// the directory is tested (a path longer than three characters without a final separator gets
// the separator it already uses: `\` for DOS forms, `/` otherwise) and, when it does not exist,
// the "Error" window asks "Create it ?": Y creates it (one level), N puts `old` back.  When the
// directory cannot be created, the window says why and `old` is put back.
void CheckDirectory(Editor& editor, StringField field, const std::string& old);

// What the directory check makes of a path: a path of two characters or less is not tested;
// otherwise `directory` is tested (a three-character path such as C:\ as it stands, a longer
// one without its final separator), and `path` is what the field holds once the directory
// exists (a longer path without a final separator gets the one it uses, cut to 50 characters).
struct DirectoryTest {
  bool tested;
  std::string directory;
  std::string path;
};
DirectoryTest DirectoryToTest(std::string_view path);

}  // namespace kvot
