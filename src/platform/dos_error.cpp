/*
 * Turns errno values into DOS error numbers, and those numbers into short English phrases for
 * messages. Both functions depend on nothing but their arguments and keep no state. The context
 * argument matters in three places: ENOENT, EIO and the errno values that have no case of their
 * own. The two switches do not cover the same numbers, so a code that the first can return may
 * still get only the numeric text from the second.
 */
#include "platform/dos_error.h"

#include <cerrno>

namespace kvot {

int DosErrorFromErrno(int error_number, IoContext context) {
  switch (error_number) {
    case 0:
      return dos::kOk;
    case ENOENT:
      // Only an open can blame the file itself; ENOENT from any other operation counts as a
      // missing directory.
      return context == IoContext::kOpen ? dos::kFileNotFound : dos::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return dos::kAccessDenied;
    case EBADF:
      return dos::kBadHandle;
    case EINVAL:
      return dos::kBadAccessCode;
    case EXDEV:
      return dos::kNotSameDevice;
    case EBUSY:
      return dos::kCannotRemoveCurrentDir;
    case EAGAIN:
      return dos::kLockViolation;
    case EEXIST:
      return dos::kFileExists;
    case EROFS:
      return dos::kWriteProtected;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return dos::kDiskWriteError;
    case EIO:
      if (context == IoContext::kRead) return dos::kReadPastEnd;
      if (context == IoContext::kWrite) return dos::kDiskWriteError;
      return dos::kHardwareFailure;
    case ENXIO:
    case ENODEV:
      return dos::kDriveNotReady;
    default:
      // An unlisted errno never becomes success.
      return context == IoContext::kWrite ? dos::kDiskWriteError : dos::kAccessDenied;
  }
}

std::string DosErrorDescription(int dos_error) {
  switch (dos_error) {
    case dos::kOk:
      return "no error";
    case dos::kFileNotFound:
      return "no such file";
    case dos::kPathNotFound:
      return "no such directory";
    case dos::kTooManyOpenFiles:
      return "too many open files";
    case dos::kAccessDenied:
      return "access denied";
    case dos::kBadHandle:
      return "bad file handle";
    case dos::kBadAccessCode:
      return "bad access code";
    case dos::kBadDrive:
      return "drive letter not mapped (see KVOT_DRIVES)";
    case dos::kLockViolation:
      return "region locked by another program";
    case dos::kFileExists:
      return "file exists";
    case dos::kReadPastEnd:
      return "read past end of file";
    case dos::kDiskWriteError:
      return "write error (disk full?)";
    case dos::kWriteProtected:
      return "read-only file system";
    default:
      // A number without its own text stays identifiable: kNotSameDevice gives "DOS error 17".
      return "DOS error " + std::to_string(dos_error);
  }
}

}  // namespace kvot
