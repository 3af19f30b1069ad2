// The file system of the host, on its system calls: the one main hands in.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kvot {

// Keeps no state of its own, so calls depend only on the host and the process: relative paths
// start at its current directory. The int results are 0 or an errno value. Files handed out own
// their descriptors and do not refer back to this object.
class RealFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, const OpenRequest& request,
           std::unique_ptr<OpenFile>* file) override;
  int Facts(const std::string& path, bool follow_links, NameFacts* facts) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int ResolveLinks(const std::string& path, std::string* resolved) override;
  int MayWrite(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int MakeSymbolicLink(const std::string& target, const std::string& path) override;
  int Remove(const std::string& path) override;
  int MakeDirectory(const std::string& path, std::uint32_t mode) override;
  int RemoveDirectory(const std::string& path) override;
  int List(const std::string& directory, std::vector<DirectoryEntry>* entries) override;
  int SyncDirectory(const std::string& directory) override;
  int TouchModified(const std::string& path) override;
  // On success the file has no name any more: its data lasts as long as the handle, and `path`
  // only tells what it was called. On failure `path` holds the pattern that was tried.
  int OpenScratch(const std::string& directory, std::unique_ptr<OpenFile>* file,
                  std::string* path) override;
  std::uint32_t CreationMask() override;
};

// The facts of a stat buffer.
NameFacts NameFactsOf(const struct stat& st);

}  // namespace kvot
