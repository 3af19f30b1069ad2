// Collects what a piece of code writes to standard output (or another descriptor).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kvot::testing {

class CaptureStdout {
 public:
  explicit CaptureStdout(int target = STDOUT_FILENO) : target_(target) {
    std::fflush(nullptr);
    // A file in memory: nothing is made on disk.
    fd_ = ::memfd_create("kvot-stdout", MFD_CLOEXEC);
    saved_ = ::dup(target_);
    ::dup2(fd_, target_);
  }
  ~CaptureStdout() { Restore(); }

  // Ends the capture and returns what was written.
  std::string Text() {
    Restore();
    std::string text;
    ::lseek(fd_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    ::dup2(saved_, target_);
    ::close(saved_);
    saved_ = -1;
  }

  int target_;
  int fd_ = -1;
  int saved_ = -1;
};

}  // namespace kvot::testing
