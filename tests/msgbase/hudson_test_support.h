// Helpers for the Hudson Message Base tests: a base directory in memory (or on disk), the bytes of
// its files, records taken apart and corruption helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "memory_tree.h"
#include "msgbase/hudson_base.h"
#include "platform/coding.h"
#include "platform/env.h"
#include "platform/fault_file_system.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot::msg::testing {

using kvot::testing::PathExists;
using kvot::testing::ReadBytes;
using kvot::testing::TempDir;
using kvot::testing::WriteBytes;

using Bytes = std::vector<std::uint8_t>;

inline const char* const kHudsonFileNames[] = {"MSGINFO.BBS", "MSGHDR.BBS", "MSGIDX.BBS",
                                               "MSGTOIDX.BBS", "MSGTXT.BBS"};

// A base directory, and objects opened on one of its boards, under a clock that stands still and
// a sleeper that only counts.  The bases work through a FaultFileSystem (files()), whose hooks a
// test sets to fail or watch the file steps; the looks of the test (Read, Write, Snapshot) go
// past it.
class HudsonDirectory {
 public:
  explicit HudsonDirectory(Where where = Where::kMemory)
      : disk_(where == Where::kDisk ? std::make_unique<TempDir>() : nullptr),
        disk_faults_(kvot::testing::Disk()),
        env_{disk_ ? static_cast<FileSystem&>(disk_faults_) : tree_.files(), tree_.clock(),
             tree_.sleeper()} {}

  Env& env() { return env_; }
  FaultFileSystem& files() { return disk_ ? disk_faults_ : tree_.files(); }
  kvot::testing::RecordingSleeper& sleeper() { return tree_.sleeper(); }

  std::string File(const std::string& name) const { return path() + "/" + name; }
  const std::string& path() const { return disk_ ? disk_->path() : tree_.path(); }
  // The SetBasePath text for `board`: "007/bbs".
  std::string BasePath(int board) const {
    return HudsonBasePath(static_cast<std::int16_t>(board), path());
  }

  // A new object on `board`, not opened; it works in `env` (by default the directory's own).
  std::unique_ptr<HudsonMessageBase> Object(int board) { return Object(board, env_); }
  std::unique_ptr<HudsonMessageBase> Object(int board, Env& env) const {
    auto base = HudsonMessageBase::Create(env);
    EXPECT_NE(base, nullptr);
    base->SetBasePath(BasePath(board));
    return base;
  }
  // A new object on `board`, opened (creating the base when it is missing).
  std::unique_ptr<HudsonMessageBase> Open(int board) { return Open(board, env_); }
  std::unique_ptr<HudsonMessageBase> Open(int board, Env& env) const {
    auto base = Object(board, env);
    EXPECT_EQ(base->OpenBase(), 0) << "OpenBase on board " << board;
    return base;
  }

  // Every file of the directory with its bytes.
  std::map<std::string, Bytes> Snapshot() {
    if (!disk_) return tree_.FilesIn(path());
    std::vector<std::string> names;
    ListFiles(kvot::testing::Disk(), path(), &names);
    std::map<std::string, Bytes> files;
    for (const std::string& name : names) files[name] = ReadBytes(File(name));
    return files;
  }

  Bytes Read(const std::string& name) {
    return disk_ ? ReadBytes(File(name)) : tree_.ReadBytes(File(name));
  }
  void Write(const std::string& name, const Bytes& bytes) {
    if (disk_) {
      WriteBytes(File(name), bytes);
    } else {
      tree_.WriteBytes(File(name), bytes);
    }
  }
  // Whether the directory has a file of that name (as it is written).
  bool Has(const std::string& name) {
    return disk_ ? PathExists(File(name)) : tree_.PathExists(File(name));
  }
  void Remove(const std::string& name) {
    if (disk_) {
      DeleteFile(kvot::testing::Disk(), File(name));
    } else {
      tree_.memory().Remove(File(name));
    }
  }
  void Rename(const std::string& from, const std::string& to) {
    if (disk_) {
      RenameFile(kvot::testing::Disk(), File(from), File(to));
    } else {
      tree_.memory().Rename(File(from), File(to));
    }
  }

