// Holding back the signals that would end a program in the middle of a write that must not be
// cut short (SIGHUP, SIGQUIT, SIGTERM, SIGTSTP).  The break key (SIGINT) only sets a flag and
// is not held back; a kill or a crash cannot be held back at all.
#pragma once

#include <csignal>

namespace kvot {

// For the life of the object the signals are blocked; a signal that arrives meanwhile is
// delivered when the object goes.
class HeldBackSignals {
 public:
  HeldBackSignals();
  ~HeldBackSignals();
  HeldBackSignals(const HeldBackSignals&) = delete;
  HeldBackSignals& operator=(const HeldBackSignals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace kvot
