// The file-system contract, run on the host's file system (in a temporary directory) and on the
// one in memory, so that the memory one is seen to answer as the host does; then what only the
// memory one has: power cuts, a space limit, permissions as a user, and the fault wrapper.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_file_system.h"
#include "platform/memory_file_system.h"
#include "platform/real_file_system.h"
#include "test_support.h"

namespace kvot {
namespace {

using Access = OpenRequest::Access;
using Kind = NameFacts::Kind;

// Calls on a file system return 0 or an errno value and hand results back through pointers. An
// open gives an OpenFile, one description of the file, through which reads, writes, flushes and
// locks go and whose locks end when it is destroyed. The typed tests build paths with P and take
// the same answers from both trees. The later tests use a memory file system directly: PowerCut
// takes it back to what flushes made durable, and the fault wrapper laid over it can refuse a step
// or tell an observer of it.
const OpenRequest kRead{};
const OpenRequest kReadWrite{.access = Access::kReadWrite};
// Neither exclusive nor truncating: it makes a missing file and opens an existing one with its
// bytes kept, which WriteTo relies on to change part of an old file.
const OpenRequest kCreate{.access = Access::kReadWrite, .create = true};

// The host's file system in a fresh temporary directory.
struct RealTree {
  testing::TempDir dir;
  RealFileSystem fs;
  std::string root() const { return dir.path(); }
};

// A memory file system with the same kind of directory.
struct MemoryTree {
  // The temporary directory of the host exists already, while here both levels have to be made.
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  MemoryTree() { EXPECT_EQ(fs.MakeDirectories("/tmp/tree"), 0); }
  MemoryFileSystem fs;
  std::string root() const { return "/tmp/tree"; }
};

// Tree has to offer a member fs and a root(). P puts a slash between root and name, so P("") is
// the root with a slash at its end and not an empty path.
template <class Tree>
class FileSystemContract : public ::testing::Test {
 protected:
  FileSystem& fs() { return tree_.fs; }
  std::string P(const std::string& name) const { return tree_.root() + "/" + name; }

  // A failed ASSERT leaves this helper, not the test that called it, so the test runs on after the
  // failure is recorded. The same goes for Populate.
  void Write(const std::string& name, const std::string& text) {
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(
        fs().Open(P(name), {.access = Access::kWrite, .create = true, .truncate = true}, &file), 0)
        << name;
    std::size_t written = 0;
    ASSERT_EQ(file->WriteAt(0, text.data(), text.size(), &written), 0) << name;
  }
  // Sizes its buffer from the open file and returns as many bytes as were read, zeros included.
  // Whatever error the open gives turns into "<missing>", a loop of links as much as an absent
  // name.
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
  // kOther also stands for a failed look-up. Tests use that to see that a name is gone or, with
  // follow set, that a link dangles.
  Kind KindOf(const std::string& name, bool follow) {
    NameFacts facts;
    if (fs().Facts(P(name), follow, &facts) != 0) return Kind::kOther;
    return facts.kind;
  }

  // The tree most cases start from, below `base`: a file "f" ("hello"), an empty directory
  // "d", a full directory "full" (with "x"), a link "l" to "f", a link "ld" to "d" and a
  // dangling link "dl".
  void Populate(const std::string& base = "") {
    // With base "case3" the directory "case3" is made and each name gets the prefix "case3/"; with
    // no base the tree lies in the root itself.
    const std::string at = base.empty() ? "" : base + "/";
    if (!base.empty()) {
      ASSERT_EQ(fs().MakeDirectory(P(base), 0777), 0);
    }
    Write(at + "f", "hello");
    ASSERT_EQ(fs().MakeDirectory(P(at + "d"), 0777), 0);
    ASSERT_EQ(fs().MakeDirectory(P(at + "full"), 0777), 0);
    Write(at + "full/x", "x");
    // Link targets are relative, so they are read from the directory of the link: "case8/l" leads
    // to "case8/f" and the trees of different cases stay apart.
    ASSERT_EQ(fs().MakeSymbolicLink("f", P(at + "l")), 0);
    ASSERT_EQ(fs().MakeSymbolicLink("d", P(at + "ld")), 0);
    ASSERT_EQ(fs().MakeSymbolicLink("nowhere", P(at + "dl")), 0);
  }

  Tree tree_;
};

using Trees = ::testing::Types<RealTree, MemoryTree>;
// Gives the suites readable names, so that results say FileSystemContract/Real and
// FileSystemContract/Memory instead of a number for the type.
class TreeNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, RealTree> ? "Real" : "Memory";
  }
};
TYPED_TEST_SUITE(FileSystemContract, Trees, TreeNames);

// Rows run in order on one tree: the first finds "missing" absent, the second makes it, and the
// mode and link count read at the end are of that file. The fixture is a template, so its members
// need this-> to be found.
TYPED_TEST(FileSystemContract, OpensAnswerAsTheFlagsSay) {
  this->Populate();
  // A slash at the end asks for a directory: "f/" gives ENOTDIR because f is a file, and creating
  // "new/" gives EISDIR. An exclusive create does not look past a link, so "dl" gives EEXIST
  // although its target is missing. With no_follow a link as the last part gives ELOOP.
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
  // One pointer for every open: an open closes the description it held first.
  std::unique_ptr<OpenFile> file;
  for (const auto& c : cases) {
    // P("") would name the root directory, so the empty path goes in as it is; it must give ENOENT
    // and not stand for a directory.
    const std::string path = c.name[0] == '\0' ? "" : this->P(c.name);
    EXPECT_EQ(this->fs().Open(path, c.request, &file), c.expected) << c.name;
    // A failed open has to leave the pointer null even when the row before left an open file in
    // it.
    EXPECT_EQ(file != nullptr, c.expected == 0) << c.name;
  }
  EXPECT_EQ(this->KindOf("d/new", false), Kind::kRegular) << "made through the link";

  // A dangling link is followed by a create that is not exclusive: the target is made.
  EXPECT_EQ(this->fs().Open(this->P("dl"), kCreate, &file), 0);
  EXPECT_EQ(this->KindOf("nowhere", false), Kind::kRegular);
  // Truncate empties the file; a new file's mode is narrowed by the umask.
  file = this->Open("f", {.access = Access::kWrite, .truncate = true});
  EXPECT_EQ(this->Read("f"), "");
  NameFacts facts;
  ASSERT_EQ(this->fs().Facts(this->P("missing"), true, &facts), 0);
  // With a mask of 022, for example, 0666 becomes 0644.
  EXPECT_EQ(facts.mode, 0666 & ~this->fs().CreationMask());
  EXPECT_EQ(facts.links, 1u);
}

