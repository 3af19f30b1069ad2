// How a maintenance run ends early: one exception type that carries either an exit code of the
// run's table or a run-time error number with the code location where it arose, and, where there
// is one, a line that names the file and the reason.  `main` catches it, runs the exit handler
// once and returns the code.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/code_location.h"
#include "platform/status.h"

namespace kvot {

// Exit codes that the run chooses.
inline constexpr int kExitComplete = 0;
inline constexpr int kExitNoConfiguration = 1;
inline constexpr int kExitWrongVersion = 2;
inline constexpr int kExitLockTimeout = 3;
inline constexpr int kExitUsersBbsNotFound = 4;
inline constexpr int kExitKvot1NotFound = 5;
inline constexpr int kExitKvot2NotFound = 6;
// Every task completed, but the report of an expired question could not be posted (the
// question stays).
inline constexpr int kExitReportNotPosted = 7;
// USERS.BBS and USERSIDX.BBS do not hold records of the size that "BBS Software" gives; nothing
// was written.
inline constexpr int kExitUserFilesMismatch = 8;
// `ztk --undo` refused, having changed nothing: there is no backup pair to restore; the backups
// are not the pair of one night; a journal of a stopped run is left, to be recovered first.
inline constexpr int kExitNoBackupPair = 20;
inline constexpr int kExitBackupsNotOnePair = 21;
inline constexpr int kExitJournalLeft = 22;
// The journal of an earlier run is not one that any stop leaves (damaged, of a later layout,
// not of these files, or DONE over half-written files): it was set aside as KVOTZTK.BAD and
// nothing was written, so that the sysop compares the data files with the backups first.
inline constexpr int kExitJournalSetAside = 10;
inline constexpr int kExitBreak = 255;

// Run-time error numbers raised by the run itself.
inline constexpr int kRangeCheckError = 201;

class RunExit : public std::exception {
 public:
  // `detail` names the file and the reason ("cannot open C:\KVOT\KVOT2.DAT (mapped to ...): No
  // such file or directory"); empty when there is nothing to name.
  static RunExit Code(int code, std::string detail = {});
  // `where` becomes a stable pair of 16-bit values: a checksum of the source file's name and the
  // line number, shown as segment:offset.
  static RunExit RuntimeError(int number, CodeLocation where = CodeLocation::Current());
  static RunExit RuntimeError(int number, std::string detail,
                              CodeLocation where = CodeLocation::Current());
  // The failure's DOS error as the run-time error number, and its line (FailedFileLine) as the
  // detail.
  static RunExit RuntimeError(const Status& failure, CodeLocation where = CodeLocation::Current());

  int code() const { return code_; }
  bool is_runtime_error() const { return runtime_error_; }
  std::uint16_t segment() const { return segment_; }
  std::uint16_t offset() const { return offset_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override;

 private:
  int code_ = 0;
  bool runtime_error_ = false;
  std::uint16_t segment_ = 0;
  std::uint16_t offset_ = 0;
  std::string detail_;
};

// Ends the run with an exit code of the table.
[[noreturn]] void Halt(int code, std::string detail = {});
// Ends the run with a run-time error (a DOS or I/O error number, or 201 for a range check).
[[noreturn]] void RunError(int number, CodeLocation where = CodeLocation::Current());
[[noreturn]] void RunError(int number, std::string detail,
                           CodeLocation where = CodeLocation::Current());
// Ends the run with the failure as a run-time error, its line naming the file and the reason.
[[noreturn]] void RunError(const Status& failure, CodeLocation where = CodeLocation::Current());
// A file step of the run: a failure ends the run as a run-time error of the caller, made from
// the Status.
void CheckIo(const Status& result, CodeLocation where = CodeLocation::Current());

// The line that names the file and the reason of `failure`; empty when it names no file.
std::string FailedFileLine(const Status& failure);

}  // namespace kvot
