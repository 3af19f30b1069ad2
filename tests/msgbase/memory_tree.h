// A tree of files in memory for the tests of the message bases, on the tests' MemoryEnv: a
// MemoryFileSystem seen through a FaultFileSystem (whose hooks a test sets to fail, stop or
// watch the file steps), a clock that stands still and a sleeper that only counts, and the Env
// of the three.  The tree starts with its directory (path()) and the temporary directory that
// scratch files are made in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault_file_system.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "test_support.h"

namespace kvot::msg::testing {

// Where a test's files are: in memory, or on disk for the tests of locks that another process
// holds, of trees that another program reads and of power cuts replayed there.
enum class Where { kMemory, kDisk };

class MemoryTree {
 public:
  explicit MemoryTree(LocalDateTime now = LocalDateTime{.year = 1995, .month = 6, .day = 15})
      : memory_env_(now) {
    memory_.MakeDirectories(path_);
    const char* temporary = std::getenv("TMPDIR");
    memory_.MakeDirectories(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
    memory_.MarkAllDurable();
  }
  MemoryTree(const MemoryTree&) = delete;
  MemoryTree& operator=(const MemoryTree&) = delete;

  Env& env() { return memory_env_.env; }
  // What the bases work on: the memory behind the hooks.
  FaultFileSystem& files() { return memory_env_.files; }
  // The memory itself, for the setup and the looks of a test, which no hook sees.
  MemoryFileSystem& memory() { return memory_env_.memory; }
  kvot::testing::FakeClock& clock() { return memory_env_.clock; }
  kvot::testing::RecordingSleeper& sleeper() { return memory_env_.sleeper; }

  // The tree's directory, and a name in it.
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // The bytes of the file at `path`; none when there is no such file.
  std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    memory_.ReadFile(path, &bytes);
    return bytes;
  }
  // Makes the file at `path` hold exactly `bytes`.
  void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    memory_.WriteFile(path, bytes);
  }
  // Whether something is at `path`, a link followed.
  bool PathExists(const std::string& path) {
    NameFacts facts;
    return memory_.Facts(path, /*follow_links=*/true, &facts) == 0;
  }
  // The names in `directory`, sorted.
  std::vector<std::string> NamesIn(const std::string& directory) {
    std::vector<DirectoryEntry> entries;
    memory_.List(directory, &entries);
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The ordinary files of `directory` (not those below it), by name, with their bytes.
  std::map<std::string, std::vector<std::uint8_t>> FilesIn(const std::string& directory) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const std::string& name : NamesIn(directory)) {
      NameFacts facts;
      const std::string path = directory + "/" + name;
      if (memory_.Facts(path, /*follow_links=*/false, &facts) == 0 &&
          facts.kind == NameFacts::Kind::kRegular) {
        files[name] = ReadBytes(path);
      }
    }
    return files;
  }

 private:
  std::string path_ = "/bbs";
  kvot::testing::MemoryEnv memory_env_;
  MemoryFileSystem& memory_ = memory_env_.memory;
};

}  // namespace kvot::msg::testing