 private:
  MemoryTree tree_;
  std::unique_ptr<TempDir> disk_;
  FaultFileSystem disk_faults_;
  Env env_;
};

// What a test message holds.
struct TestMessage {
  std::string from = "The Votaris";
  std::string to = "Sysop";
  std::string subject = "Old Questions";
  std::string text = "Hello\r";
  std::uint8_t mail_kind = kLocalMail;
  bool echo_pending = false;
  bool received = false;
};

// Builds `message` on `base` and saves it; the result of SaveMessage.
inline std::uint16_t Save(HudsonMessageBase& base, const TestMessage& message) {
  base.SetMailKind(message.mail_kind);
  base.BeginMessage();
  base.SetFromName(message.from);
  base.SetToName(message.to);
  base.SetSubject(message.subject);
  base.SetPostDate("06/15/95");
  base.SetPostTime("21:05");
  base.SetEchoPending(message.echo_pending);
  base.SetReceivedFlag(message.received);
  base.PutText(message.text);
  return base.SaveMessage();
}

// Record `index` of a file's bytes, as a copy of `size` bytes.
inline Bytes RecordOf(const Bytes& file, std::size_t size, std::size_t index) {
  EXPECT_GE(file.size(), (index + 1) * size) << "record " << index << " of size " << size;
  if (file.size() < (index + 1) * size) return Bytes(size, 0);
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(index * size),
               file.begin() + static_cast<std::ptrdiff_t>((index + 1) * size));
}

inline HudsonHeader HeaderOf(const Bytes& file, std::size_t index) {
  return HudsonHeader::Decode(RecordOf(file, HudsonHeader::kSize, index));
}

inline HudsonInfo InfoOf(const Bytes& file) {
  return HudsonInfo::Decode(RecordOf(file, HudsonInfo::kSize, 0));
}

inline HudsonIndexRecord IndexOf(const Bytes& file, std::size_t index) {
  const Bytes bytes = RecordOf(file, HudsonIndexRecord::kSize, index);
  return HudsonIndexRecord::Decode(bytes);
}

inline std::string AddresseeOf(const Bytes& file, std::size_t index) {
  const Bytes bytes = RecordOf(file, HudsonAddressee::kSize, index);
  return HudsonAddressee::Decode(bytes).Text();
}

inline std::vector<std::uint16_t> WordsOf(const Bytes& file) {
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i + 1 < file.size(); i += 2) words.push_back(DecodeFixed16(&file[i]));
  return words;
}

// Corruption helpers on a file of the directory.
inline void SetFileByte(HudsonDirectory& dir, const std::string& name, std::size_t offset,
                        std::uint8_t value) {
  Bytes bytes = dir.Read(name);
  ASSERT_LT(offset, bytes.size()) << name;
  bytes[offset] = value;
  dir.Write(name, bytes);
}

inline void SetFileWord(HudsonDirectory& dir, const std::string& name, std::size_t offset,
                        std::uint16_t value) {
  Bytes bytes = dir.Read(name);
  ASSERT_LE(offset + 2, bytes.size()) << name;
  EncodeFixed16(&bytes[offset], value);
  dir.Write(name, bytes);
}

inline void Truncate(HudsonDirectory& dir, const std::string& name, std::size_t size) {
  Bytes bytes = dir.Read(name);
  bytes.resize(std::min(bytes.size(), size));
  dir.Write(name, bytes);
}

inline void AppendGarbage(HudsonDirectory& dir, const std::string& name, std::size_t count,
                          std::uint8_t value = 0xA5) {
  Bytes bytes = dir.Read(name);
  bytes.insert(bytes.end(), count, value);
  dir.Write(name, bytes);
}

}  // namespace kvot::msg::testing
