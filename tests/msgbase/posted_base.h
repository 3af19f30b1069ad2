// What the tests of stopped and cut-off saves share: a posting into a base of each format as
// the maintenance run makes it (the base created when it is missing), a look at the base
// through every reader we have, and the files of a base directory taken and put back.  Each
// works in the Env (or on the FileSystem) it is handed: in memory for the tests of the bases,
// on disk where another program reads the base or a power cut is replayed there.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "memory_tree.h"
#include "message_formats.h"
#include "msgbase/fido_base.h"
#include "msgbase/hudson_base.h"
#include "msgbase/jam_base.h"
#include "msgbase/message_base.h"
#include "msgbase/message_walk.h"
#include "platform/clock.h"
#include "platform/coding.h"
#include "platform/env.h"
#include "platform/fault_file_system.h"
#include "platform/file.h"
#include "stopped_run.h"
#include "test_support.h"

namespace kvot::msg::testing {

// The formats are those of KVOT.CFG's Old Question Save Format (message_formats.h).
using kvot::testing::FormatName;
using kvot::testing::kFidoFormat;
using kvot::testing::kHudsonFormat;
using kvot::testing::kJamFormat;

// A new object of `format` in `env` on the base in `directory` (board 7 for Hudson, the area
// "area" for JAM), not opened.
inline std::unique_ptr<MessageBase> BaseObject(Env& env, std::uint8_t format,
                                               const std::string& directory) {
  std::unique_ptr<MessageBase> base = CreateMessageBase(env, format);
  if (base) {
    base->SetBasePath(
        MessageBasePath(format, 7, directory + "/", directory + "/area", directory + "/"));
  }
  return base;
}

// The text of the report with `subject`: long enough for several Hudson blocks and more than
// one sector of every file it goes to.
inline std::vector<std::string> ReportLines(const std::string& subject) {
  std::vector<std::string> lines = {"Question: " + subject, ""};
  for (int i = 1; i <= 12; ++i) {
    lines.push_back("  " + std::to_string(i) + ". Answer number " + std::to_string(i) + " of " +
                    subject + ", with its votes and percentage");
  }
  return lines;
}

// Posts the report with `subject` as the maintenance run does: the JAM area created when it is
// missing, the base opened (which makes a missing Hudson base), one message saved, closed.
// With `netmail` it is a local message to 2:250/20 from 2:250/10, which a mail program's scan
// sends on.  The result of the step that failed, else of SaveMessage.
inline std::uint16_t PostReport(Env& env, std::uint8_t format, const std::string& directory,
                                const std::string& subject, bool netmail = false) {
  const std::unique_ptr<MessageBase> base = BaseObject(env, format, directory);
  if (!base) return 203;
  if (format == kJamFormat && !base->BaseExists()) base->CreateBase(0, 0);
  if (const std::uint16_t rc = base->OpenBase(); rc != 0) return rc;
  base->SetMailKind(kLocalMail);
  base->BeginMessage();
  base->SetFromName("The Votaris");
  base->SetToName("John Sysop");
  base->SetSubject(subject);
  base->SetPostDate("06-15-95");
  base->SetPostTime("21:05");
  base->SetEchoPending(true);
  if (netmail) {
    base->SetLocalFlag(true);
    base->SetDestAddress({.zone = 2, .net = 250, .node = 20, .point = 0});
    base->SetOrigAddress({.zone = 2, .net = 250, .node = 10, .point = 0});
  }
  for (const std::string& line : ReportLines(subject)) base->PutLine(line);
  const std::uint16_t rc = base->SaveMessage();
  base->CloseBase();
  return rc;
}

// What the readers see in a base: each message's subject, in number order, and what is wrong.
struct BaseView {
  std::vector<std::string> subjects;
  std::vector<std::string> problems;  // empty for a base that reads whole
  bool operator==(const BaseView&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const BaseView& view) {
  out << "[";
  for (const std::string& subject : view.subjects) out << " \"" << subject << "\"";
  out << " ]";
  for (const std::string& problem : view.problems) out << "; " << problem;
  return out;
}

// The messages a walk visits: each must be whole (a readable header from The Votaris to the
// sysop, and the text its subject gives); what is not becomes a problem.
template <class Walk>
std::vector<std::string> WalkedSubjects(const char* reader, Walk walk,
                                        std::vector<std::string>* problems) {
  std::vector<std::string> subjects;
  std::vector<std::uint32_t> numbers;
  walk([&](MessageBase& message) {
    const std::string subject = message.GetSubject();
    const auto number = static_cast<std::uint32_t>(message.GetMsgNumber());
    std::vector<std::string> lines;
    message.LoadText();
    while (!message.AtTextEnd() && lines.size() < 100) {
      std::string line = message.NextTextLine(kMaxLineLength);
      if (line.empty() || line.front() != '\x01') lines.push_back(std::move(line));  // no kludges
    }
    // A base that learns of the end only by reading past it gives one empty line last.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (message.LoadedDamage() != MessageDamage::kNone) {
      problems->push_back(std::string(reader) + ": message " + std::to_string(number) +
                          " is damaged");
    } else if (message.GetFromName() != "The Votaris" || message.GetToName() != "John Sysop" ||
               lines != ReportLines(subject)) {
      problems->push_back(std::string(reader) + ": message " + std::to_string(number) + " (\"" +
                          subject + "\") is not whole");
    }
    if (!numbers.empty() && number <= numbers.back()) {
      problems->push_back(std::string(reader) + ": message " + std::to_string(number) +
                          " out of order");
    }
    numbers.push_back(number);
    subjects.push_back(subject);
  });
  return subjects;
}

// The base in `directory` through every reader: the walk of kvotmsg and ztk, the interface's
// SeekFrom and SeekNext, and its search by addressee (and, for Hudson, its file check).  A
// base that is not there (a JAM area without a whole base header, a Hudson base without its
// files) holds no message.
inline BaseView ReadBase(Env& env, std::uint8_t format, const std::string& directory) {
  BaseView view;
  std::unique_ptr<MessageBase> base = BaseObject(env, format, directory);
  if (format == kJamFormat && !base->BaseExists()) return view;
  if (format == kHudsonFormat) {
    const std::uint16_t files = static_cast<HudsonMessageBase&>(*base).CheckFiles();
    if (files == 1) return view;
    if (files != 0) {
      view.problems.push_back("CheckFiles gives " + std::to_string(files));
      return view;
    }
  }
  if (const std::uint16_t rc = base->OpenBase(); rc != 0) {
    view.problems.push_back("OpenBase gives " + std::to_string(rc));
    return view;
  }
  view.subjects = WalkedSubjects(
      "walk",
      [&](const auto& visit) {
        ForEachMessage(*base, 1, [&](MessageBase& message) {
          visit(message);
          return true;
        });
      },
      &view.problems);
  const std::vector<std::string> seeks = WalkedSubjects(
      "SeekNext",
      [&](const auto& visit) {
        for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
          base->LoadHeader();
          visit(*base);
        }
      },
      &view.problems);
  const std::vector<std::string> found = WalkedSubjects(
      "FindToNext",
      [&](const auto& visit) {
        for (base->FindToFirst("John Sysop", ""); base->FindToFound(); base->FindToNext()) {
          base->LoadHeader();
          visit(*base);
        }
      },
      &view.problems);
  if (seeks != view.subjects) view.problems.push_back("SeekNext visits other messages");
  if (found != view.subjects) view.problems.push_back("FindToNext finds other messages");
  base->CloseBase();
  return view;
}

