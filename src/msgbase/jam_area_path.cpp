/*
 * Rejects a path that ends in a separator or names an existing directory; an empty path passes
 * without a lookup.
 */
#include "msgbase/jam_area_path.h"

#include "platform/dos_path.h"
#include "platform/file.h"

namespace kvot::msg {

std::string JamAreaPathProblem(FileSystem& files, std::string_view path) {
  if (path.empty()) return std::string();
  if (EndsWithSeparator(path) || DirectoryExists(files, path)) {
    return std::string(kPathNamesADirectory);
  }
  return std::string();
}

}  // namespace kvot::msg
