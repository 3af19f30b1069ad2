// What a program works on besides its arguments: the file system, the clock and the sleeper.
//
// main makes the real ones and hands one Env to everything that touches a file, asks the time
// or waits; tests hand in files in memory, a clock set by hand and a sleeper that only counts.
#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"

namespace kvot {

struct Env {
  FileSystem& files;
  Clock& clock;
  Sleeper& sleeper;
};

}  // namespace kvot
