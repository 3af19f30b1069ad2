// DOS and run-time I/O error numbers.
//
// Every file operation of the platform layer reports its result as the number that DOS (or the
// run-time library on top of it) would have given, so that the exit handler's texts and the
// message-base error codes apply unchanged.  0 is success.
#pragma once

#include <string>

namespace kvot {

namespace dos {
inline constexpr int kOk = 0;
inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kBadHandle = 6;
inline constexpr int kBadAccessCode = 12;
inline constexpr int kBadDrive = 15;
inline constexpr int kCannotRemoveCurrentDir = 16;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kLockViolation = 33;
inline constexpr int kFileExists = 80;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kHardwareFailure = 162;
}  // namespace dos

// What the failing call was doing; a few errno values map differently for reads and writes.
enum class IoContext { kOpen, kRead, kWrite, kOther };

// Maps an errno value to the DOS error number of the same meaning.
int DosErrorFromErrno(int error_number, IoContext context);

// A short English description of a DOS error number, for messages that name a file.
std::string DosErrorDescription(int dos_error);

}  // namespace kvot
