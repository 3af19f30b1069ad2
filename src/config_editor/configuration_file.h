// The editor's side of KVOT.CFG: loading it (with the dialogue that creates a missing file)
// and saving it.  Both take the configuration lock (start 1, count 1) only for the moment of
// reading or writing; in between the file stays open and unlocked.
#pragma once

#include "config_editor/editor_state.h"

namespace kvot {

// The editor's lock retry, as the door's programs set theirs: 5 retries of 3 x 500 ms.
LockRetry EditorLockRetry(Sleeper& sleeper);

// Fills editor.config from editor.config_path and leaves editor.config_file open.
//
// A file that cannot be opened (for any reason) brings up the create dialogue: "Y" (or "y")
// creates it empty, "N" ends the editor with exit code 0; other keys are ignored.  An empty file
// (or one shorter than a record) is a new configuration: BbsSoftware 1, NodeNumber 1,
// InactivityTimeout 5, all else zero; the file stays as it is until the user saves.  A lock
// that cannot be had ends the editor with exit code 0; a file that cannot be created or read
// ends it with the DOS error number and a message.
void LoadConfiguration(Editor& editor);

// Writes editor.config as the whole file and closes it.  The file is opened and locked by its
// name at this moment (the lock is taken again on the file the name then refers to when a save
// elsewhere replaced it meanwhile), so the save lands in the file the name refers to now.  The
// record goes into a new file beside it (kcfgXXXX.tmp) with the old file's owner, group and
// permission bits, locked as the old one is, which is flushed and renamed over the old file's
// name (a symbolic link is followed) before the directory is flushed and the locks released: a
// power cut or a reader finds the old record whole or the new one.  A file that cannot be
// replaced so (one with further names, one whose owner the new file cannot be given, one in a
// directory closed to new files) is written in place, cut after the record and flushed.  A
// lock that cannot be had ends the editor with exit code 3 before anything is written; a
// failed step ends it with the DOS error number and a message, leaving the old file as it was.
void SaveConfiguration(Editor& editor);

// "Exit Without Saving": closes the file, unchanged, or removes it when the create dialogue of
// this session made it and the name still holds that file, still empty.
void CloseWithoutSaving(Editor& editor);

}  // namespace kvot
