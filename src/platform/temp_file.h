// Scratch files in the system's temporary directory.
#pragma once

#include "platform/file.h"

namespace kvot {

// Creates a new file with a unique name (mkstemp) in the system's temporary directory ($TMPDIR
// when it is set and not empty, else /tmp) and opens it in `*file` for reading and writing.  The
// name is removed again at once, so the file leaves nothing behind on any path, a crash
// included; its bytes live until the handle is closed.  Ok, or the failure of the failing step.
Status CreateTemporaryFile(File* file);

}  // namespace kvot
