// The file-system contract, run on the host's file system (in a temporary directory) and on the
// one in memory, so that the memory one is seen to answer as the host does; then what only the
// memory one has: power cuts, a space limit, permissions as a user, and the fault wrapper.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_file_system.h"
#include "platform/memory_file_system.h"
#include "platform/real_file_system.h"
#include "test_support.h"

namespace kvot {
namespace {

using Access = OpenRequest::Access;
using Kind = NameFacts::Kind;

const OpenRequest kRead{};
const OpenRequest kReadWrite{.access = Access::kReadWrite};
const OpenRequest kCreate{.access = Access::kReadWrite, .create = true};

// The host's file system in a fresh temporary directory.
struct RealTree {
  testing::TempDir dir;
  RealFileSystem fs;
  std::string root() const { return dir.path(); }
};

// A memory file system with the same kind of directory.
struct MemoryTree {
  MemoryTree() { EXPECT_EQ(fs.MakeDirectories("/tmp/tree"), 0); }
  MemoryFileSystem fs;
  std::string root() const { return "/tmp/tree"; }
};

template <class Tree>
class FileSystemContract : public ::testing::Test {
 protected:
  FileSystem& fs() { return tree_.fs; }
  std::string P(const std::string& name) const { return tree_.root() + "/" + name; }

  void Write(const std::string& name, const std::string& text) {
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(
        fs().Open(P(name), {.access = Access::kWrite, .create = true, .truncate = true}, &file), 0)
        << name;
    std::size_t written = 0;
    ASSERT_EQ(file->WriteAt(0, text.data(), text.size(), &written), 0) << name;
  }
  std::string Read(const std::string& name) {
    std::unique_ptr<OpenFile> file;
    if (fs().Open(P(name), kRead, &file) != 0) return "<missing>";
    NameFacts facts;
    EXPECT_EQ(file->Facts(&facts), 0);
    std::string text(facts.size, '\0');
    std::size_t got = 0;
    EXPECT_EQ(file->ReadAt(0, text.data(), text.size(), &got), 0);
    return text.substr(0, got);
  }
  std::unique_ptr<OpenFile> Open(const std::string& name, const OpenRequest& request) {
    std::unique_ptr<OpenFile> file;
    EXPECT_EQ(fs().Open(P(name), request, &file), 0) << name;
    return file;
  }
  Kind KindOf(const std::string& name, bool follow) {
    NameFacts facts;
    if (fs().Facts(P(name), follow, &facts) != 0) return Kind::kOther;
    return facts.kind;
  }

  // The tree most cases start from, below `base`: a file "f" ("hello"), an empty directory
  // "d", a full directory "full" (with "x"), a link "l" to "f", a link "ld" to "d" and a
  // dangling link "dl".
  void Populate(const std::string& base = "") {
    const std::string at = base.empty() ? "" : base + "/";
    if (!base.empty()) {
      ASSERT_EQ(fs().MakeDirectory(P(base), 0777), 0);
    }
    Write(at + "f", "hello");
    ASSERT_EQ(fs().MakeDirectory(P(at + "d"), 0777), 0);
    ASSERT_EQ(fs().MakeDirectory(P(at + "full"), 0777), 0);
    Write(at + "full/x", "x");
    ASSERT_EQ(fs().MakeSymbolicLink("f", P(at + "l")), 0);
    ASSERT_EQ(fs().MakeSymbolicLink("d", P(at + "ld")), 0);
    ASSERT_EQ(fs().MakeSymbolicLink("nowhere", P(at + "dl")), 0);
  }

  Tree tree_;
};

using Trees = ::testing::Types<RealTree, MemoryTree>;
class TreeNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, RealTree> ? "Real" : "Memory";
  }
};
TYPED_TEST_SUITE(FileSystemContract, Trees, TreeNames);

