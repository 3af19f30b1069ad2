// Helpers for the tests: scratch directories, whole-file bytes, a fake clock and sleeper.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fault_file_system.h"
#include "platform/file.h"
#include "platform/memory_file_system.h"

namespace kvot::testing {

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Whole files and what is there, in a file system a test hands in (host paths, not mapped), and
// the same on disk.  ReadBytes gives nothing for a file that cannot be read; WriteBytes creates
// or empties the file and throws when it cannot.
std::vector<std::uint8_t> ReadBytes(FileSystem& files, const std::string& path);
void WriteBytes(FileSystem& files, const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string ReadText(FileSystem& files, const std::string& path);
bool PathExists(FileSystem& files, const std::string& path);
std::uint32_t PermissionsOf(FileSystem& files, const std::string& path);
// Walks `directory` of `files` and everything below it, calling `visit` with the path and the
// facts of each name (links not followed), a directory before what is in it.
void WalkTree(FileSystem& files, const std::string& directory,
              const std::function<void(const std::string&, const NameFacts&)>& visit);
// Removes everything below `directory`, which stays.
void RemoveBelow(FileSystem& files, const std::string& directory);
// Makes the directory and the missing ones above it (mkdir -p); what exists is left.
void MakeDirectories(FileSystem& files, const std::string& path);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
// Every ordinary file below `root`, by path, with its bytes and its modification time in
// nanoseconds: two snapshots are equal when no file was written, touched, made or removed.
using FileSnapshot = std::map<std::string, std::pair<std::vector<std::uint8_t>, std::int64_t>>;
FileSnapshot SnapshotFiles(FileSystem& files, const std::string& root);
FileSnapshot SnapshotFiles(const std::string& root);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string ReadText(const std::string& path);
bool PathExists(const std::string& path);
// The permission bits of the file at `path` (a link is followed); 0 when there is none.
std::uint32_t PermissionsOf(const std::string& path);

// Lines of a text, split at '\n' (a final line end gives no empty last line).
std::vector<std::string> SplitLines(const std::string& text);

// The texts of ztk's reports among the *.MSG files of `directory` (the bytes after each
// message's header, without the closing NUL), sorted.
std::vector<std::string> FidoReportTexts(const std::string& directory);

// The host's file system, for the tests whose trees stay on disk: those of the real file layer,
// of locks between processes and of the programs run as they are.
FileSystem& Disk();

// The host's files, clock and sleeper, for the tests that stay on disk and in real time (the
// programs run as they are, and their peers).
Env& RealEnv();
// The host's files with a clock and a sleeper of the test's choosing.
struct DiskEnv {
  DiskEnv(Clock& clock, Sleeper& sleeper) : env{Disk(), clock, sleeper} {}
  Env env;
};

// A clock that stands still at a set time until moved.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalDateTime now) : now_(now) {}
  LocalDateTime Now() override { return now_; }
  void Set(LocalDateTime now) { now_ = now; }

 private:
  LocalDateTime now_;
};

// A sleeper that only records how long it was asked to sleep.
class RecordingSleeper final : public Sleeper {
 public:
  void SleepMilliseconds(unsigned milliseconds) override { sleeps_.push_back(milliseconds); }
  const std::vector<unsigned>& sleeps() const { return sleeps_; }
  unsigned long total() const;

 private:
  std::vector<unsigned> sleeps_;
};

// A sleeper that really waits, as the host's does, and counts the waits.
class CountingRealSleeper final : public Sleeper {
 public:
  void SleepMilliseconds(unsigned milliseconds) override {
    ++calls_;
    real_.SleepMilliseconds(milliseconds);
  }
  int calls() const { return calls_; }

 private:
  SystemSleeper real_;
  int calls_ = 0;
};

// What a unit test hands in: files in memory behind a fault wrapper (whose hooks the test may
// set), a clock standing at `now` and a sleeper that only records.  Paths are the memory tree's
// ("/bbs/KVOT.CFG").
struct MemoryEnv {
  explicit MemoryEnv(LocalDateTime now = {.year = 2024, .month = 6, .day = 15, .hour = 12})
      : clock(now) {}
  MemoryEnv(const MemoryEnv&) = delete;
  MemoryEnv& operator=(const MemoryEnv&) = delete;

  MemoryFileSystem memory;
  FaultFileSystem files{memory};
  FakeClock clock;
  RecordingSleeper sleeper;
  Env env{files, clock, sleeper};
};

// Another node's lock, held in this process: a description of its own, opened read and write,
// holding [offset, offset + length) (kThroughEndOfFile: to the end and beyond) until Release()
// or the end of the object.  For files in memory, where no other process can reach them.
class HeldLock {
 public:
  HeldLock(FileSystem& files, const std::string& path, std::uint64_t offset, std::uint64_t length);
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool locked() const { return locked_; }
  void Release();

 private:
  std::unique_ptr<OpenFile> file_;
  bool locked_ = false;
};

// Sets an environment variable (or, with nothing, removes it) for the life of the object, and
// puts back what it was.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Runs a program and returns its exit code, with standard output and standard error collected.
struct ProcessResult {
  int exit_code = -1;
  std::string standard_output;
  std::string standard_error;
};
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_environment = {},
                         const std::string& working_directory = "");

// Runs a program with its standard output and standard error on one pipe, as cron and
// `2>&1 |` give them: `standard_output` holds everything that came through it, in order.
ProcessResult RunIntoOnePipe(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extra_environment = {});

// Root may write every file, so tests of a file that may not be written run as an ordinary user:
// `check` runs in a child process, as the user nobody when this process is root, and its result
// (0 to 255) is returned; -1 when the child could not become that user or did not end normally.
int RunAsOrdinaryUser(const std::function<int()>& check);
// The command line that runs `argv` as nobody when this process is root (through setpriv),
// else `argv` itself.  The files it needs must be open to that user (MakeOpenToEveryone).
std::vector<std::string> AsOrdinaryUser(std::vector<std::string> argv);
// Makes every directory below `root` (and `root`) open to every user (0777), and every file
// readable and writable by every user (0666), so that a test may then take back what it means to.
void MakeOpenToEveryone(const std::string& root);

// The columns a line of UTF-8 text takes on a terminal: its characters (every one the
// programs print is one column wide).
std::size_t Utf8Columns(std::string_view text);

// The full path of a program on PATH, "" when there is none.
std::string FindProgram(const std::string& name);

// A program started in the background, for tests that act on it while it runs.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv,
               const std::vector<std::string>& extra_environment = {},
               const std::string& working_directory = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal_number);
  // Waits until the process sleeps in a timed wait (as a lock retry or a busy message base
  // makes ztk wait), as the kernel tells it in /proc/PID/syscall; false when the process ended
  // first, or did not wait within a minute.
  bool AwaitTimedWait();
  // Waits for the end and collects the output; only once.
  ProcessResult Wait();

 private:
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
};

// Another node holding a byte-range lock: a child process that opens `path` read and write,
// deny none, locks `length` bytes at `offset`, and keeps the lock for `hold_ms` milliseconds of
// real time (the parent may have a fake sleeper installed), or until Release() when `hold_ms`
// is negative.  The constructor returns once the child holds the lock or has failed to take it.
class LockHolder {
 public:
  LockHolder(const std::string& path, std::uint64_t offset, std::uint64_t length, int hold_ms = -1);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // The child took the lock.
  bool locked() const { return locked_; }
  // Lets the child end, which releases its lock.
  void Release();
  // Waits for the child; its exit code (0 when it held the lock), -1 when there is none.
  int Wait();

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool locked_ = false;
};

}  // namespace kvot::testing
