#include "platform/file_view.h"

#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

// Where a guarded read goes on when its page is gone.  One guarded read runs at a time.
// (volatile: the stores must not move past the reads they guard.)
sigjmp_buf* volatile g_guard = nullptr;

// Without a guard the default action is restored and the signal raised again; it is blocked while
// this handler runs, so it takes effect on return.
extern "C" void OnBusError(int signal_number) {
  if (g_guard != nullptr) siglongjmp(*g_guard, 1);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Runs `read`, which must hold no object with a destructor: a SIGBUS leaves it by a jump.
template <class Read>
bool Guarded(Read read) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = OnBusError;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
  sigjmp_buf here;
  volatile bool done = false;
  // The 1 saves the signal mask, so the jump also unblocks SIGBUS; otherwise the next one would
  // end the process. After a jump sigsetjmp returns 1 and `done` stays false.
  if (sigsetjmp(here, 1) == 0) {
    g_guard = &here;
    // No read may move above the guard, nor below its end.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    done = true;
  }
  g_guard = nullptr;
  ::sigaction(SIGBUS, &previous, nullptr);
  return done;
}

}  // namespace

FileView::~FileView() { Unmap(); }

void FileView::Unmap() {
  if (map_ != nullptr && copy_.empty()) ::munmap(const_cast<std::uint8_t*>(map_), map_length_);
  map_ = nullptr;
  map_length_ = 0;
  copy_.clear();
}

Status FileView::Map(const File& file, std::uint64_t offset, std::size_t length) {
  Unmap();
  if (file.open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  const int fd = file.open_->Descriptor();
  if (fd < 0) {
    // A file without a descriptor (in memory) is copied: the bytes it holds of the range.
    begin_ = offset;
    map_offset_ = offset;
    copy_.resize(length);
    std::size_t got = 0;
    if (const int error_number = file.open_->ReadAt(offset, copy_.data(), length, &got);
        error_number != 0) {
      copy_.clear();
      return Failure(FileOperation::kRead, file.name(), file.host_path(),
                     DosErrorFromErrno(error_number, IoContext::kRead), error_number);
    }
    copy_.resize(got);
    end_ = offset + got;
    map_length_ = got;
    if (got > 0) map_ = copy_.data();
    return Status();
  }
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  map_offset_ = offset - offset % page;
  begin_ = offset;
  end_ = offset + length;
  map_length_ = static_cast<std::size_t>(end_ - map_offset_);
  if (length == 0) return Status();
  void* map =
      ::mmap(nullptr, map_length_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(map_offset_));
  if (map == MAP_FAILED) {
    map_length_ = 0;
    const int error_number = errno;
    return Failure(FileOperation::kRead, file.name(), file.host_path(),
                   DosErrorFromErrno(error_number, IoContext::kRead), error_number);
  }
  map_ = static_cast<const std::uint8_t*>(map);
  return Status();
}

bool FileView::GatherChosen(std::uint64_t first, std::size_t stride, std::size_t field_size,
                            const std::uint32_t* chosen, std::size_t count,
                            std::uint8_t* out) const {
  if (count == 0) return true;
  if (map_ == nullptr || first < begin_) return false;
  // The chosen records may come in any order, so each is checked before anything is copied.
  for (std::size_t i = 0; i < count; ++i) {
    if (first + chosen[i] * stride + field_size > end_) return false;
  }
  const std::uint8_t* from = map_ + (first - map_offset_);
  // Captures only pointers and numbers, as Guarded requires. On false, `out` may already be partly
  // filled.
  return Guarded([=] {
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(out + i * field_size, from + chosen[i] * stride, field_size);
    }
  });
}

bool FileView::Gather(std::uint64_t first, std::size_t stride, std::size_t field_size,
                      std::size_t count, std::uint8_t* out) const {
  if (count == 0) return true;
  // The last record needs only its field, not a whole stride: first 100, stride 32, field_size 4
  // and count 3 end at 168. The return above keeps count - 1 from wrapping.
  if (map_ == nullptr || first < begin_ || first + (count - 1) * stride + field_size > end_) {
    return false;
  }
  const std::uint8_t* from = map_ + (first - map_offset_);
  return Guarded([=] {
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(out + i * field_size, from + i * stride, field_size);
    }
  });
}

}  // namespace kvot
