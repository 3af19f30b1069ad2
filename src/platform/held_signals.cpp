/*
 * The constructor blocks four signals and saves the caller's mask; the destructor puts that mask
 * back, so objects may nest.
 */
#include "platform/held_signals.h"

#include <initializer_list>

namespace kvot {

HeldBackSignals::HeldBackSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : {SIGHUP, SIGQUIT, SIGTERM, SIGTSTP}) sigaddset(&held, signal_number);
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

HeldBackSignals::~HeldBackSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace kvot
