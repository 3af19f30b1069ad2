/*
 * Checks Status, a result that is either ok or a failure carrying a DOS code, the system's errno,
 * the operation, the file's two names and the context its callers added. The failures are built
 * directly with FileError, Error and WithContext, so no file is touched, and are read back part by
 * part and as the one line ToString makes. KVOT_DRIVES is set for the table because one of the
 * messages quotes it.
 */
#include "platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/dos_error.h"

namespace kvot {
namespace {

TEST(StatusTest, OkHoldsNothingAndSaysNothing) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.dos_error(), 0);
  EXPECT_FALSE(ok.names_file());
  EXPECT_EQ(ok.path(), "");
  EXPECT_EQ(ok.ToString(), "");
  EXPECT_EQ(ok.Reason(), "");
  // A DOS code of 0 means ok whatever else is passed, even an errno such as ENOENT. Adding context
  // to an ok status leaves it ok.
  EXPECT_TRUE(Status::FileError(FileOperation::kOpen, "C:\\A", "/a", 0, ENOENT).ok());
  EXPECT_TRUE(Status::Error(0).ok());
  EXPECT_TRUE(Status().WithContext("posting the report").ok());
  // Ok costs a pointer: nothing is allocated for it.
  EXPECT_EQ(sizeof(Status), sizeof(void*));
}

TEST(StatusTest, AFailureCarriesItsCodeFileAndReasonAndMakesItsLine) {
  ::setenv("KVOT_DRIVES", "C=/srv/bbs/c", 1);
  const struct {
    const char* name;
    Status status;
    int dos_error;
    // The system's text is used where an errno was given, and the DOS code's own meaning
    // otherwise.
    const char* reason;
    // The line shows the host path only where it differs from the name the caller used. For an
    // unmapped drive it says more than Reason: it names the drive and quotes the present mapping.
    const char* line;
  } cases[] = {
      {"the system's reason",
       Status::FileError(FileOperation::kOpen, "C:\\KVOT\\KVOT2.DAT", "/srv/bbs/c/KVOT/KVOT2.DAT",
                         dos::kFileNotFound, ENOENT),
       dos::kFileNotFound, "No such file or directory",
       "cannot open C:\\KVOT\\KVOT2.DAT (mapped to /srv/bbs/c/KVOT/KVOT2.DAT): No such file or "
       "directory"},
      {"the DOS meaning where the system gave none",
       Status::FileError(FileOperation::kRead, "C:\\KVOT\\KVOT1.DAT", "/srv/bbs/c/KVOT/KVOT1.DAT",
                         dos::kReadPastEnd),
       dos::kReadPastEnd, "read past end of file",
       "cannot read C:\\KVOT\\KVOT1.DAT (mapped to /srv/bbs/c/KVOT/KVOT1.DAT): read past end of "
       "file"},
      {"a host path named as it is",
       Status::FileError(FileOperation::kMakeDirectory, "/srv/ra", "/srv/ra", dos::kAccessDenied,
                         EACCES),
       dos::kAccessDenied, "Permission denied",
       "cannot make the directory /srv/ra: Permission denied"},
      {"an unmapped drive",
       Status::FileError(FileOperation::kCreate, "Q:\\LOGS\\ZTK.LOG", "", dos::kBadDrive),
       dos::kBadDrive, "drive letter not mapped (see KVOT_DRIVES)",
       "cannot create Q:\\LOGS\\ZTK.LOG: drive Q: is not mapped by KVOT_DRIVES (C=/srv/bbs/c)"},
      {"an empty name",
       Status::FileError(FileOperation::kDelete, "", "", dos::kFileNotFound, ENOENT),
       dos::kFileNotFound, "No such file or directory",
       "cannot delete a file with an empty name: No such file or directory"},
      {"no file", Status::Error(dos::kFileExists), dos::kFileExists, "file exists", "file exists"},
  };
  for (const auto& c : cases) {
    // EXPECT lets the loop finish, so the variable is unset below even when a row fails.
    EXPECT_FALSE(c.status.ok()) << c.name;
    EXPECT_EQ(c.status.dos_error(), c.dos_error) << c.name;
    EXPECT_EQ(c.status.Reason(), c.reason) << c.name;
    EXPECT_EQ(c.status.ToString(), c.line) << c.name;
  }
  ::unsetenv("KVOT_DRIVES");
}

TEST(StatusTest, ACallerAddsWhatItWasDoingAndTheCopiesStayApart) {
  Status inner = Status::FileError(FileOperation::kWrite, "C:\\MSG\\MSGHDR.BBS",
                                   "/srv/bbs/c/MSG/MSGHDR.BBS", dos::kDiskWriteError, ENOSPC);
  // Taken before inner is moved from, to show later that adding context to one status leaves its
  // copies alone.
  const Status copy = inner;
  Status outer =
      std::move(inner).WithContext("adding the header").WithContext("posting the report");
  EXPECT_EQ(outer.dos_error(), dos::kDiskWriteError);
  EXPECT_EQ(outer.os_error(), ENOSPC);
  EXPECT_EQ(outer.operation(), FileOperation::kWrite);
  EXPECT_EQ(outer.path(), "C:\\MSG\\MSGHDR.BBS");
  EXPECT_EQ(outer.host_path(), "/srv/bbs/c/MSG/MSGHDR.BBS");
  // Each new context goes in front, so the outermost caller's words come first.
  EXPECT_EQ(outer.context(), "posting the report: adding the header");
  EXPECT_EQ(outer.ToString(),
            "posting the report: adding the header: cannot write C:\\MSG\\MSGHDR.BBS (mapped to "
            "/srv/bbs/c/MSG/MSGHDR.BBS): No space left on device");
  EXPECT_EQ(copy.context(), "");
  // Called on a const status, WithContext returns a new one and leaves the original's context
  // empty.
  EXPECT_EQ(copy.WithContext("saving").context(), "saving");
  EXPECT_EQ(copy.context(), "");
  Status assigned;
  assigned = outer;
  EXPECT_EQ(assigned.ToString(), outer.ToString());
  // Assigning ok clears this status only; outer, which it was copied from, keeps its failure.
  assigned = Status();
  EXPECT_TRUE(assigned.ok());
  EXPECT_FALSE(outer.ok());
}

}  // namespace
}  // namespace kvot
