/*
 * Checks that a SIGTERM raised while a HeldBackSignals object lives reaches its handler only once
 * that object is destroyed.
 */
#include "platform/held_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kvot {
namespace {

// A volatile sig_atomic_t is what a signal handler may portably write.
volatile std::sig_atomic_t g_terminated = 0;
extern "C" void OnTerminate(int) { g_terminated = 1; }

TEST(HeldSignalsTest, ASignalThatComesWhileHeldIsDeliveredWhenTheHoldEnds) {
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &action, &before), 0);
  g_terminated = 0;
  {
    const HeldBackSignals held;
    ::raise(SIGTERM);
    EXPECT_EQ(g_terminated, 0);
  }
  // The closing brace above ended the hold.
  EXPECT_EQ(g_terminated, 1);
  ::sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
}  // namespace kvot
