// Replacing a whole file so that a reader (a web server, say) finds the old contents or the
// new, never a part.
#pragma once

#include <string_view>

namespace kvot {

// Writes `bytes` as the new contents of the file `path`: into a new file beside it (in the same
// directory, named "." + its name + "." + this process's number + ".tmp"), which is flushed
// and then renamed over `path`; then the directory is flushed, so that the new name lasts.  On
// a failure the new file goes again and `path` is left as it was.  Returns 0 or the DOS error
// of the step that failed.
int ReplaceFile(std::string_view path, std::string_view bytes);

}  // namespace kvot