// The bytes of the file at `path` in `files`; none when it cannot be read.
inline std::vector<std::uint8_t> BytesOf(FileSystem& files, const std::string& path) {
  kvot::File file(files);
  std::uint64_t size = 0;
  if (!file.OpenExisting(path, kReadOnlyDenyNone).ok() || !file.Size(&size).ok()) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (!file.Read(bytes.data(), bytes.size(), &got).ok()) return {};
  bytes.resize(got);
  return bytes;
}

// Makes the file at `path` in `files` hold exactly `bytes`.
inline void WriteBytesTo(FileSystem& files, const std::string& path,
                         const std::vector<std::uint8_t>& bytes) {
  kvot::File file(files);
  EXPECT_TRUE(file.Create(path).ok()) << path;
  EXPECT_TRUE(file.Write(bytes.data(), bytes.size()).ok()) << path;
  EXPECT_TRUE(file.Close().ok()) << path;
}

// What a posting that ran to its end must have cut off of the stopped ones before it: bytes of
// the .jhr and .jdt past its own header and text, Hudson records past those its counters give
// (and text blocks past its own), Fido temporary files.  A description of each, none when the
// base holds only its messages.
inline std::vector<std::string> Leftovers(FileSystem& files, std::uint8_t format,
                                          const std::string& directory) {
  std::vector<std::string> found;
  const auto bytes = [&](const std::string& name) {
    return BytesOf(files, directory + "/" + name);
  };
  const auto word = [](const std::vector<std::uint8_t>& data, std::size_t at) -> std::uint32_t {
    return at + 2 <= data.size() ? DecodeFixed16(&data[at]) : 0;
  };
  const auto dword = [](const std::vector<std::uint8_t>& data, std::size_t at) -> std::uint64_t {
    return at + 4 <= data.size() ? DecodeFixed32(&data[at]) : 0;
  };
  switch (format) {
    case kJamFormat: {
      // Every byte past the base header belongs to a header the index reaches, and every byte
      // of the .jdt to its text.
      const auto jhr = bytes("area.jhr");
      const auto jdt = bytes("area.jdt");
      const auto jdx = bytes("area.jdx");
      if (jdx.size() % 8 != 0) found.push_back("the .jdx ends in part of a record");
      std::uint64_t header_bytes = 1024;
      std::uint64_t text_bytes = 0;
      for (std::size_t at = 0; at + 8 <= jdx.size(); at += 8) {
        const std::uint64_t offset = dword(jdx, at + 4);
        header_bytes += 76 + dword(jhr, offset + 8);
        text_bytes += dword(jhr, offset + 64);
      }
      if (jhr.size() != header_bytes) {
        found.push_back(".jhr of " + std::to_string(jhr.size()) + " bytes, its headers take " +
                        std::to_string(header_bytes));
      }
      if (jdt.size() != text_bytes) {
        found.push_back(".jdt of " + std::to_string(jdt.size()) + " bytes, its texts take " +
                        std::to_string(text_bytes));
      }
      break;
    }
    case kHudsonFormat: {
      const auto headers = bytes("MSGHDR.BBS");
      const std::size_t count = headers.size() / HudsonHeader::kSize;
      if (headers.size() % HudsonHeader::kSize != 0) found.push_back("MSGHDR.BBS ends in part");
      if (bytes("MSGIDX.BBS").size() != count * HudsonIndexRecord::kSize) {
        found.push_back("MSGIDX.BBS holds other than one record per header");
      }
      if (bytes("MSGTOIDX.BBS").size() != count * HudsonAddressee::kSize) {
        found.push_back("MSGTOIDX.BBS holds other than one record per header");
      }
      std::uint32_t blocks = 0;
      for (std::size_t i = 0; i < count; ++i) blocks += word(headers, i * HudsonHeader::kSize + 10);
      if (bytes("MSGTXT.BBS").size() != blocks * kHudsonBlockSize) {
        found.push_back("MSGTXT.BBS holds blocks of no header");
      }
      const std::size_t last = (count > 0 ? count - 1 : 0) * HudsonHeader::kSize;
      if (count > 0 && word(headers, last) != word(bytes("MSGINFO.BBS"), 2)) {
        found.push_back("the last header is not the highest number MSGINFO.BBS gives");
      }
      break;
    }
    case kFidoFormat: {
      std::vector<std::string> names;
      ListNames(files, directory, &names);
      for (const std::string& name : names) {
        if (!name.ends_with(".msg")) found.push_back(name + " left in the directory");
      }
      break;
    }
  }
  return found;
}

