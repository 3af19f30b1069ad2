// The wrapper that watches, stops and fails the changes of the file system it forwards to.
#include "platform/fault_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace kvot {

// A description of the wrapped file system, whose changes the wrapper's hooks see.
class FaultFileSystem::FaultOpenFile final : public OpenFile {
 public:
  // The id and the path are fixed at the open. A later rename through the wrapper does not change
  // them, so every event of this handle carries the name it was opened under, and `file_id` is
  // what ties it to the file.
  FaultOpenFile(const FaultFileSystem& fs, std::unique_ptr<OpenFile> file, std::string path,
                std::uint64_t file_id, bool append)
      : fs_(fs),
        file_(std::move(file)),
        path_(std::move(path)),
        file_id_(file_id),
        append_(append) {}

  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) override {
    return file_->ReadAt(offset, buffer, size, got);
  }

  // The step hook is asked first, then the write fault, then the bytes are written, and only then
  // is the event told. A refusal by the step hook leaves the write fault unasked and `*written` at
  // 0.
  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
              std::size_t* written) override {
    *written = 0;
    if (int rc = fs_.AskStep(FileStep::kWrite, path_); rc != 0) return rc;
    // Where an appending write lands is the end of the file as it is now.
    if (append_ && fs_.observer_) {
      // The offset is replaced so that the write fault and the event both see the place where the
      // bytes land. When the facts cannot be had, the caller's offset stands.
      NameFacts facts;
      if (file_->Facts(&facts) == 0) offset = facts.size;
    }
    std::size_t allowed = size;
    int fault = 0;
    if (fs_.write_fault_) {
      std::size_t before_failure = 0;
      fault = fs_.write_fault_(path_, offset, size, &before_failure);
      // A hook that names more bytes than the write has still fails it. Of 100 bytes with 40
      // before the failure, 40 are written; with 500 named, all 100 are written and the fault is
      // returned all the same.
      if (fault != 0) allowed = std::min(before_failure, size);
    }
    int rc = 0;
    if (allowed > 0) rc = file_->WriteAt(offset, buffer, allowed, written);
    // Told even when the write failed, since the bytes before the failure are in the file and a
    // replay needs them. The span covers only `*written` bytes of the caller's buffer.
    if (*written > 0) {
      fs_.Tell({.kind = FileEvent::Kind::kWrite,
                .path = path_,
                .file_id = file_id_,
                .offset = offset,
                .bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(buffer),
                                                       *written)});
    }
    // An error of the wrapped file goes before the planned fault.
    return rc != 0 ? rc : fault;
  }

  int Truncate(std::uint64_t size) override {
    if (int rc = fs_.AskStep(FileStep::kTruncate, path_); rc != 0) return rc;
    if (int rc = file_->Truncate(size); rc != 0) return rc;
    // For a truncation `offset` carries the new length, not a place in the file.
    fs_.Tell(
        {.kind = FileEvent::Kind::kTruncate, .path = path_, .file_id = file_id_, .offset = size});
    return 0;
  }

  int Sync() override {
    if (int rc = fs_.AskStep(FileStep::kSync, path_); rc != 0) return rc;
    if (int rc = file_->Sync(); rc != 0) return rc;
    fs_.Tell({.kind = FileEvent::Kind::kSync, .path = path_, .file_id = file_id_});
    return 0;
  }

  int Facts(NameFacts* facts) const override { return file_->Facts(facts); }
  // Owner, mode and lock calls have no FileStep and no event, so they go straight on, unseen by
  // the hooks.
  int SetOwner(std::uint32_t user, std::uint32_t group) override {
    return file_->SetOwner(user, group);
  }
  int SetMode(std::uint32_t mode) override { return file_->SetMode(mode); }
  int Lock(std::uint64_t offset, std::uint64_t length, bool exclusive) override {
    return file_->Lock(offset, length, exclusive);
  }
  int Unlock(std::uint64_t offset, std::uint64_t length) override {
    return file_->Unlock(offset, length);
  }
  int TestLock(std::uint64_t offset, std::uint64_t length, bool* held) const override {
    return file_->TestLock(offset, length, held);
  }
  int Descriptor() const override { return file_->Descriptor(); }
  int Close() override { return file_->Close(); }

 private:
  // Each call on the file reads the hooks through this reference, so a hook set after the open
  // applies to files already open. The wrapper must therefore outlive its files.
  const FaultFileSystem& fs_;
  std::unique_ptr<OpenFile> file_;
  std::string path_;
  std::uint64_t file_id_;
  bool append_;
};

std::uint64_t FaultFileSystem::IdentityOf(const std::string& path) {
  NameFacts facts;
  // Without an observer nobody would read the id, so the extra look at the target is spared.
  if (!observer_ || target_.Facts(path, false, &facts) != 0) return 0;
  return facts.id();
}

