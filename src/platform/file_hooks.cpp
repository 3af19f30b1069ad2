// The hooks through which tests fail or stop the file work, and the observer of its changes.
#include "platform/file_hooks.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

// These are shared by the whole process, unlike the failure record, which is per thread. An empty
// std::function means that none is set; it is tested before use because calling an empty one
// throws.
WriteFaultHook g_write_fault_hook;
FileStepHook g_file_step_hook;
FileEventObserver g_file_event_observer;

int AskStepHook(FileStep step, const std::string& host_path) {
  return g_file_step_hook ? g_file_step_hook(step, host_path) : 0;
}

FileOperation OperationOf(FileStep step) {
  switch (step) {
    case FileStep::kWrite:
      return FileOperation::kWrite;
    case FileStep::kTruncate:
      return FileOperation::kCut;
    case FileStep::kSync:
      return FileOperation::kFlush;
    case FileStep::kDelete:
      return FileOperation::kDelete;
    case FileStep::kRename:
      return FileOperation::kRename;
    case FileStep::kCreate:
      return FileOperation::kCreate;
    case FileStep::kLink:
      return FileOperation::kLink;
    case FileStep::kMakeDirectory:
      return FileOperation::kMakeDirectory;
    case FileStep::kSyncDirectory:
      return FileOperation::kFlush;
  }
  // The switch has no default, so a compiler can warn of a step without a case; this return serves
  // a value outside the enumerators.
  return FileOperation::kWrite;
}

}  // namespace

// The hook's answer is already a DOS error, so it goes into the Status unmapped and without an
// errno.
Status AskStepHook(FileStep step, std::string_view path, const std::string& host_path) {
  const int rc = AskStepHook(step, host_path);
  if (rc != dos::kOk) return OwnFailure(OperationOf(step), path, host_path, rc);
  return Status();
}

// Returns the bare DOS error, not a Status. Without a hook, `*bytes_before_failure` stays as the
// caller left it.
int AskWriteFaultHook(const std::string& host_path, std::uint64_t offset, std::size_t size,
                      std::size_t* bytes_before_failure) {
  return g_write_fault_hook ? g_write_fault_hook(host_path, offset, size, bytes_before_failure)
                            : dos::kOk;
}

bool FileEventsObserved() { return static_cast<bool>(g_file_event_observer); }

void SetWriteFaultHook(WriteFaultHook hook) { g_write_fault_hook = std::move(hook); }
void SetFileStepHook(FileStepHook hook) { g_file_step_hook = std::move(hook); }
void SetFileEventObserver(FileEventObserver observer) {
  g_file_event_observer = std::move(observer);
}

void TellFileEvent(const FileEvent& event) {
  if (g_file_event_observer) g_file_event_observer(event);
}

// Folds device and inode into one number for comparing: device 2 with inode 5 gives
// 0x0002000000000005. The shift keeps the low 16 bits of the device, and an inode of 2^48 or more
// reaches into them.
std::uint64_t FileIdOf(const struct stat& st) {
  return (static_cast<std::uint64_t>(st.st_dev) << 48) ^ static_cast<std::uint64_t>(st.st_ino);
}

std::uint64_t FileIdOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? FileIdOf(st) : 0;
}

}  // namespace kvot