TYPED_TEST(FileSystemContract, ReadsWritesAndCutsAtOffsets) {
  this->Write("f", "hello");
  auto file = this->Open("f", kReadWrite);
  char buffer[16] = {};
  // 99 is more than a read into 16 bytes can return, so the count must come from ReadAt. Reading
  // 16 bytes at 3 of "hello" gives the two bytes left, and reading at 10 gives none; both are
  // successes, not errors.
  std::size_t got = 99;
  EXPECT_EQ(file->ReadAt(3, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "lo");
  EXPECT_EQ(file->ReadAt(10, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);

  std::size_t written = 0;
  // The file has 5 bytes, so a write at 7 makes it 8 long with zeros at 5 and 6. The explicit
  // length in the comparison is needed because the literal contains zero bytes.
  EXPECT_EQ(file->WriteAt(7, "Z", 1, &written), 0);
  EXPECT_EQ(this->Read("f"), std::string("hello\0\0Z", 8)) << "a gap reads as zeros";
  EXPECT_EQ(file->Truncate(2), 0);
  EXPECT_EQ(this->Read("f"), "he");
  // Growing after the cut to 2 must give zeros; the bytes cut off before must not come back.
  EXPECT_EQ(file->Truncate(4), 0);
  EXPECT_EQ(this->Read("f"), std::string("he\0\0", 4));

  auto append = this->Open("f", {.access = Access::kWrite, .append = true});
  // The offset 0 is ignored: the file is 4 bytes long, so "XY" lands at 4 and the size becomes 6,
  // which the facts below confirm.
  EXPECT_EQ(append->WriteAt(0, "XY", 2, &written), 0);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(this->Read("f"), std::string("he\0\0XY", 6)) << "an append lands at the end";

  auto reader = this->Open("f", kRead);
  auto writer = this->Open("f", {.access = Access::kWrite});
  // Reading or writing against the access of the description gives EBADF, but cutting through one
  // opened to read gives EINVAL, as ftruncate does.
  EXPECT_EQ(reader->WriteAt(0, "q", 1, &written), EBADF);
  EXPECT_EQ(writer->ReadAt(0, buffer, 1, &got), EBADF);
  EXPECT_EQ(reader->Truncate(0), EINVAL);
  // A directory can be opened to read and flushed, though its bytes cannot be read. SyncFile uses
  // this to flush a directory through a description.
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
  // A file cannot replace a directory nor a directory a file. A directory can replace an empty one
  // but not a full one, and cannot move to a place below itself. Renaming a name to itself
  // succeeds and keeps the file.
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
  // Numbers the tree of each row, since a rename changes the tree it works on. The reads after the
  // loop name case0, case1 and case9, so a row put in before those shifts the numbers they depend
  // on.
  int row = 0;
  for (const auto& c : cases) {
    const std::string base = "case" + std::to_string(row++);
    this->Populate(base);
    const std::string from = base + "/" + c.from;
    const std::string to = base + "/" + c.to;
    // Looked up without following, before the rename, so that "l" must arrive as "g" still a link
    // and not as the file it leads to.
    const Kind kind = this->KindOf(from, false);
    EXPECT_EQ(this->fs().Rename(this->P(from), this->P(to)), c.expected) << c.from << " " << c.to;
    // After a refusal, or a rename to the same name, the source is still there and the two checks
    // below would not hold.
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
  // A directory cannot get a second name by a hard link.
  EXPECT_EQ(this->fs().Link(this->P("d"), this->P("e")), EPERM);
  EXPECT_EQ(this->fs().Link(this->P("missing"), this->P("e")), ENOENT);
  NameFacts f;
  NameFacts g;
  ASSERT_EQ(this->fs().Facts(this->P("f"), true, &f), 0);
  ASSERT_EQ(this->fs().Facts(this->P("g"), true, &g), 0);
  EXPECT_EQ(f.id(), g.id());
  EXPECT_EQ(g.links, 2u);
  // Takes away one of two names: the file lives on under "g" with a count of 1, and "l", which
  // leads to the name "f", is left dangling.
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
  // chain0 leads to "g", so opening chainN follows N + 1 links: chain39 follows 40 and reads
  // "hello", while chain40 needs 41 and is refused.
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
  // The root is resolved first because the temporary directory may itself lie behind a link on the
  // host. The result has no slash at its end, so the expected paths can be joined to it.
  ASSERT_EQ(this->fs().ResolveLinks(this->P(""), &root), 0);
  std::string resolved;
  EXPECT_EQ(this->fs().ResolveLinks(this->P("chain3"), &resolved), 0);
  EXPECT_EQ(resolved, root + "/g");
  // "ld" leads to "d", whose parent is the root, so ".." comes back there before "full" is looked
  // up; the "." drops out.
  EXPECT_EQ(this->fs().ResolveLinks(this->P("ld/../full/./x"), &resolved), 0);
  EXPECT_EQ(resolved, root + "/full/x");
  EXPECT_EQ(this->fs().ResolveLinks(this->P("missing"), &resolved), ENOENT);
}

TYPED_TEST(FileSystemContract, RemovesAndDirectories) {
  this->Populate();
  // The rows share one tree and run in order: "d/." must be refused while "d" still exists, and
  // the checks after the loop count on "l" and "d" being gone and "made" being there. Making a
  // directory at "dl" gives EEXIST, because the dangling link itself occupies the name.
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
  // One name in the parent and the directory's own ".".
  EXPECT_EQ(made.links, 2u);
  ASSERT_EQ(this->fs().MakeDirectory(this->P("made/sub"), 0700), 0);
  ASSERT_EQ(this->fs().Facts(this->P("made"), true, &made), 0);
  EXPECT_EQ(made.links, 3u) << "a subdirectory's \"..\" is a name of its parent";

  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(this->fs().List(this->P(""), &entries), 0);
  std::set<std::string> names;
  for (const DirectoryEntry& entry : entries) {
    names.insert(entry.name);
    // "ld" dangles by now, as "d" was removed, yet it is still listed, and as a link: List tells
    // the kind of the name and not of its target.
    if (entry.name == "ld") {
      EXPECT_EQ(entry.kind, Kind::kSymbolicLink);
      EXPECT_TRUE(entry.kind_known);
    }
  }
  // "." and ".." are not listed, and the comparison with the whole set also shows that the refused
  // calls left nothing behind.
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
  // 'A', 'B' and 'C' are slots 0 to 2 of the files opened for the case, 'R' is slot 3.
  char who;
  Op op;
  std::uint64_t offset;
  // 0 means through the end of the file and on without limit.
  std::uint64_t length;
  int expected;       // the errno
  bool held = false;  // what kTest tells
};

TYPED_TEST(FileSystemContract, LocksOfDescriptionsExcludeEachOther) {
  using S = LockStep;
  const struct {
    const char* name;
    // A range ends before offset + length: a lock of 10 bytes at 0 keeps others out of byte 9 but
    // not of byte 10. Where A shares 0 to 9 and then locks 2 bytes at 4 exclusively, three ranges
    // result: shared 0 to 3, exclusive 4 to 5, shared 6 to 9. B can therefore share the outer two
    // but neither byte 4 nor byte 5.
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
    // Opened anew for each case. Those of the case before were destroyed at the end of its pass
    // and their locks went with them, so no case sees the locks of another.
    std::unique_ptr<OpenFile> files[4] = {
        this->Open("locked", kReadWrite), this->Open("locked", kReadWrite),
        this->Open("locked", kReadWrite), this->Open("locked", kRead)};
    int index = 0;
    for (const LockStep& step : c.steps) {
      OpenFile& file = *files[step.who == 'R' ? 3 : step.who - 'A'];
      const std::string at = std::string(c.name) + ", step " + std::to_string(index++);
      // Starts as the opposite of the answer expected, so a TestLock that left it unset would
      // fail.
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
          // Destroying the description is what releases its locks. The step is for 'A', 'B' or
          // 'C', and no later step of the case may use the one closed.
          files[step.who - 'A'].reset();
          break;
      }
    }
  }
}

std::unique_ptr<OpenFile> OpenOn(FileSystem& fs, const std::string& path,
                                 const OpenRequest& request) {
  std::unique_ptr<OpenFile> file;
  EXPECT_EQ(fs.Open(path, request, &file), 0) << path;
  return file;
}
// Returns the errno instead of reporting it, so the caller states what it expects. The file is
// closed without a flush, so to a power cut the bytes written are not yet durable.
int WriteTo(FileSystem& fs, const std::string& path, std::uint64_t offset,
            const std::string& text) {
  std::unique_ptr<OpenFile> file;
  if (int rc = fs.Open(path, kCreate, &file); rc != 0) return rc;
  std::size_t written = 0;
  return file->WriteAt(offset, text.data(), text.size(), &written);
}
// Opens to read, which is enough to flush a file and works for a directory too. The bytes were
// written through another description, so the flush has to cover the file and not just what this
// description did.
int SyncFile(FileSystem& fs, const std::string& path) {
  std::unique_ptr<OpenFile> file;
  if (int rc = fs.Open(path, kRead, &file); rc != 0) return rc;
  return file->Sync();
}

TYPED_TEST(FileSystemContract, LocksBelongToDescriptionsNotToThreads) {
  this->Write("locked", "0123456789");
  std::unique_ptr<OpenFile> held = this->Open("locked", kReadWrite);
  std::unique_ptr<OpenFile> other = this->Open("locked", kReadWrite);
  int rc = -1;
  // The thread has ended by the next line, so the order of events is fixed and the lock is seen to
  // outlive the thread that took it. Locks owned by the process would not keep the second
  // description out.
  std::thread([&] { rc = held->Lock(0, 10, true); }).join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(other->Lock(5, 1, false), EAGAIN) << "another thread's description keeps it out";
  EXPECT_EQ(held->Lock(5, 1, false), 0) << "its own description does not";
  // The last owner is destroyed on another thread than the one that locked, and the whole range is
  // free afterwards.
  std::thread([&] { held.reset(); }).join();
  EXPECT_EQ(other->Lock(0, 10, true), 0);
}

// The memory file system alone.
class MemoryFileSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<OpenFile> Open(const std::string& path, const OpenRequest& request) {
    return OpenOn(fs_, path, request);
  }
  std::string Text(const std::string& path) {
    std::string text;
    return fs_.ReadFile(path, &text) == 0 ? text : "<missing>";
  }

  MemoryFileSystem fs_;
};

// Builds the expected tree in the form ListTree gives: paths without a leading slash, the root not
// listed, and directories named apart from files. Symbolic links stay empty.
MemoryFileSystem::Tree TreeOf(std::map<std::string, std::string> files,
                              std::set<std::string> directories) {
  MemoryFileSystem::Tree tree;
  for (const auto& [path, text] : files) tree.files[path].assign(text.begin(), text.end());
  tree.directories = std::move(directories);
  return tree;
}

// Two things become durable apart: the bytes of a file when the file is flushed, and the names in
// a directory when that directory is flushed. PowerCut takes each back to its last durable state,
// so a new name can survive with an empty file, or flushed bytes be lost with their name.
TEST_F(MemoryFileSystemTest, APowerCutLosesWhatWasNotFlushed) {
  // Each case starts from a durable tree: "/a" ("old"), "/dir/b" ("bee"), and the directory
  // "/other".
  const struct {
    const char* name;
    void (*change)(MemoryFileSystem&);
    MemoryFileSystem::Tree expected;
  } cases[] = {
      {"an unflushed write is lost",
       [](MemoryFileSystem& fs) { EXPECT_EQ(WriteTo(fs, "/a", 0, "new"), 0); },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}}, {"dir", "other"})},
      {"a flushed write is kept, what came after the flush is not",
       [](MemoryFileSystem& fs) {
         auto file = OpenOn(fs, "/a", kReadWrite);
         std::size_t written = 0;
         // "+1" at 3 makes "old+1", which the flush keeps. The "+2" at 5 and the cut to one byte
         // come later, so the power cut undoes both.
         EXPECT_EQ(file->WriteAt(3, "+1", 2, &written), 0);
         EXPECT_EQ(file->Sync(), 0);
         EXPECT_EQ(file->WriteAt(5, "+2", 2, &written), 0);
         EXPECT_EQ(file->Truncate(1), 0);
       },
       TreeOf({{"a", "old+1"}, {"dir/b", "bee"}}, {"dir", "other"})},
      {"an unflushed cut is lost",
       [](MemoryFileSystem& fs) { EXPECT_EQ(OpenOn(fs, "/a", kReadWrite)->Truncate(0), 0); },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}}, {"dir", "other"})},
      {"a file flushed in a directory not flushed loses its name",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(WriteTo(fs, "/dir/c", 0, "sea"), 0);
         EXPECT_EQ(SyncFile(fs, "/dir/c"), 0);
       },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}}, {"dir", "other"})},
      {"a name flushed keeps its file, empty until the file is flushed",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(WriteTo(fs, "/dir/c", 0, "sea"), 0);
         EXPECT_EQ(fs.SyncDirectory("/dir"), 0);
       },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}, {"dir/c", ""}}, {"dir", "other"})},
      {"a removal and a link are undone without a flush of the directory",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(fs.Link("/dir/b", "/dir/b2"), 0);
         EXPECT_EQ(fs.Remove("/a"), 0);
       },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}}, {"dir", "other"})},
      {"a removal and a link are kept once their directory was flushed",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(fs.Link("/dir/b", "/dir/b2"), 0);
         EXPECT_EQ(fs.Remove("/a"), 0);
         // Two flushes are needed because two directories changed: "/dir" got the name "b2" and
         // the root lost "a".
         EXPECT_EQ(fs.SyncDirectory("/dir"), 0);
         EXPECT_EQ(fs.SyncDirectory("/"), 0);
       },
       TreeOf({{"dir/b", "bee"}, {"dir/b2", "bee"}}, {"dir", "other"})},
      {"a rename in one directory is whole once the directory was flushed",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(fs.Rename("/dir/b", "/dir/renamed"), 0);
         EXPECT_EQ(fs.SyncDirectory("/dir"), 0);
       },
       TreeOf({{"a", "old"}, {"dir/renamed", "bee"}}, {"dir", "other"})},
      {"a rename over a name is undone without a flush",
       [](MemoryFileSystem& fs) { EXPECT_EQ(fs.Rename("/dir/b", "/a"), 0); },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}}, {"dir", "other"})},
      {"a rename between directories is two changes, each of its own directory",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(fs.Rename("/dir/b", "/other/b"), 0);
         // Only the directory that gained the name is flushed, so the removal from "/dir" is
         // undone and the file comes back with both names.
         EXPECT_EQ(fs.SyncDirectory("/other"), 0);
       },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}, {"other/b", "bee"}}, {"dir", "other"})},
      {"a directory made is lost without a flush of its parent, and its names with it",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(fs.MakeDirectory("/new", 0777), 0);
         EXPECT_EQ(WriteTo(fs, "/new/f", 0, "f"), 0);
         EXPECT_EQ(SyncFile(fs, "/new/f"), 0);
         // This flush keeps the names inside "/new", but the name "new" belongs to the root, which
         // is not flushed, so the whole directory goes.
         EXPECT_EQ(fs.SyncDirectory("/new"), 0);
       },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}}, {"dir", "other"})},
      {"a directory made and flushed in its flushed parent keeps its flushed names",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(fs.MakeDirectory("/new", 0777), 0);
         EXPECT_EQ(WriteTo(fs, "/new/kept", 0, "k"), 0);
         EXPECT_EQ(SyncFile(fs, "/new/kept"), 0);
         EXPECT_EQ(fs.SyncDirectory("/"), 0);
         EXPECT_EQ(SyncFile(fs, "/new"), 0);  // a flush of a description of the directory
         // Made after the last flush of "/new", so this name is lost while "kept" stays.
         EXPECT_EQ(WriteTo(fs, "/new/lost", 0, "l"), 0);
       },
       TreeOf({{"a", "old"}, {"dir/b", "bee"}, {"new/kept", "k"}}, {"dir", "new", "other"})},
      {"marking everything durable keeps everything",
       [](MemoryFileSystem& fs) {
         EXPECT_EQ(fs.Rename("/dir/b", "/other/b"), 0);
         EXPECT_EQ(WriteTo(fs, "/a", 0, "new"), 0);
         fs.MarkAllDurable();
       },
       TreeOf({{"a", "new"}, {"other/b", "bee"}}, {"dir", "other"})},
  };
  MemoryFileSystem start;
  ASSERT_EQ(start.WriteFile("/a", "old"), 0);
  ASSERT_EQ(start.MakeDirectories("/dir"), 0);
  ASSERT_EQ(start.MakeDirectories("/other"), 0);
  ASSERT_EQ(start.WriteFile("/dir/b", "bee"), 0);
  // Without this the starting tree itself would not be durable, and a cut would take away what the
  // rows expect to find again.
  start.MarkAllDurable();
  for (const auto& c : cases) {
    MemoryFileSystem fs(start);
    c.change(fs);
    // Taken after the change and before the cut, so a copy has to carry both the present state and
    // the durable one to come out the same.
    MemoryFileSystem copy(fs);
    fs.PowerCut();
    EXPECT_EQ(fs.ListTree(), c.expected) << c.name;
    copy.PowerCut();
    EXPECT_EQ(copy.ListTree(), c.expected) << c.name << ", on a copy";
  }
  EXPECT_EQ(start.ListTree(), TreeOf({{"a", "old"}, {"dir/b", "bee"}}, {"dir", "other"}))
      << "the copies share nothing with the tree copied";
}

