// What a power cut can leave of a directory tree, for tests of programs that must survive one.
//
// A FileRecorder takes the tree below a root as it is on disk (all of it durable) and records
// every change the program makes there through the platform's file layer.  PowerCutStates then
// replays the recording and, after each recorded step, builds the trees a power cut at that
// moment can leave:
//   - the data of a file is durable up to its last flush; each write or cut since may be lost
//     or kept, in any order of loss: none kept, all kept, each prefix, each single one lost, and
//     each write torn at 512-byte sectors (the first sectors kept, or only the last one lost);
//   - a name created, removed or renamed, and a directory made, is durable only once its
//     directory was flushed; until then the name changes of the directory may be lost from any
//     point on, or each one alone.
// The files of each lost or kept combination are crossed with those of the other files (all of
// their writes kept, or none), so that one file's flush coming before another's is seen too.
// States that leave the same tree are given once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_file_system.h"
#include "platform/file.h"

namespace kvot::testing {

// A change the program made, as the platform's file layer told it, with paths relative to the
// recorder's root.
struct RecordedEvent {
  FileEvent::Kind kind = FileEvent::Kind::kWrite;
  std::string path{};
  std::string new_path{};
  std::uint64_t file_id = 0;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes{};

  // "write KVOT1.DAT @0 +1340", for the messages of a failing state.
  std::string Describe() const;
};

struct Recording {
  std::string root;
  // The tree when recording began: files (relative path -> bytes, and the file's identity) and
  // directories (relative paths, the root itself not among them).
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<std::string, std::uint64_t> file_ids;
  std::set<std::string> directories;
  std::vector<RecordedEvent> events;
  // Changes made outside the root (they are not replayed): a test of a program that must stay
  // inside its tree expects none.
  std::vector<std::string> outside;
};

// Records the changes made through `files` below `root` while it lives: it is the observer of
// `files` until it stops.
class FileRecorder {
 public:
  FileRecorder(std::string root, FaultFileSystem& files);
  ~FileRecorder();
  FileRecorder(const FileRecorder&) = delete;
  FileRecorder& operator=(const FileRecorder&) = delete;

  // Ends the recording; the recorder's destructor does it too.
  void Stop();
  const Recording& recording() const { return recording_; }

 private:
  void Record(const FileEvent& event);

  Recording recording_;
  FaultFileSystem* files_;
  bool recording_now_ = true;
};

// One tree a power cut can leave.
struct PowerCutState {
  std::size_t events_done = 0;  // the cut came after this many recorded events
  std::string description;      // the moment and what was lost, for messages
  std::map<std::string, std::vector<std::uint8_t>> files;  // relative path -> bytes
  std::set<std::string> directories;
};

struct PowerCutOptions {
  std::size_t sector_size = 512;
  // The first and last recorded event after which a cut is looked at (all of them by default).
  std::size_t first_event = 0;
  std::size_t last_event = ~std::size_t{0};
  // Files (relative paths, as opened) whose writes reach the disk at once in every state: a log
  // that the test does not judge, whose unflushed writes would only multiply the states.
  std::set<std::string> always_kept{};
};

// Calls `visit` once for each distinct tree a power cut can leave, from the moment before the
// first event to the moment after the last (within the options' range).  `visit` returns false
// to stop early.  The result is the number of distinct states visited.
std::size_t PowerCutStates(const Recording& recording, const PowerCutOptions& options,
                           const std::function<bool(const PowerCutState&)>& visit);

// The tree the recording leaves when nothing is lost (the program ran to its end and every
// change reached the disk).
PowerCutState FinalState(const Recording& recording);

// Makes the tree at `root` hold exactly the files and directories of `state` (everything else
// below `root` is removed).  Files get mode 0644 and directories 0755.
void Materialize(const PowerCutState& state, const std::string& root);
// The same in `files` (host paths).
void Materialize(const PowerCutState& state, FileSystem& files, const std::string& root);

}  // namespace kvot::testing