int FaultFileSystem::Open(const std::string& path, const OpenRequest& request,
                          std::unique_ptr<OpenFile>* file) {
  file->reset();
  if (request.create || request.truncate) {
    // One open asks one question: with both `create` and `truncate` set, the hook sees only
    // kCreate.
    const FileStep step = request.create ? FileStep::kCreate : FileStep::kTruncate;
    if (int rc = AskStep(step, path); rc != 0) return rc;
  }
  bool existed = true;
  if (request.create && observer_) {
    NameFacts facts;
    // This look must come before the open, which would itself make the name exist. Only ENOENT
    // counts as missing, so another error never leads to a kCreate event. Links are followed just
    // as the open will follow them.
    existed = target_.Facts(path, !request.no_follow, &facts) != ENOENT;
  }
  std::unique_ptr<OpenFile> opened;
  if (int rc = target_.Open(path, request, &opened); rc != 0) return rc;
  std::uint64_t file_id = 0;
  if (observer_) {
    NameFacts facts;
    // The id comes from the open file and not from the path, so it belongs to the file really
    // opened even if the name has changed hands. It stays 0 when the facts fail.
    if (opened->Facts(&facts) == 0) file_id = facts.id();
    // At most one event is told: a new file is kCreate even with `truncate` set, an existing one
    // that was emptied is kTruncate with `offset` left at 0, its new length. Opening an existing
    // file without `truncate` tells nothing.
    if (!existed) {
      Tell({.kind = FileEvent::Kind::kCreate, .path = path, .file_id = file_id});
    } else if (request.truncate) {
      Tell({.kind = FileEvent::Kind::kTruncate, .path = path, .file_id = file_id});
    }
  }
  *file = std::make_unique<FaultOpenFile>(*this, std::move(opened), path, file_id, request.append);
  return 0;
}

int FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int rc = AskStep(FileStep::kRename, to); rc != 0) return rc;
  // Read before the rename, because afterwards `from` no longer names the file.
  const std::uint64_t file_id = IdentityOf(from);
  if (int rc = target_.Rename(from, to); rc != 0) return rc;
  Tell({.kind = FileEvent::Kind::kRename, .path = from, .new_path = to, .file_id = file_id});
  return 0;
}

int FaultFileSystem::Link(const std::string& from, const std::string& to) {
  if (int rc = AskStep(FileStep::kLink, to); rc != 0) return rc;
  if (int rc = target_.Link(from, to); rc != 0) return rc;
  // Both names now belong to one file, so its id can be read from the new name after the link is
  // made.
  Tell({.kind = FileEvent::Kind::kLink, .path = from, .new_path = to, .file_id = IdentityOf(to)});
  return 0;
}

int FaultFileSystem::MakeSymbolicLink(const std::string& target, const std::string& path) {
  if (int rc = AskStep(FileStep::kCreate, path); rc != 0) return rc;
  return target_.MakeSymbolicLink(target, path);
}

int FaultFileSystem::Remove(const std::string& path) {
  if (int rc = AskStep(FileStep::kDelete, path); rc != 0) return rc;
  // The id must be read while the name still exists; after the removal there would be nothing to
  // look at.
  const std::uint64_t file_id = IdentityOf(path);
  if (int rc = target_.Remove(path); rc != 0) return rc;
  Tell({.kind = FileEvent::Kind::kDelete, .path = path, .file_id = file_id});
  return 0;
}

int FaultFileSystem::MakeDirectory(const std::string& path, std::uint32_t mode) {
  if (int rc = AskStep(FileStep::kMakeDirectory, path); rc != 0) return rc;
  if (int rc = target_.MakeDirectory(path, mode); rc != 0) return rc;
  // A directory has an identity only once it is made, so here the look comes after the call.
  Tell({.kind = FileEvent::Kind::kMakeDirectory, .path = path, .file_id = IdentityOf(path)});
  return 0;
}

int FaultFileSystem::RemoveDirectory(const std::string& path) {
  if (int rc = AskStep(FileStep::kDelete, path); rc != 0) return rc;
  const std::uint64_t file_id = IdentityOf(path);
  if (int rc = target_.RemoveDirectory(path); rc != 0) return rc;
  Tell({.kind = FileEvent::Kind::kDelete, .path = path, .file_id = file_id});
  return 0;
}

int FaultFileSystem::SyncDirectory(const std::string& directory) {
  if (int rc = AskStep(FileStep::kSyncDirectory, directory); rc != 0) return rc;
  if (int rc = target_.SyncDirectory(directory); rc != 0) return rc;
  // The id stays 0 here: the event names its directory by path alone.
  Tell({.kind = FileEvent::Kind::kSyncDirectory, .path = directory});
  return 0;
}

}  // namespace kvot
