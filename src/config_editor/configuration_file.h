// The editor's side of KVOT.CFG: loading it (with the dialogue that creates a missing file)
// and saving it.  Both take the configuration lock (start 1, count 1) only for the moment of
// reading or writing; in between the file stays open and unlocked.
#pragma once

#include "config_editor/editor_state.h"

namespace kvot {

// The editor's lock retry, as the door's programs set theirs: 5 retries of 3 x 500 ms.
LockRetry EditorLockRetry();

// Fills editor.config from editor.config_path and leaves editor.config_file open.
//
// A file that cannot be opened (for any reason) brings up the create dialogue: "Y" (or "y")
// creates it empty, "N" ends the editor with exit code 0; other keys are ignored.  An empty file
// (or one shorter than a record) is a new configuration: BbsSoftware 1, NodeNumber 1,
// InactivityTimeout 5, all else zero; the file stays as it is until the user saves.  A lock
// that cannot be had ends the editor with exit code 0; a file that cannot be created or read
// ends it with the DOS error number and a message.
void LoadConfiguration(Editor& editor);

// Writes editor.config as the whole file and closes it.  The file is opened by its name at this
// moment (created when missing, never truncated first), so the save lands in the file the name
// refers to now.  The record is written over the old one in place and the file is then cut
// after it and flushed, so the file is never empty on disk on the way.  A lock that cannot be had
// ends the editor with exit code 3 before anything is written; a failed write ends it with the DOS
// error number and a message, leaving the bytes that were not written as they were.
void SaveConfiguration(Editor& editor);

// "Exit Without Saving": closes the file, unchanged.
void CloseWithoutSaving(Editor& editor);

}  // namespace kvot
