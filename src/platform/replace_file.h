// Replacing a whole file so that a reader (a web server, say) finds the old contents or the
// new, never a part.
#pragma once

#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kvot {

// Writes `bytes` as the new contents of the file `path`: into a new file beside it (in the same
// directory, named "." + its name + "." + this process's number + ".tmp", or with "-1", "-2"
// ... before ".tmp" when that name is taken), which is flushed and then renamed over `path`;
// then the directory is flushed, so that the new name lasts.  The new file has the permission
// bits of the file it replaces, or 0644 narrowed by the umask when there was none.  While it is
// written, the temporary file is locked as a whole: temporary files of `path` that no writer
// locks were left by a run that was stopped, and are removed first.  On a failure the new file
// goes again and `path` is left as it was.  Returns ok or the failure of the step that failed.
Status ReplaceFile(FileSystem& files, std::string_view path, std::string_view bytes);

}  // namespace kvot
