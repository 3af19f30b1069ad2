// slow_flush: a preload library that makes every flush of the program it is loaded into slower,
// as a cheap SD card or a busy shared disk makes it, and can list the flushes.
//
//   LD_PRELOAD=slow_flush.so KVOT_SLOW_FLUSH_MS=20 KVOT_FLUSH_LOG=flushes.txt ztk KVOT.CFG
//
// Each fsync and fdatasync waits KVOT_SLOW_FLUSH_MS milliseconds (default 0) before it flushes.
// With KVOT_FLUSH_LOG set, each appends one line to that file: the time in microseconds since the
// first flush and the name of what was flushed (a file, or a directory).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using FlushFunction = int (*)(int);

int DelayMilliseconds() {
  const char* text = std::getenv("KVOT_SLOW_FLUSH_MS");
  return text == nullptr ? 0 : std::atoi(text);
}

void LogFlush(int fd) {
  const char* log = std::getenv("KVOT_FLUSH_LOG");
  if (log == nullptr || *log == '\0') return;
  static const auto first = std::chrono::steady_clock::now();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - first)
                          .count();
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char name[PATH_MAX];
  const ssize_t length = ::readlink(link, name, sizeof name - 1);
  name[length < 0 ? 0 : length] = '\0';
  // Opened and closed each time: the program may close every descriptor it does not know.
  const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) return;
  char line[PATH_MAX + 32];
  const int size = std::snprintf(line, sizeof line, "%lld %s\n", static_cast<long long>(micros),
                                 length < 0 ? "?" : name);
  if (size > 0 && ::write(out, line, static_cast<std::size_t>(size)) < 0) {
    // The list is for the benchmark's table only; the flush itself goes on.
  }
  ::close(out);
}

FlushFunction Next(const char* name) {
  return reinterpret_cast<FlushFunction>(::dlsym(RTLD_NEXT, name));
}

int SlowFlush(FlushFunction next, int fd) {
  LogFlush(fd);
  if (const int delay = DelayMilliseconds(); delay > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  return next(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
  static const FlushFunction next = Next("fsync");
  return SlowFlush(next, fd);
}

extern "C" int fdatasync(int fd) {
  static const FlushFunction next = Next("fdatasync");
  return SlowFlush(next, fd);
}
