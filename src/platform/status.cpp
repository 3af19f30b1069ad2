/*
 * Builds, copies and words failures around one pointer, which is null when the status is ok. The
 * factories turn error number 0 into that null, and the accessors answer it with zeros or empty
 * strings. On the way up callers may prepend context, and ToString finally joins context,
 * operation, file and reason into one line.
 */
#include "platform/status.h"

#include <cstring>
#include <ostream>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kvot {
namespace {

// The accessors return references, so they need a string that outlives the call when there is no
// detail.
const std::string& Empty() {
  static const std::string empty;
  return empty;
}

const char* Doing(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen:
      return "cannot open ";
    case FileOperation::kCreate:
      return "cannot create ";
    case FileOperation::kRead:
      return "cannot read ";
    case FileOperation::kWrite:
      return "cannot write ";
    case FileOperation::kCut:
      return "cannot cut ";
    case FileOperation::kFlush:
      return "cannot flush ";
    case FileOperation::kClose:
      return "cannot close ";
    case FileOperation::kLock:
      return "cannot lock ";
    case FileOperation::kLook:
      return "cannot look at ";
    case FileOperation::kDelete:
      return "cannot delete ";
    case FileOperation::kRename:
      return "cannot rename ";
    case FileOperation::kLink:
      return "cannot link ";
    case FileOperation::kMakeDirectory:
      return "cannot make the directory ";
    case FileOperation::kList:
      return "cannot list the directory ";
  }
  // Reached only by a value outside the enumerators; with no default case above, a compiler can
  // warn when a new enumerator lacks its wording.
  return "cannot use ";
}

}  // namespace

Status::Status(std::unique_ptr<Detail> detail) : detail_(std::move(detail)) {}

// Copies the detail itself, so context added to one Status never shows in another.
Status::Status(const Status& other)
    : detail_(other.detail_ ? std::make_unique<Detail>(*other.detail_) : nullptr) {}

Status& Status::operator=(const Status& other) {
  // The new detail is built before the old one is released, so an allocation that throws leaves
  // this Status unchanged.
  if (this != &other) detail_ = other.detail_ ? std::make_unique<Detail>(*other.detail_) : nullptr;
  return *this;
}

// A moved-from Status has a null detail and therefore reads as ok.
Status::Status(Status&&) noexcept = default;
Status& Status::operator=(Status&&) noexcept = default;
Status::~Status() = default;

Status Status::FileError(FileOperation operation, std::string_view path, std::string_view host_path,
                         int dos_error, int os_error) {
  // Error number 0 wins over the other arguments: the result is ok even when os_error is not 0.
  if (dos_error == 0) return Status();
  auto detail = std::make_unique<Detail>();
  detail->dos_error = dos_error;
  detail->names_file = true;
  detail->operation = operation;
  detail->path = std::string(path);
  detail->host_path = std::string(host_path);
  detail->os_error = os_error;
  return Status(std::move(detail));
}

Status Status::Error(int dos_error) {
  if (dos_error == 0) return Status();
  auto detail = std::make_unique<Detail>();
  detail->dos_error = dos_error;
  return Status(std::move(detail));
}

int Status::dos_error() const { return detail_ ? detail_->dos_error : 0; }
bool Status::names_file() const { return detail_ && detail_->names_file; }
FileOperation Status::operation() const {
  // kOpen is also what an Error() failure reports, so the value means something only when
  // names_file() is true.
  return detail_ ? detail_->operation : FileOperation::kOpen;
}
const std::string& Status::path() const { return detail_ ? detail_->path : Empty(); }
const std::string& Status::host_path() const { return detail_ ? detail_->host_path : Empty(); }
int Status::os_error() const { return detail_ ? detail_->os_error : 0; }
const std::string& Status::context() const { return detail_ ? detail_->context : Empty(); }

Status Status::WithContext(std::string_view doing) && {
  if (detail_ && !doing.empty()) {
    std::string& context = detail_->context;
    // The newest context goes in front: "reading the page" followed by "posting the report" gives
    // "posting the report: reading the page".
    context = context.empty() ? std::string(doing) : std::string(doing) + ": " + context;
  }
  return std::move(*this);
}

Status Status::WithContext(std::string_view doing) const& {
  // The copy is a temporary, so this calls the && overload and not itself; the original keeps its
  // context.
  return Status(*this).WithContext(doing);
}

std::string Status::Reason() const {
  if (!detail_) return {};
  // errno is the more specific reason, so the DOS meaning serves only when errno is 0.
  if (detail_->os_error != 0) return std::strerror(detail_->os_error);
  return DosErrorDescription(detail_->dos_error);
}

std::string Status::DosMeaning() const {
  return detail_ ? DosErrorDescription(detail_->dos_error) : std::string();
}

std::string Status::ToString() const {
  if (!detail_) return {};
  std::string line = detail_->context.empty() ? std::string() : detail_->context + ": ";
  if (!detail_->names_file) return line + Reason();
  line += Doing(detail_->operation);
  // An empty host path means the name was never mapped. If no unmapped-drive reason comes back,
  // the line falls through to the usual wording.
  if (detail_->dos_error == dos::kBadDrive && detail_->host_path.empty()) {
    const std::string unmapped = UnmappedDriveReason(detail_->path);
    if (!unmapped.empty()) return line + detail_->path + ": " + unmapped;
  }
  line += detail_->path.empty() ? std::string("a file with an empty name")
                                : DescribeNamedFile(detail_->path, detail_->host_path);
  return line + ": " + Reason();
}

std::ostream& operator<<(std::ostream& out, const Status& status) {
  if (status.ok()) return out << "ok";
  return out << "DOS error " << status.dos_error() << ": " << status.ToString();
}

std::string DescribeNamedFile(std::string_view path, std::string_view host_path) {
  std::string text(path);
  if (!host_path.empty() && host_path != path)
    text += " (mapped to " + std::string(host_path) + ")";
  return text;
}

}  // namespace kvot