TYPED_TEST(FileSystemContract, OpensAnswerAsTheFlagsSay) {
  this->Populate();
  const struct {
    const char* name;
    OpenRequest request;
    int expected;
  } cases[] = {
      {"missing", kRead, ENOENT},
      {"missing", kCreate, 0},
      {"f", {.access = Access::kWrite, .create = true, .exclusive = true}, EEXIST},
      {"f", kReadWrite, 0},
      {"d", kRead, 0},
      {"d", {.access = Access::kWrite}, EISDIR},
      {"d", {.access = Access::kRead, .truncate = true}, EISDIR},
      {"f/x", kRead, ENOTDIR},
      {"f/", kRead, ENOTDIR},
      {"gone/x", kRead, ENOENT},
      {"new/", kCreate, EISDIR},
      {"l", {.no_follow = true}, ELOOP},
      {"l", kRead, 0},
      {"dl", {.access = Access::kWrite, .create = true, .exclusive = true}, EEXIST},
      {"ld/new", kCreate, 0},
      {"full/../f", kRead, 0},
      {"d//..//./f", kRead, 0},
      {"", kRead, ENOENT},
  };
  for (const auto& c : cases) {
    std::unique_ptr<OpenFile> file;
    const std::string path = c.name[0] == '\0' ? "" : this->P(c.name);
    EXPECT_EQ(this->fs().Open(path, c.request, &file), c.expected) << c.name;
    EXPECT_EQ(file != nullptr, c.expected == 0) << c.name;
  }
  EXPECT_EQ(this->KindOf("d/new", false), Kind::kRegular) << "made through the link";

  // A dangling link is followed by a create that is not exclusive: the target is made.
  std::unique_ptr<OpenFile> file;
  EXPECT_EQ(this->fs().Open(this->P("dl"), kCreate, &file), 0);
  EXPECT_EQ(this->KindOf("nowhere", false), Kind::kRegular);
  // Truncate empties the file; a new file's mode is narrowed by the umask.
  file = this->Open("f", {.access = Access::kWrite, .truncate = true});
  EXPECT_EQ(this->Read("f"), "");
  NameFacts facts;
  ASSERT_EQ(this->fs().Facts(this->P("missing"), true, &facts), 0);
  EXPECT_EQ(facts.mode, 0666 & ~this->fs().CreationMask());
  EXPECT_EQ(facts.links, 1u);
}