// Where a test of a format starts: a new base, or one that holds two messages already.
struct Start {
  std::uint8_t format;
  bool with_messages;
};

inline std::string StartName(const ::testing::TestParamInfo<Start>& info) {
  return std::string(FormatName(info.param.format)) +
         (info.param.with_messages ? "WithMessages" : "New");
}

// Every format from both starts, for INSTANTIATE_TEST_SUITE_P.
inline auto EveryStart() {
  return ::testing::Values(Start{kHudsonFormat, false}, Start{kHudsonFormat, true},
                           Start{kJamFormat, false}, Start{kJamFormat, true},
                           Start{kFidoFormat, false}, Start{kFidoFormat, true});
}

// A base of the parameter's format in a directory in memory (or, for the tests that replay
// power cuts on disk, in a scratch directory there), under a clock that stands still.
class PostedBaseTest : public ::testing::TestWithParam<Start> {
 protected:
  explicit PostedBaseTest(Where where = Where::kMemory)
      : tree_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        disk_(where == Where::kDisk ? std::make_unique<kvot::testing::TempDir>() : nullptr),
        disk_env_{kvot::testing::Disk(), tree_.clock(), tree_.sleeper()} {}

  std::uint8_t format() const { return GetParam().format; }
  const std::string& directory() const { return disk_ ? disk_->path() : tree_.path(); }
  Env& env() { return disk_ ? disk_env_ : tree_.env(); }
  FileSystem& files() { return env().files; }
  // "Hudson new", "Jam with messages", ...
  std::string Description() const {
    return std::string(FormatName(format())) +
           (GetParam().with_messages ? " with messages" : " new");
  }
  // The messages of the start.
  void PostEarlier() {
    if (!GetParam().with_messages) return;
    ASSERT_EQ(PostReport(env(), format(), directory(), "Earlier A"), 0);
    ASSERT_EQ(PostReport(env(), format(), directory(), "Earlier B"), 0);
  }

