/*
 * Picks a shell from the environment, and runs a program as a child in the foreground while this
 * process waits for it.
 */
#include "platform/process.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kvot {
namespace {

// An unset variable comes back empty, so callers treat unset and empty alike.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string CommandInterpreter() {
  if (std::string comspec = Environment("COMSPEC"); !comspec.empty()) return comspec;
  if (std::string shell = Environment("SHELL"); !shell.empty()) return shell;
  return "/bin/sh";
}

int RunInteractive(const std::string& program) {
  // As system() does: the waiting parent ignores Ctrl-C and Ctrl-\, the child gets them.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_interrupt {};
  struct sigaction old_quit {};
  ::sigaction(SIGINT, &ignore, &old_interrupt);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  // The signals are ignored before the fork, so a key pressed right after it cannot end the
  // parent. The child must restore the old actions itself, since an ignored signal stays ignored
  // across exec.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &old_interrupt, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Stays -1 when the fork or the wait fails.
  int result = -1;
  if (pid > 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // The child exits with 127 when exec fails, so that status is reported as -1.
    if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) != 127) {
      result = WEXITSTATUS(status);
    } else if (waited == pid && WIFSIGNALED(status)) {
      // The shell's convention: a child ended by SIGTERM (15) gives 143.
      result = 128 + WTERMSIG(status);
    }
  }
  ::sigaction(SIGINT, &old_interrupt, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

}  // namespace kvot
