// The BBS software choice and the paths screen, with the directory check of the path fields.
#pragma once

#include <string>

#include "config_editor/editor_state.h"
#include "shared/config_record.h"

namespace kvot {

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

}  // namespace kvot
