/*
 * Pins the translation of errno values into DOS error numbers, which depends on the operation that
 * failed, and the texts that describe those numbers.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kvot {
namespace {

// These numbers become ztk's exit codes and the exit handler's texts: each errno is pinned in
// every context it can come from.
TEST(DosErrorFromErrnoTest, EveryErrnoInEveryContext) {
  // The context matters for only a few rows. ENOENT is "file not found" (2) when opening but "path
  // not found" (3) elsewhere. EIO becomes 100 when reading, 101 when writing and 162 otherwise.
  // The values without a number of their own, such as EPIPE, give 101 when writing and 5 in the
  // other contexts.
  const struct {
    int error_number;
    const char* name;
    int open, read, write, other;
  } cases[] = {
      {0, "success", 0, 0, 0, 0},
      {ENOENT, "ENOENT", 2, 3, 3, 3},
      {ENOTDIR, "ENOTDIR", 3, 3, 3, 3},
      {ENAMETOOLONG, "ENAMETOOLONG", 3, 3, 3, 3},
      {ELOOP, "ELOOP", 3, 3, 3, 3},
      {EMFILE, "EMFILE", 4, 4, 4, 4},
      {ENFILE, "ENFILE", 4, 4, 4, 4},
      {EACCES, "EACCES", 5, 5, 5, 5},
      {EPERM, "EPERM", 5, 5, 5, 5},
      {EISDIR, "EISDIR", 5, 5, 5, 5},
      {ETXTBSY, "ETXTBSY", 5, 5, 5, 5},
      {EBADF, "EBADF", 6, 6, 6, 6},
      {EINVAL, "EINVAL", 12, 12, 12, 12},
      {EXDEV, "EXDEV", 17, 17, 17, 17},
      {EBUSY, "EBUSY", 16, 16, 16, 16},
      {EAGAIN, "EAGAIN", 33, 33, 33, 33},
      {EEXIST, "EEXIST", 80, 80, 80, 80},
      {EROFS, "EROFS", 150, 150, 150, 150},
      {ENOSPC, "ENOSPC", 101, 101, 101, 101},
      {EFBIG, "EFBIG", 101, 101, 101, 101},
      {EDQUOT, "EDQUOT", 101, 101, 101, 101},
      {EIO, "EIO", 162, 100, 101, 162},
      {ENXIO, "ENXIO", 152, 152, 152, 152},
      {ENODEV, "ENODEV", 152, 152, 152, 152},
      // Anything else: a write error while writing, access denied otherwise.
      {EPIPE, "EPIPE", 5, 5, 101, 5},
      {ENOMEM, "ENOMEM", 5, 5, 101, 5},
  };
  // The name and context are streamed because the errno value alone would not tell which column of
  // the table failed.
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.error_number, IoContext::kOpen), c.open) << c.name << ", open";
    EXPECT_EQ(DosErrorFromErrno(c.error_number, IoContext::kRead), c.read) << c.name << ", read";
    EXPECT_EQ(DosErrorFromErrno(c.error_number, IoContext::kWrite), c.write) << c.name << ", write";
    EXPECT_EQ(DosErrorFromErrno(c.error_number, IoContext::kOther), c.other) << c.name << ", other";
  }
}

TEST(DosErrorDescriptionTest, NamesTheCommonErrorsAndNumbersTheRest) {
  EXPECT_EQ(DosErrorDescription(2), "no such file");
  // 15 comes from no row of the errno table above, yet it has a text of its own.
  EXPECT_EQ(DosErrorDescription(15), "drive letter not mapped (see KVOT_DRIVES)");
  EXPECT_EQ(DosErrorDescription(101), "write error (disk full?)");
  EXPECT_EQ(DosErrorDescription(150), "read-only file system");
  // A number without a text is still reported by its value, so the message is never empty for it.
  EXPECT_EQ(DosErrorDescription(162), "DOS error 162");
}

}  // namespace
}  // namespace kvot