TEST_F(MemoryFileSystemTest, APowerCutDropsLocksAndCountsNamesAgain) {
  ASSERT_EQ(fs_.WriteFile("/a", "x"), 0);
  fs_.MarkAllDurable();
  auto holder = Open("/a", kReadWrite);
  // Offset 0 and length 0 cover the whole file. holder is still alive when the lock is asked for
  // again at the end, so it is the power cut that must have freed it.
  ASSERT_EQ(holder->Lock(0, 0, true), 0);
  // The new name is not flushed, so the cut takes it away and the count must go from 2 back to 1,
  // while the file keeps its identity.
  ASSERT_EQ(fs_.Link("/a", "/b"), 0);
  NameFacts facts;
  ASSERT_EQ(fs_.Facts("/a", true, &facts), 0);
  EXPECT_EQ(facts.links, 2u);
  const std::uint64_t id = facts.id();
  fs_.PowerCut();
  ASSERT_EQ(fs_.Facts("/a", true, &facts), 0);
  EXPECT_EQ(facts.links, 1u);
  EXPECT_EQ(facts.id(), id);
  EXPECT_EQ(Open("/a", kReadWrite)->Lock(0, 0, true), 0);
}

TEST_F(MemoryFileSystemTest, AFullDiskWritesWhatFits) {
  fs_.SetSpaceLimit(10);
  ASSERT_EQ(fs_.WriteFile("/a", "12345678"), 0);
  auto file = Open("/b", kCreate);
  std::size_t written = 99;
  // 8 of the 10 bytes are taken, so 2 of the 5 fit. A short write gives both the error and the
  // count of bytes that went in.
  EXPECT_EQ(file->WriteAt(0, "abcde", 5, &written), ENOSPC);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(Text("/b"), "ab");
  EXPECT_EQ(file->WriteAt(0, "AB", 2, &written), 0) << "an overwrite takes no space";
  // The file ends at 2 and no space is left, not even for the gap before 5, so nothing is written.
  // Growing the file with Truncate is refused for the same reason.
  EXPECT_EQ(file->WriteAt(5, "z", 1, &written), ENOSPC);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(file->Truncate(3), ENOSPC);
  EXPECT_EQ(fs_.UsedSpace(), 10u);
  ASSERT_EQ(fs_.Remove("/a"), 0);
  // Removing "/a" gives back 8 bytes; writing 3 at 2 makes the file 5 long.
  EXPECT_EQ(file->WriteAt(2, "cde", 3, &written), 0) << "a removed file frees its space";
  EXPECT_EQ(Text("/b"), "ABcde");
  // A file without a name takes its space while it is open.
  ASSERT_EQ(fs_.Remove("/b"), 0);
  EXPECT_EQ(fs_.UsedSpace(), 5u);
  file.reset();
  EXPECT_EQ(fs_.UsedSpace(), 0u);
}

