// The result of a step of the file layer and of everything built on it: ok, or the DOS error
// number the caller acts on together with what was being done, the file as the program named it
// and as it is on the host, and the operating system's reason.
//
// An ok Status holds nothing but a null pointer, so that returning and testing one costs no more
// than an int; a failure keeps its detail on the heap.  A caller that knows more of what it was
// doing adds it (WithContext) and returns the Status up.  A refused lock (33) is a Status like
// any other: the caller that retries it simply drops it.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kvot {

// What was being done to a file when it failed; it words the failure line ("cannot open").
enum class FileOperation {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kCut,
  kFlush,
  kClose,
  kLock,
  kLook,  // the size or the kind of a file
  kDelete,
  kRename,
  kLink,  // giving a file a further name
  kMakeDirectory,
  kList,
};

class Status {
 public:
  // Ok.
  Status() = default;
  static Status Ok() { return Status(); }
  // A failure of `operation` on the file `path` (as the program named it; `host_path` as mapped
  // on the host, empty when it could not be mapped): the DOS error and the operating system's
  // errno, 0 when the system gave no reason.  A `dos_error` of 0 is ok.
  static Status FileError(FileOperation operation, std::string_view path,
                          std::string_view host_path, int dos_error, int os_error = 0);
  // A failure that concerns no one file (a bad argument, a full table): the DOS error alone.
  static Status Error(int dos_error);

  Status(const Status& other);
  Status& operator=(const Status& other);
  Status(Status&&) noexcept;
  Status& operator=(Status&&) noexcept;
  ~Status();

  bool ok() const { return detail_ == nullptr; }
  // The DOS error number (0 when ok).
  int dos_error() const;
  // Whether the failure names a file (FileError, not Error).
  bool names_file() const;
  FileOperation operation() const;
  // The file as named and as mapped; empty when ok or when the failure names no file.
  const std::string& path() const;
  const std::string& host_path() const;
  // errno of the failure; 0 when the operating system gave no reason or when ok.
  int os_error() const;
  // What the callers said they were doing, outermost first; empty when none said.
  const std::string& context() const;

  // The same failure, with `doing` ("posting the report") put before the context already there.
  // An ok Status stays ok.
  Status WithContext(std::string_view doing) &&;
  Status WithContext(std::string_view doing) const&;

  // The operating system's reason ("No such file or directory"); for a failure the system gave
  // no reason for, the DOS error's meaning ("read past end of file"); empty when ok.
  std::string Reason() const;
  // The DOS error's meaning ("file not found"), whatever the operating system's reason: for the
  // lines that have always given the DOS meaning.  Empty when ok.
  std::string DosMeaning() const;
  // One line that names the failure, the file as named and as mapped, and the reason:
  //   cannot open C:\KVOT\KVOT2.DAT (mapped to /srv/bbs/c/KVOT/KVOT2.DAT): No such file or
  //   directory
  // For a path on a drive that KVOT_DRIVES does not map, the drive and KVOT_DRIVES instead:
  //   cannot open Q:\KVOT\KVOT1.DAT: drive Q: is not mapped by KVOT_DRIVES (C=/srv/bbs/c)
  // A context comes first ("posting the report: cannot open ..."); a failure that names no file
  // is its reason alone.  Empty when ok.
  std::string ToString() const;

  // Whether this is the DOS error `dos_error` (0: whether it is ok), for the callers that act
  // on one error ("file exists": try another name).
  friend bool operator==(const Status& status, int dos_error) {
    return status.dos_error() == dos_error;
  }

 private:
  // Only a failure has one.
  struct Detail {
    int dos_error = 0;
    bool names_file = false;
    FileOperation operation = FileOperation::kOpen;
    std::string path;
    std::string host_path;
    int os_error = 0;
    std::string context;
  };
  explicit Status(std::unique_ptr<Detail> detail);

  std::unique_ptr<Detail> detail_;
};

// "C:\KVOT\KVOT1.DAT (mapped to /srv/bbs/c/KVOT/KVOT1.DAT)", or the path alone when the host path
// is the same or unknown (empty).
std::string DescribeNamedFile(std::string_view path, std::string_view host_path);

// For test failures: the line, or "ok".
std::ostream& operator<<(std::ostream& out, const Status& status);

}  // namespace kvot
