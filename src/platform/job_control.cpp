#include "platform/job_control.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kvot {
namespace {

volatile std::sig_atomic_t g_continued = 0;
int g_leave_fd = -1;
std::string* g_leave = nullptr;  // written before the handler is installed, only read after

extern "C" void OnContinue(int) { g_continued = 1; }

// Sends `to` SIGTSTP with its default action, which stops the program until SIGCONT, and then
// puts the handler back.  Only async-signal-safe calls, for the handler's use too.
void StopWithDefaultAction(pid_t to) {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGTSTP, &stop, &previous);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t mask;
  ::sigprocmask(SIG_UNBLOCK, &tstp, &mask);  // a handler runs with its signal blocked
  ::kill(to, SIGTSTP);                       // delivered before kill returns
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGTSTP, &previous, nullptr);
}

extern "C" void OnStop(int) {
  const int saved_errno = errno;
  if (g_leave != nullptr && g_leave_fd >= 0) WriteFromSignalHandler(g_leave_fd, *g_leave);
  // The terminal sent SIGTSTP to the whole group already; only this program is stopped here.
  StopWithDefaultAction(::getpid());
  errno = saved_errno;
}

bool StopIsIgnored() {
  struct sigaction current {};
  ::sigaction(SIGTSTP, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void WatchContinue() {
  struct sigaction action {};
  action.sa_handler = OnContinue;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &action, nullptr);
}

}  // namespace

void WriteFromSignalHandler(int fd, const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

void InstallStopHandler(int fd, std::string leave) {
  WatchContinue();
  if (StopIsIgnored()) return;
  static std::string stored;
  stored = std::move(leave);
  g_leave = &stored;
  g_leave_fd = fd;
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &action, nullptr);
}

bool StopProcessGroup() {
  if (StopIsIgnored()) return false;
  StopWithDefaultAction(0);
  return true;
}

bool TakeContinued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

}  // namespace kvot