TEST_F(MemoryFileSystemTest, AUserMeetsThePermissions) {
  ASSERT_EQ(fs_.MakeDirectories("/ro"), 0);
  ASSERT_EQ(fs_.WriteFile("/ro/file", "x"), 0);
  ASSERT_EQ(fs_.WriteFile("/ro/readonly", "x"), 0);
  // Each call that would move, link or remove a file has a file of its own, because the table is
  // run again as root, when the calls do take effect.
  for (const char* name : {"/ro/renamed", "/ro/moved", "/ro/linked", "/ro/removed"}) {
    ASSERT_EQ(fs_.WriteFile(name, "x"), 0);
  }
  ASSERT_EQ(fs_.MakeDirectories("/closed/inner"), 0);
  ASSERT_EQ(fs_.MakeDirectories("/unlisted"), 0);
  ASSERT_EQ(fs_.ChangeMode("/ro/readonly", 0444), 0);
  // Set after the files were made, since a directory of mode 0555 takes no new names from this
  // user.
  ASSERT_EQ(fs_.ChangeMode("/ro", 0555), 0);
  // 0600 lacks search permission, so nothing below can be reached. 0300 on "/unlisted" allows
  // passing through but not listing, which is why the link row may use a path by way of it and
  // still gets its refusal from "/ro".
  ASSERT_EQ(fs_.ChangeMode("/closed", 0600), 0);
  ASSERT_EQ(fs_.ChangeMode("/unlisted", 0300), 0);
  std::unique_ptr<OpenFile> file;
  const struct {
    const char* name;
    int (*call)(MemoryFileSystem&);
  } cases[] = {
      {"open a read-only file to write",
       [](MemoryFileSystem& fs) {
         std::unique_ptr<OpenFile> f;
         return fs.Open("/ro/readonly", {.access = Access::kWrite}, &f);
       }},
      {"may write a read-only file",
       [](MemoryFileSystem& fs) { return fs.MayWrite("/ro/readonly"); }},
      {"may write in a read-only directory",
       [](MemoryFileSystem& fs) { return fs.MayWrite("/ro"); }},
      {"create in a read-only directory",
       [](MemoryFileSystem& fs) {
         std::unique_ptr<OpenFile> f;
         return fs.Open("/ro/new", kCreate, &f);
       }},
      {"remove from a read-only directory",
       [](MemoryFileSystem& fs) { return fs.Remove("/ro/removed"); }},
      {"rename in a read-only directory",
       [](MemoryFileSystem& fs) { return fs.Rename("/ro/renamed", "/ro/other"); }},
      {"rename out of a read-only directory",
       [](MemoryFileSystem& fs) { return fs.Rename("/ro/moved", "/moved"); }},
      {"link into a read-only directory",
       [](MemoryFileSystem& fs) { return fs.Link("/unlisted/../ro/linked", "/ro/l"); }},
      {"make a directory in a read-only directory",
       [](MemoryFileSystem& fs) { return fs.MakeDirectory("/ro/d", 0777); }},
      {"look through a directory without search permission",
       [](MemoryFileSystem& fs) {
         NameFacts f;
         return fs.Facts("/closed/inner", true, &f);
       }},
      {"list a directory without read permission",
       [](MemoryFileSystem& fs) {
         std::vector<DirectoryEntry> e;
         return fs.List("/unlisted", &e);
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(fs_), EACCES) << c.name;
  // Opened to read, yet it can change the mode: that depends on who owns the file and not on the
  // access of the description. It stays open across the change of user to be asked again.
  auto readable = Open("/ro/readonly", kRead);
  EXPECT_EQ(readable->SetMode(0644), 0) << "the owner may change the mode";
  fs_.SetUser(2000, 2000);
  // EPERM is for what belongs to the owner, EACCES for what the permission bits refuse.
  EXPECT_EQ(readable->SetMode(0666), EPERM) << "another user may not";
  EXPECT_EQ(readable->SetOwner(2000, 2000), EPERM);
  EXPECT_EQ(fs_.Open("/ro/readonly", kReadWrite, &file), EACCES);
  EXPECT_EQ(fs_.Open("/ro/readonly", kRead, &file), 0) << "others may read 0644";
  fs_.SetRoot(true);
  // The calls that failed above must now succeed, so those refusals came from the permissions and
  // not from a wrong path.
  for (const auto& c : cases) EXPECT_EQ(c.call(fs_), 0) << c.name << ", as root";
  EXPECT_EQ(readable->SetOwner(0, 0), 0);
}

TEST_F(MemoryFileSystemTest, NamesResolveAgainstTheWorkingDirectory) {
  ASSERT_EQ(fs_.MakeDirectories("/home/bbs/data"), 0);
  ASSERT_EQ(fs_.MakeSymbolicLink("/home/bbs", "/bbs"), 0);
  // The working directory is reached through the link "/bbs". From there ".." gives "/home/bbs",
  // the real parent, and not "/bbs".
  EXPECT_EQ(fs_.SetWorkingDirectory("/bbs/data"), 0);
  ASSERT_EQ(fs_.WriteFile("here", "h"), 0);
  EXPECT_EQ(Text("/home/bbs/data/here"), "h");
  EXPECT_EQ(Text("../data/./here"), "h");
  std::string resolved;
  EXPECT_EQ(fs_.ResolveLinks("..", &resolved), 0);
  EXPECT_EQ(resolved, "/home/bbs");
  // A refused change leaves the working directory as it was: "fifo", made below by a relative
  // name, is found in "/home/bbs/data".
  EXPECT_EQ(fs_.SetWorkingDirectory("here"), ENOTDIR);
  EXPECT_EQ(fs_.SetWorkingDirectory("/missing"), ENOENT);

  // Special files are made by tests only, and cannot be opened.
  ASSERT_EQ(fs_.MakeSpecialFile("fifo", Kind::kFifo), 0);
  NameFacts facts;
  ASSERT_EQ(fs_.Facts("/home/bbs/data/fifo", true, &facts), 0);
  EXPECT_EQ(facts.kind, Kind::kFifo);
  std::unique_ptr<OpenFile> file;
  EXPECT_EQ(fs_.Open("fifo", kRead, &file), ENXIO);

  // Modification times come from the clock the test sets, and only grow.
  fs_.SetNextStamp(5'000);
  ASSERT_EQ(fs_.WriteFile("here", "again"), 0);
  ASSERT_EQ(fs_.Facts("here", true, &facts), 0);
  EXPECT_GE(facts.modified_nanoseconds, 5'000);
  const std::int64_t written = facts.modified_nanoseconds;
  ASSERT_EQ(fs_.TouchModified("here"), 0);
  ASSERT_EQ(fs_.Facts("here", true, &facts), 0);
  EXPECT_GT(facts.modified_nanoseconds, written);

  fs_.SetCreationMask(077);
  EXPECT_EQ(fs_.CreationMask(), 077u);
  // 0777 narrowed by 077 leaves 0700.
  ASSERT_EQ(fs_.MakeDirectory("private", 0777), 0);
  ASSERT_EQ(fs_.Facts("private", true, &facts), 0);
  EXPECT_EQ(facts.mode, 0700u);
}

TEST_F(MemoryFileSystemTest, TreesCopyInFromTheHostAndOutAgain) {
  testing::TempDir host;
  testing::WriteBytes(host.File("A.DAT"), {1, 2, 3});
  ASSERT_EQ(::mkdir(host.File("SUB").c_str(), 0750), 0);
  testing::WriteBytes(host.File("SUB/B.TXT"), {'b'});
  ASSERT_EQ(::symlink("A.DAT", host.File("LINK").c_str()), 0);
  // Copies what is in the host's directory, not the directory by its own name: "A.DAT" becomes
  // "/bbs/A.DAT". ListTree("/bbs") then gives paths relative to "/bbs".
  ASSERT_EQ(fs_.CopyInFrom(host.path(), "/bbs"), 0);
  MemoryFileSystem::Tree expected;
  expected.files = {{"A.DAT", {1, 2, 3}}, {"SUB/B.TXT", {'b'}}};
  expected.directories = {"SUB"};
  expected.symbolic_links = {{"LINK", "A.DAT"}};
  EXPECT_EQ(fs_.ListTree("/bbs"), expected);
  NameFacts facts;
  ASSERT_EQ(fs_.Facts("/bbs/SUB", true, &facts), 0);
  EXPECT_EQ(facts.mode, 0750u);

  // A file the host never had, so the copy out is seen to come from the tree in memory.
  ASSERT_EQ(fs_.WriteFile("/bbs/SUB/C.TXT", "c"), 0);
  testing::TempDir out;
  ASSERT_EQ(fs_.CopyOutTo("/bbs", out.File("tree")), 0);
  EXPECT_EQ(testing::ReadBytes(out.File("tree/A.DAT")), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(testing::ReadText(out.File("tree/SUB/C.TXT")), "c");
  // The link goes out as a link with a relative target; reading it leads to the copied "A.DAT"
  // beside it. The length is given so that the three bytes are taken as they are.
  EXPECT_EQ(testing::ReadText(out.File("tree/LINK")), std::string("\1\2\3", 3));
  // The round trip compares whole trees, so a file, directory or link lost or changed on the way
  // in either direction would show.
  MemoryFileSystem again;
  ASSERT_EQ(again.CopyInFrom(out.File("tree"), "/"), 0);
  EXPECT_EQ(again.ListTree(), fs_.ListTree("/bbs"));
}

// The wrapper over a memory file system.
class FaultFileSystemTest : public MemoryFileSystemTest {
 protected:
  // Changes are made through faults_, but Text() from the base class reads fs_ underneath, so
  // tests see what really reached it.
  FaultFileSystemTest() {
    EXPECT_EQ(fs_.WriteFile("/a", "abc"), 0);
    EXPECT_EQ(fs_.MakeDirectories("/dir"), 0);
  }
  FaultFileSystem faults_{fs_};
};

TEST_F(FaultFileSystemTest, AStepRefusedChangesNothing) {
  // A step is named by what it changes: an open that makes a file asks as kCreate, and one that
  // empties a file as kTruncate. Rename, link and symbolic link are asked with the new name.
  const struct {
    FileStep step;
    const char* path;  // what the hook is asked with
    int (*call)(FileSystem&);
  } cases[] = {
      {FileStep::kCreate, "/new",
       [](FileSystem& fs) {
         std::unique_ptr<OpenFile> f;
         return fs.Open("/new", kCreate, &f);
       }},
      {FileStep::kTruncate, "/a",
       [](FileSystem& fs) {
         std::unique_ptr<OpenFile> f;
         return fs.Open("/a", {.access = Access::kWrite, .truncate = true}, &f);
       }},
      {FileStep::kWrite, "/a",
       [](FileSystem& fs) {
         std::unique_ptr<OpenFile> f;
         std::size_t written = 0;
         const int rc = fs.Open("/a", kReadWrite, &f);
         return rc != 0 ? rc : f->WriteAt(0, "X", 1, &written);
       }},
      {FileStep::kTruncate, "/a",
       [](FileSystem& fs) {
         std::unique_ptr<OpenFile> f;
         const int rc = fs.Open("/a", kReadWrite, &f);
         return rc != 0 ? rc : f->Truncate(1);
       }},
      {FileStep::kSync, "/a",
       [](FileSystem& fs) {
         std::unique_ptr<OpenFile> f;
         const int rc = fs.Open("/a", kRead, &f);
         return rc != 0 ? rc : f->Sync();
       }},
      {FileStep::kDelete, "/a", [](FileSystem& fs) { return fs.Remove("/a"); }},
      {FileStep::kDelete, "/dir", [](FileSystem& fs) { return fs.RemoveDirectory("/dir"); }},
      {FileStep::kRename, "/b", [](FileSystem& fs) { return fs.Rename("/a", "/b"); }},
      {FileStep::kLink, "/b", [](FileSystem& fs) { return fs.Link("/a", "/b"); }},
      {FileStep::kCreate, "/l", [](FileSystem& fs) { return fs.MakeSymbolicLink("a", "/l"); }},
      {FileStep::kMakeDirectory, "/d", [](FileSystem& fs) { return fs.MakeDirectory("/d", 0777); }},
      {FileStep::kSyncDirectory, "/dir", [](FileSystem& fs) { return fs.SyncDirectory("/dir"); }},
  };
  for (const auto& c : cases) {
    const std::string row = std::to_string(static_cast<int>(c.step)) + " " + c.path;
    MemoryFileSystem fs;
    ASSERT_EQ(fs.WriteFile("/a", "abc"), 0);
    ASSERT_EQ(fs.MakeDirectories("/dir"), 0);
    // Makes the present state and the durable one equal, so one tree serves for comparison both
    // before and after the cut.
    fs.MarkAllDurable();
    FaultFileSystem faults(fs);
    std::vector<std::string> asked;
    // The hook returns 0 to let a step happen or an errno to refuse it, and the caller gets that
    // errno. Steps other than the one of the row are let through.
    faults.SetStepHook([&](FileStep step, const std::string& path) {
      asked.push_back(path);
      return step == c.step ? EIO : 0;
    });
    const MemoryFileSystem::Tree before = fs.ListTree();
    EXPECT_EQ(c.call(faults), EIO) << row;
    ASSERT_FALSE(asked.empty()) << row;
    // The refused step is the last one asked, so the call stopped there.
    EXPECT_EQ(asked.back(), c.path) << row;
    EXPECT_EQ(fs.ListTree(), before) << row;
    // The cut is made on a copy, because fs is still needed for the second run of the call.
    MemoryFileSystem cut(fs);
    cut.PowerCut();
    EXPECT_EQ(cut.ListTree(), before) << row << ": nothing flushed";
    // An empty hook takes the fault away. That the same call then succeeds shows that the hook
    // alone caused the failure and that the refusal left the tree usable.
    faults.SetStepHook({});
    EXPECT_EQ(c.call(faults), 0) << row << ", let happen";
  }
}

TEST_F(FaultFileSystemTest, AWriteFaultMakesAShortWrite) {
  std::vector<std::string> asked;
  // The fault is asked with the path, offset and size of the whole write, and sets how many bytes
  // go in before the error. Here 2 of 4 do: "WX" at 1 turns "abc" into "aWX".
  faults_.SetWriteFault([&](const std::string& path, std::uint64_t offset, std::size_t size,
                            std::size_t* bytes_before_failure) {
    asked.push_back(path + " @" + std::to_string(offset) + " +" + std::to_string(size));
    *bytes_before_failure = 2;
    return ENOSPC;
  });
  std::vector<std::string> told;
  faults_.SetObserver([&](const FileEvent& event) {
    told.push_back(std::string(event.bytes.begin(), event.bytes.end()));
  });
  std::unique_ptr<OpenFile> file;
  ASSERT_EQ(faults_.Open("/a", kReadWrite, &file), 0);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(1, "WXYZ", 4, &written), ENOSPC);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(Text("/a"), "aWX");
  // Asked once: the wrapper does not try the rest of the write again.
  EXPECT_EQ(asked, std::vector<std::string>{"/a @1 +4"});
  EXPECT_EQ(told, std::vector<std::string>{"WX"}) << "the bytes written are told";
}

TEST_F(FaultFileSystemTest, TheObserverIsToldEachChangeInOrder) {
  std::vector<std::string> told;
  std::set<std::uint64_t> ids;
  faults_.SetObserver([&](const FileEvent& event) {
    // One line for each event: the number of its kind and the path, then " -> " and the new path
    // if there is one, and for writes and cuts the offset and the bytes.
    std::string line = std::to_string(static_cast<int>(event.kind)) + " " + event.path;
    if (!event.new_path.empty()) line += " -> " + event.new_path;
    if (event.kind == FileEvent::Kind::kWrite || event.kind == FileEvent::Kind::kTruncate) {
      line += " @" + std::to_string(event.offset) + " " +
              std::string(event.bytes.begin(), event.bytes.end());
    }
    told.push_back(line);
    if (event.path == "/new" || event.path == "/a") ids.insert(event.file_id);
  });
  std::unique_ptr<OpenFile> file;
  // Opened to append, so the observer must be told where the bytes landed: both writes ask for 0,
  // but the second is told at 3.
  ASSERT_EQ(faults_.Open("/new", {.access = Access::kWrite, .create = true, .append = true}, &file),
            0);
  std::size_t written = 0;
  ASSERT_EQ(file->WriteAt(0, "one", 3, &written), 0);
  ASSERT_EQ(file->WriteAt(0, "two", 3, &written), 0);
  ASSERT_EQ(file->Truncate(4), 0);
  ASSERT_EQ(file->Sync(), 0);
  ASSERT_EQ(faults_.MakeDirectory("/made", 0777), 0);
  ASSERT_EQ(faults_.Rename("/new", "/made/new"), 0);
  ASSERT_EQ(faults_.Link("/made/new", "/made/again"), 0);
  ASSERT_EQ(faults_.Remove("/a"), 0);
  ASSERT_EQ(faults_.SyncDirectory("/made"), 0);
  // The file exists, so this open is told as a cut to 0 and not as a creation.
  ASSERT_EQ(faults_.Open("/made/again", {.access = Access::kWrite, .truncate = true}, &file), 0);
  using K = FileEvent::Kind;
  auto kind = [](K k) { return std::to_string(static_cast<int>(k)) + " "; };
  EXPECT_EQ(told, (std::vector<std::string>{
                      kind(K::kCreate) + "/new",
                      kind(K::kWrite) + "/new @0 one",
                      kind(K::kWrite) + "/new @3 two",
                      kind(K::kTruncate) + "/new @4 ",
                      kind(K::kSync) + "/new",
                      kind(K::kMakeDirectory) + "/made",
                      kind(K::kRename) + "/new -> /made/new",
                      kind(K::kLink) + "/made/new -> /made/again",
                      kind(K::kDelete) + "/a",
                      kind(K::kSyncDirectory) + "/made",
                      kind(K::kTruncate) + "/made/again @0 ",
                  }));
  // The set gathers events told under "/new" and "/a": the creation, writes, cut, flush and rename
  // of one file, and the removal of the other.
  EXPECT_EQ(ids.size(), 2u) << "one identity for every event of a file";
  EXPECT_EQ(ids.count(0), 0u);
}

}  // namespace
}  // namespace kvot