  MemoryTree tree_;
  std::unique_ptr<kvot::testing::TempDir> disk_;
  Env disk_env_;
};

// The files of a directory (no subdirectories), by name.
using DirectoryFiles = std::map<std::string, std::vector<std::uint8_t>>;

inline DirectoryFiles TakeFiles(FileSystem& files, const std::string& directory) {
  std::vector<std::string> names;
  ListFiles(files, directory, &names);
  DirectoryFiles taken;
  for (const std::string& name : names) taken[name] = BytesOf(files, directory + "/" + name);
  return taken;
}

// Makes `directory` hold exactly `taken`.
inline void PutFiles(FileSystem& files, const std::string& directory, const DirectoryFiles& taken) {
  std::vector<std::string> names;
  ListNames(files, directory, &names);
  for (const std::string& name : names) {
    EXPECT_TRUE(DeleteFile(files, directory + "/" + name).ok()) << name;
  }
  for (const auto& [name, bytes] : taken) WriteBytesTo(files, directory + "/" + name, bytes);
}

// The file steps (every change FaultFileSystem asks about) a posting of `subject` takes from
// the base in `directory` as it is now; the base is left as it was.
inline int CountPostingSteps(Env& env, std::uint8_t format, const std::string& directory,
                             const std::string& subject) {
  const DirectoryFiles files = TakeFiles(env.files, directory);
  FaultFileSystem counted(env.files);
  Env counting{counted, env.clock, env.sleeper};
  const auto steps = kvot::testing::StepsOf(counted, [&] {
    const std::uint16_t code = PostReport(counting, format, directory, subject);
    EXPECT_EQ(code, 0) << "counting the steps";
    return static_cast<int>(code);
  });
  PutFiles(env.files, directory, files);
  return static_cast<int>(steps.size());
}

// Posts `subject` (as PostReport) stopped at the posting's file step `step` (from 1; one past
// the last lets it end) as `stop` says (stopped_run.h): killed, the tree stays as the kill left
// it and the posting runs on against it, changing nothing more.  In this process, for files in
// memory as for files on disk (a child process would take files in memory with it).
inline void PostStoppedAt(Env& env, kvot::testing::Stop stop, std::uint8_t format,
                          const std::string& directory, const std::string& subject, int step,
                          bool netmail = false) {
  FaultFileSystem stopped(env.files);
  Env stopping{stopped, env.clock, env.sleeper};
  kvot::testing::RunStoppedAt(stopped, stop, step, [&] {
    return PostReport(stopping, format, directory, subject, netmail);
  });
}

// The same killed at the step.
inline void PostKilledAt(Env& env, std::uint8_t format, const std::string& directory,
                         const std::string& subject, int step, bool netmail = false) {
  PostStoppedAt(env, kvot::testing::Stop::kKill, format, directory, subject, step, netmail);
}

}  // namespace kvot::msg::testing