TYPED_TEST(FileSystemContract, ReadsWritesAndCutsAtOffsets) {
  this->Write("f", "hello");
  auto file = this->Open("f", kReadWrite);
  char buffer[16] = {};
  std::size_t got = 99;
  EXPECT_EQ(file->ReadAt(3, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "lo");
  EXPECT_EQ(file->ReadAt(10, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);

  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(7, "Z", 1, &written), 0);
  EXPECT_EQ(this->Read("f"), std::string("hello\0\0Z", 8)) << "a gap reads as zeros";
  EXPECT_EQ(file->Truncate(2), 0);
  EXPECT_EQ(this->Read("f"), "he");
  EXPECT_EQ(file->Truncate(4), 0);
  EXPECT_EQ(this->Read("f"), std::string("he\0\0", 4));

  auto append = this->Open("f", {.access = Access::kWrite, .append = true});
  EXPECT_EQ(append->WriteAt(0, "XY", 2, &written), 0);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(this->Read("f"), std::string("he\0\0XY", 6)) << "an append lands at the end";

  auto reader = this->Open("f", kRead);
  auto writer = this->Open("f", {.access = Access::kWrite});
  EXPECT_EQ(reader->WriteAt(0, "q", 1, &written), EBADF);
  EXPECT_EQ(writer->ReadAt(0, buffer, 1, &got), EBADF);
  EXPECT_EQ(reader->Truncate(0), EINVAL);
  auto directory = this->Open("", kRead);
  EXPECT_EQ(directory->ReadAt(0, buffer, 1, &got), EISDIR);
  EXPECT_EQ(directory->Sync(), 0);

  NameFacts by_name;
  NameFacts by_file;
  ASSERT_EQ(this->fs().Facts(this->P("f"), true, &by_name), 0);
  ASSERT_EQ(reader->Facts(&by_file), 0);
  EXPECT_EQ(by_name.id(), by_file.id());
  EXPECT_EQ(by_file.size, 6u);
  EXPECT_EQ(writer->SetMode(0600), 0);
  ASSERT_EQ(this->fs().Facts(this->P("f"), true, &by_name), 0);
  EXPECT_EQ(by_name.mode, 0600u);
  EXPECT_EQ(writer->Sync(), 0);
}

TYPED_TEST(FileSystemContract, RenamesReplaceAsTheHostDoes) {
  const struct {
    const char* from;
    const char* to;
    int expected;
  } cases[] = {
      {"f", "g", 0},
      {"f", "full/x", 0},
      {"f", "d", EISDIR},
      {"d", "f", ENOTDIR},
      {"d", "full", ENOTEMPTY},
      {"full", "d", 0},
      {"d", "d/inner", EINVAL},
      {"missing", "g", ENOENT},
      {"l", "g", 0},
      {"f", "f", 0},
      {"f", "gone/g", ENOENT},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string base = "case" + std::to_string(row++);
    this->Populate(base);
    const std::string from = base + "/" + c.from;
    const std::string to = base + "/" + c.to;
    const Kind kind = this->KindOf(from, false);
    EXPECT_EQ(this->fs().Rename(this->P(from), this->P(to)), c.expected) << c.from << " " << c.to;
    if (c.expected != 0 || std::strcmp(c.from, c.to) == 0) continue;
    EXPECT_EQ(this->KindOf(from, false), Kind::kOther) << c.from << " " << c.to;
    EXPECT_EQ(this->KindOf(to, false), kind) << c.from << " " << c.to;
  }
  EXPECT_EQ(this->Read("case1/full/x"), "hello");
  EXPECT_EQ(this->Read("case0/g"), "hello");
  EXPECT_EQ(this->Read("case9/f"), "hello");
}

TYPED_TEST(FileSystemContract, LinksAndSymbolicLinks) {
  this->Populate();
  EXPECT_EQ(this->fs().Link(this->P("f"), this->P("g")), 0);
  EXPECT_EQ(this->fs().Link(this->P("f"), this->P("g")), EEXIST);
  EXPECT_EQ(this->fs().Link(this->P("d"), this->P("e")), EPERM);
  EXPECT_EQ(this->fs().Link(this->P("missing"), this->P("e")), ENOENT);
  NameFacts f;
  NameFacts g;
  ASSERT_EQ(this->fs().Facts(this->P("f"), true, &f), 0);
  ASSERT_EQ(this->fs().Facts(this->P("g"), true, &g), 0);
  EXPECT_EQ(f.id(), g.id());
  EXPECT_EQ(g.links, 2u);
  EXPECT_EQ(this->fs().Remove(this->P("f")), 0);
  ASSERT_EQ(this->fs().Facts(this->P("g"), true, &g), 0);
  EXPECT_EQ(g.links, 1u);
  EXPECT_EQ(this->Read("g"), "hello");

  // "l" now dangles: stat fails, lstat tells the link.
  EXPECT_EQ(this->KindOf("l", true), Kind::kOther);
  EXPECT_EQ(this->KindOf("l", false), Kind::kSymbolicLink);
  EXPECT_EQ(this->KindOf("ld", true), Kind::kDirectory);
  std::string target;
  EXPECT_EQ(this->fs().ReadLink(this->P("ld"), &target), 0);
  EXPECT_EQ(target, "d");
  EXPECT_EQ(this->fs().ReadLink(this->P("g"), &target), EINVAL);
  EXPECT_EQ(this->fs().ReadLink(this->P("missing"), &target), ENOENT);
  EXPECT_EQ(this->fs().MakeSymbolicLink("x", this->P("g")), EEXIST);

  // Links of links: forty are followed, the forty-first is a loop, and so is a circle.
  ASSERT_EQ(this->fs().MakeSymbolicLink("g", this->P("chain0")), 0);
  for (int i = 1; i <= 40; ++i) {
    ASSERT_EQ(this->fs().MakeSymbolicLink("chain" + std::to_string(i - 1),
                                          this->P("chain" + std::to_string(i))),
              0);
  }
  EXPECT_EQ(this->Read("chain39"), "hello");
  std::unique_ptr<OpenFile> file;
  EXPECT_EQ(this->fs().Open(this->P("chain40"), kRead, &file), ELOOP);
  ASSERT_EQ(this->fs().MakeSymbolicLink("b", this->P("a")), 0);
  ASSERT_EQ(this->fs().MakeSymbolicLink("a", this->P("b")), 0);
  NameFacts facts;
  EXPECT_EQ(this->fs().Facts(this->P("a"), true, &facts), ELOOP);

  std::string root;
  ASSERT_EQ(this->fs().ResolveLinks(this->P(""), &root), 0);
  std::string resolved;
  EXPECT_EQ(this->fs().ResolveLinks(this->P("chain3"), &resolved), 0);
  EXPECT_EQ(resolved, root + "/g");
  EXPECT_EQ(this->fs().ResolveLinks(this->P("ld/../full/./x"), &resolved), 0);
  EXPECT_EQ(resolved, root + "/full/x");
  EXPECT_EQ(this->fs().ResolveLinks(this->P("missing"), &resolved), ENOENT);
}

TYPED_TEST(FileSystemContract, RemovesAndDirectories) {
  this->Populate();
  const struct {
    const char* what;
    int (*call)(FileSystem&, const std::string&);
    const char* name;
    int expected;
  } cases[] = {
      {"remove", [](FileSystem& fs, const std::string& p) { return fs.Remove(p); }, "d", EISDIR},
      {"remove", [](FileSystem& fs, const std::string& p) { return fs.Remove(p); }, "missing",
       ENOENT},
      {"remove", [](FileSystem& fs, const std::string& p) { return fs.Remove(p); }, "l", 0},
      {"rmdir", [](FileSystem& fs, const std::string& p) { return fs.RemoveDirectory(p); }, "full",
       ENOTEMPTY},
      {"rmdir", [](FileSystem& fs, const std::string& p) { return fs.RemoveDirectory(p); }, "f",
       ENOTDIR},
      {"rmdir", [](FileSystem& fs, const std::string& p) { return fs.RemoveDirectory(p); },
       "missing", ENOENT},
      {"rmdir", [](FileSystem& fs, const std::string& p) { return fs.RemoveDirectory(p); }, "d/.",
       EINVAL},
      {"rmdir", [](FileSystem& fs, const std::string& p) { return fs.RemoveDirectory(p); }, "d", 0},
      {"mkdir", [](FileSystem& fs, const std::string& p) { return fs.MakeDirectory(p, 0777); }, "f",
       EEXIST},
      {"mkdir", [](FileSystem& fs, const std::string& p) { return fs.MakeDirectory(p, 0777); },
       "dl", EEXIST},
      {"mkdir", [](FileSystem& fs, const std::string& p) { return fs.MakeDirectory(p, 0777); },
       "f/x", ENOTDIR},
      {"mkdir", [](FileSystem& fs, const std::string& p) { return fs.MakeDirectory(p, 0777); },
       "gone/x", ENOENT},
      {"mkdir", [](FileSystem& fs, const std::string& p) { return fs.MakeDirectory(p, 0777); },
       "made/", 0},
      {"sync", [](FileSystem& fs, const std::string& p) { return fs.SyncDirectory(p); }, "f",
       ENOTDIR},
      {"sync", [](FileSystem& fs, const std::string& p) { return fs.SyncDirectory(p); }, "missing",
       ENOENT},
      {"sync", [](FileSystem& fs, const std::string& p) { return fs.SyncDirectory(p); }, "full", 0},
      {"touch", [](FileSystem& fs, const std::string& p) { return fs.TouchModified(p); }, "missing",
       ENOENT},
      {"touch", [](FileSystem& fs, const std::string& p) { return fs.TouchModified(p); }, "f", 0},
      {"may write", [](FileSystem& fs, const std::string& p) { return fs.MayWrite(p); }, "f", 0},
      {"may write", [](FileSystem& fs, const std::string& p) { return fs.MayWrite(p); }, "full", 0},
      {"may write", [](FileSystem& fs, const std::string& p) { return fs.MayWrite(p); }, "missing",
       ENOENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(this->fs(), this->P(c.name)), c.expected) << c.what << " " << c.name;
  }
  EXPECT_EQ(this->KindOf("f", false), Kind::kRegular) << "the link went, not its file";
  NameFacts made;
  ASSERT_EQ(this->fs().Facts(this->P("made"), true, &made), 0);
  EXPECT_EQ(made.kind, Kind::kDirectory);
  EXPECT_EQ(made.mode, 0777 & ~this->fs().CreationMask());
  EXPECT_EQ(made.links, 2u);
  ASSERT_EQ(this->fs().MakeDirectory(this->P("made/sub"), 0700), 0);
  ASSERT_EQ(this->fs().Facts(this->P("made"), true, &made), 0);
  EXPECT_EQ(made.links, 3u) << "a subdirectory's \"..\" is a name of its parent";

  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(this->fs().List(this->P(""), &entries), 0);
  std::set<std::string> names;
  for (const DirectoryEntry& entry : entries) {
    names.insert(entry.name);
    if (entry.name == "ld") {
      EXPECT_EQ(entry.kind, Kind::kSymbolicLink);
      EXPECT_TRUE(entry.kind_known);
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"f", "full", "ld", "dl", "made"}));
  EXPECT_EQ(this->fs().List(this->P("f"), &entries), ENOTDIR);
  EXPECT_EQ(this->fs().List(this->P("missing"), &entries), ENOENT);
  ASSERT_EQ(this->fs().List(this->P("full/../full//"), &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "x");
}

// Lock steps of three descriptions of one file opened to read and write (A, B, C) and one
// opened to read (R).
struct LockStep {
  enum Op { kShared, kExclusive, kUnlock, kTest, kClose };
  char who;
  Op op;
  std::uint64_t offset;
  std::uint64_t length;
  int expected;       // the errno
  bool held = false;  // what kTest tells
};

TYPED_TEST(FileSystemContract, LocksOfDescriptionsExcludeEachOther) {
  using S = LockStep;
  const struct {
    const char* name;
    std::vector<LockStep> steps;
  } cases[] = {
      {"shared locks share",
       {{'A', S::kShared, 0, 10, 0}, {'B', S::kShared, 5, 10, 0}, {'C', S::kTest, 0, 1, 0, true}}},
      {"an exclusive lock keeps out every other",
       {{'A', S::kExclusive, 0, 10, 0},
        {'B', S::kShared, 9, 1, EAGAIN},
        {'B', S::kExclusive, 10, 5, 0},
        {'C', S::kTest, 12, 1, 0, true},
        {'C', S::kTest, 15, 1, 0, false}}},
      {"one description never meets itself",
       {{'A', S::kExclusive, 0, 10, 0},
        {'A', S::kExclusive, 5, 10, 0},
        {'A', S::kTest, 0, 20, 0, false}}},
      {"a length of 0 reaches through the end and beyond",
       {{'A', S::kExclusive, 100, 0, 0},
        {'B', S::kShared, 1u << 30, 1, EAGAIN},
        {'B', S::kExclusive, 0, 100, 0}}},
      {"a re-lock changes the kind of the range",
       {{'A', S::kExclusive, 0, 10, 0},
        {'A', S::kShared, 0, 10, 0},
        {'B', S::kShared, 0, 10, 0},
        {'B', S::kExclusive, 0, 1, EAGAIN}}},
      {"a re-lock of a sub-range splits the range",
       {{'A', S::kShared, 0, 10, 0},
        {'A', S::kExclusive, 4, 2, 0},
        {'B', S::kShared, 0, 4, 0},
        {'B', S::kShared, 4, 1, EAGAIN},
        {'B', S::kShared, 5, 1, EAGAIN},
        {'B', S::kShared, 6, 4, 0}}},
      {"an unlock of a sub-range splits the range",
       {{'A', S::kExclusive, 0, 10, 0},
        {'A', S::kUnlock, 3, 4, 0},
        {'B', S::kExclusive, 3, 4, 0},
        {'C', S::kShared, 2, 1, EAGAIN},
        {'C', S::kShared, 7, 1, EAGAIN},
        {'A', S::kUnlock, 0, 0, 0},
        {'C', S::kShared, 0, 3, 0}}},
      {"closing releases the locks of that description only",
       {{'A', S::kExclusive, 0, 10, 0},
        {'B', S::kExclusive, 20, 10, 0},
        {'A', S::kClose, 0, 0, 0},
        {'C', S::kTest, 0, 10, 0, false},
        {'C', S::kTest, 25, 1, 0, true},
        {'C', S::kExclusive, 0, 10, 0}}},
      {"an exclusive lock needs a description open to write",
       {{'R', S::kExclusive, 0, 1, EBADF},
        {'R', S::kShared, 0, 1, 0},
        {'A', S::kExclusive, 0, 1, EAGAIN},
        {'A', S::kTest, 0, 1, 0, true}}},
  };
  this->Write("locked", "0123456789");
  for (const auto& c : cases) {
    std::unique_ptr<OpenFile> files[4] = {
        this->Open("locked", kReadWrite), this->Open("locked", kReadWrite),
        this->Open("locked", kReadWrite), this->Open("locked", kRead)};
    int index = 0;
    for (const LockStep& step : c.steps) {
      OpenFile& file = *files[step.who == 'R' ? 3 : step.who - 'A'];
      const std::string at = std::string(c.name) + ", step " + std::to_string(index++);
      bool held = !step.held;
      switch (step.op) {
        case S::kShared:
        case S::kExclusive:
          EXPECT_EQ(file.Lock(step.offset, step.length, step.op == S::kExclusive), step.expected)
              << at;
          break;
        case S::kUnlock:
          EXPECT_EQ(file.Unlock(step.offset, step.length), step.expected) << at;
          break;
        case S::kTest:
          EXPECT_EQ(file.TestLock(step.offset, step.length, &held), step.expected) << at;
          EXPECT_EQ(held, step.held) << at;
          break;
        case S::kClose:
          files[step.who - 'A'].reset();
          break;
      }
    }
  }
}

}  // namespace
}  // namespace kvot
