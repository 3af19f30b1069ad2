// lock_watch: runs a command and measures, as a door node polling the files would see it, the
// longest time each of the given files stayed locked against it.
//
//   lock_watch FILE... -- COMMAND [ARGUMENTS...]
//
// While the command runs, the first 4 GiB of each file (every record a door or BBS locks; ztk's
// run lock lies beyond them) are tested for a conflicting write lock about every 50
// microseconds (F_OFD_GETLK: the test takes no lock, so the command never waits for the
// watcher).  After the command ends
// each file gets one line on standard output:
//   FILE LONGEST_MS TOTAL_MS WINDOWS
// and the watcher exits with the command's exit code.  The command's standard output goes to
// /dev/null, as from cron.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Watched {
  std::string name;
  int fd = -1;
  bool locked = false;
  std::chrono::steady_clock::time_point since;
  double longest_ms = 0;
  double total_ms = 0;
  int windows = 0;
};

bool LockedAgainstUs(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = off_t{1} << 32;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

void Sample(Watched& file, std::chrono::steady_clock::time_point now) {
  const bool locked = LockedAgainstUs(file.fd);
  if (locked && !file.locked) {
    file.since = now;
  } else if (!locked && file.locked) {
    const double ms = std::chrono::duration<double, std::milli>(now - file.since).count();
    file.longest_ms = std::max(file.longest_ms, ms);
    file.total_ms += ms;
    ++file.windows;
  }
  file.locked = locked;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Watched> files;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    Watched file;
    file.name = argv[i];
    file.fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
      std::fprintf(stderr, "lock_watch: cannot open %s: %s\n", argv[i], std::strerror(errno));
      return 2;
    }
    files.push_back(std::move(file));
  }
  if (files.empty() || i + 1 >= argc) {
    std::fprintf(stderr, "usage: lock_watch FILE... -- COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("lock_watch: fork");
    return 2;
  }
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
    ::execvp(argv[i + 1], argv + i + 1);
    std::perror("lock_watch: exec");
    _exit(127);
  }
  int status = 0;
  const timespec pause{0, 50'000};
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    const auto now = std::chrono::steady_clock::now();
    for (Watched& file : files) Sample(file, now);
    if (done == pid) break;
    ::nanosleep(&pause, nullptr);
  }
  const auto end = std::chrono::steady_clock::now();
  for (Watched& file : files) {
    if (file.locked) {  // held until the command ended: closed with it
      file.locked = false;
      const double ms = std::chrono::duration<double, std::milli>(end - file.since).count();
      file.longest_ms = std::max(file.longest_ms, ms);
      file.total_ms += ms;
      ++file.windows;
    }
    std::printf("%s %.3f %.3f %d\n", file.name.c_str(), file.longest_ms, file.total_ms,
                file.windows);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
