#include "platform/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

std::string TemporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string directory = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  if (directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace

Status CreateTemporaryFile(File* file) {
  file->Close();
  const std::string pattern = TemporaryDirectory() + "kvot-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    const int error_number = errno;
    return Failure(FileOperation::kCreate, pattern, pattern,
                   error_number == ENOENT ? dos::kPathNotFound
                                          : DosErrorFromErrno(error_number, IoContext::kOpen),
                   error_number);
  }
  // The file is ours alone (mode 0600, and in a sticky directory nobody else can replace the
  // name), so opening it a second time by name reaches the same file.
  const std::string path(name.data());
  Status rc = file->OpenExisting(path, kOpenReadWrite);
  ::close(fd);
  ::unlink(path.c_str());
  return rc;
}

}  // namespace kvot
