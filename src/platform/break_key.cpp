#include "platform/break_key.h"

#include <csignal>

namespace kvot {
namespace {

volatile std::sig_atomic_t g_break_requested = 0;

extern "C" void OnBreak(int) { g_break_requested = 1; }

}  // namespace

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleep or a blocking call in progress returns at once with EINTR.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
}

bool BreakRequested() { return g_break_requested != 0; }
void SetBreakRequested(bool requested) { g_break_requested = requested ? 1 : 0; }

}  // namespace kvot
