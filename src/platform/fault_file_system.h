// A file system that forwards to another and lets a test watch, stop or fail its changes.
//
// A FaultFileSystem wraps any FileSystem (the real one in a temporary directory, or a
// MemoryFileSystem) and hands every call on.  Its hooks belong to the one instance:
//   - the step hook is asked before every change (FileStep) and fails it with an errno;
//   - the write fault is asked before every write, and makes it short or fail;
//   - the observer is told of every change once it happened (FileEvent), with the file's
//     identity, so that a recorder can replay what a power cut may leave.
// Without hooks (the default) every change happens and nothing is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kvot {

// The changes a step hook is asked about, before each happens.
enum class FileStep {
  kWrite,
  kTruncate,
  kSync,
  kDelete,  // the removal of a name or a directory
  kRename,
  kCreate,  // an open that may make the file, or the making of a symbolic link
  kLink,
  kMakeDirectory,
  kSyncDirectory,
};

// What one change of a file or a name did, told to an observer once it succeeded: tests that
// replay what a power cut can leave record them.  Paths are host paths.
struct FileEvent {
  enum class Kind {
    kCreate,         // `path` was created empty as the file `file_id`
    kWrite,          // `bytes` were written at `offset` of the file `file_id` (opened as `path`)
    kTruncate,       // the file `file_id` was cut (or grown) to `offset` bytes
    kSync,           // the data of the file `file_id` was forced to disk
    kDelete,         // the name `path` was removed
    kRename,         // the file named `path` was given the name `new_path`, replacing it
    kLink,           // the file named `path` was given the further name `new_path`
    kMakeDirectory,  // the directory `path` was created
    kSyncDirectory,  // the names in the directory `path` were forced to disk
  };
  Kind kind = Kind::kWrite;
  std::string path{};
  std::string new_path{};
  std::uint64_t file_id = 0;  // the file itself (device and inode), whatever its names
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes{};  // valid only during the call
};

class FaultFileSystem final : public FileSystem {
 public:
  // Asked before each step with the path it changes (for a rename or a link, the new name):
  // 0 lets it happen, an errno fails it without a change.
  using StepHook = std::function<int(FileStep step, const std::string& path)>;
  // Asked before each write (after the step hook let it happen): 0 lets it happen; an errno
  // fails it after `*bytes_before_failure` bytes (0 unless the hook sets it) were written.
  using WriteFault = std::function<int(const std::string& path, std::uint64_t offset,
                                       std::size_t size, std::size_t* bytes_before_failure)>;
  using Observer = std::function<void(const FileEvent& event)>;

  // `target` must outlive this and the files opened through it.
  explicit FaultFileSystem(FileSystem& target) : target_(target) {}

  void SetStepHook(StepHook hook) { step_hook_ = std::move(hook); }
  void SetWriteFault(WriteFault fault) { write_fault_ = std::move(fault); }
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  // FileSystem.  An open with `create` is a kCreate step, one with only `truncate` a kTruncate
  // step; the events tell kCreate when the name was missing before, else kTruncate for a
  // `truncate` open.  The removal of a directory is a kDelete step and event; the making of a
  // symbolic link a kCreate step, and no event (a recorder has no such change to replay).
  int Open(const std::string& path, const OpenRequest& request,
           std::unique_ptr<OpenFile>* file) override;
  int Facts(const std::string& path, bool follow_links, NameFacts* facts) override {
    return target_.Facts(path, follow_links, facts);
  }
  int ReadLink(const std::string& path, std::string* target) override {
    return target_.ReadLink(path, target);
  }
  int ResolveLinks(const std::string& path, std::string* resolved) override {
    return target_.ResolveLinks(path, resolved);
  }
  int MayWrite(const std::string& path) override { return target_.MayWrite(path); }
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int MakeSymbolicLink(const std::string& target, const std::string& path) override;
  int Remove(const std::string& path) override;
  int MakeDirectory(const std::string& path, std::uint32_t mode) override;
  int RemoveDirectory(const std::string& path) override;
  int List(const std::string& directory, std::vector<DirectoryEntry>* entries) override {
    return target_.List(directory, entries);
  }
  int SyncDirectory(const std::string& directory) override;
  int TouchModified(const std::string& path) override { return target_.TouchModified(path); }
  // Scratch space is no change of the tree: it is handed on unwatched.
  int OpenScratch(const std::string& directory, std::unique_ptr<OpenFile>* file,
                  std::string* path) override {
    return target_.OpenScratch(directory, file, path);
  }
  std::uint32_t CreationMask() override { return target_.CreationMask(); }

 private:
  class FaultOpenFile;

  int AskStep(FileStep step, const std::string& path) const {
    return step_hook_ ? step_hook_(step, path) : 0;
  }
  void Tell(const FileEvent& event) const {
    if (observer_) observer_(event);
  }
  // The identity of the file at `path` (the name itself, links not followed); 0 when there is
  // none or nothing observes.
  std::uint64_t IdentityOf(const std::string& path);

  FileSystem& target_;
  StepHook step_hook_;
  WriteFault write_fault_;
  Observer observer_;
};

}  // namespace kvot
