/*
 * Checks ReplaceFile, which swaps a page's contents by way of a temporary file in the same
 * directory, so that an interruption leaves the old text or the new one whole. Two tests run on a
 * file system in memory, where the steps can be recorded and cut short or made to fail one at a
 * time. The others work in a temporary directory on disk, where leftover temporaries, locks and
 * permissions come into play. They share the page name polls.html and rely on the temporary's name
 * being built from it and the process number.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "power_cut.h"
#include "test_support.h"

namespace kvot {
namespace {

using testing::ReadText;
using testing::TempDir;

const std::string kOld = "<p>old page</p>\n";
// The length is 3001 bytes, so a page written only in part equals neither kOld nor kNew.
const std::string kNew = std::string(3000, 'n') + "\n";  // more than a sector

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Must match the name ReplaceFile makes for polls.html in this same process: process 4242 gives
// ".polls.html.4242.tmp".
std::string TemporaryName() { return ".polls.html." + std::to_string(::getpid()) + ".tmp"; }

// Looks for this process's temporary alone, so another hidden name in the directory would go
// unnoticed. The temporary, if present, comes last in the result.
std::vector<std::string> Names(FileSystem& files, const std::string& directory) {
  std::vector<std::string> names;
  ListFiles(files, directory, &names);
  // ListFiles leaves hidden names out; the temporary file is one.
  if (testing::PathExists(files, directory + "/" + TemporaryName())) {
    names.push_back(TemporaryName());
  }
  return names;
}

// The web directory of the tests that run in memory.
constexpr const char* kWeb = "/web";
const std::string kPage = std::string(kWeb) + "/polls.html";

TEST(ReplaceFileTest, APowerCutLeavesTheOldPageOrTheNewOneWhole) {
  testing::MemoryEnv memory;
  testing::MakeDirectories(memory.memory, kWeb);
  testing::WriteBytes(memory.memory, kPage, Bytes(kOld));
  // The old page is in place before recording begins, so it belongs to the starting state and a
  // power cut cannot take it away.
  testing::FileRecorder recorder(kWeb, memory.files);
  ASSERT_EQ(ReplaceFile(memory.files, kPage, kNew), dos::kOk);
  recorder.Stop();

  std::set<std::string> seen;
  const std::size_t states =
      testing::PowerCutStates(recorder.recording(), {}, [&](const testing::PowerCutState& state) {
        const auto page = state.files.find("polls.html");
        EXPECT_NE(page, state.files.end()) << state.description;
        // EXPECT_NE records a failure and carries on, so this return keeps the end iterator from
        // being dereferenced below.
        if (page == state.files.end()) return true;
        const std::string text(page->second.begin(), page->second.end());
        EXPECT_TRUE(text == kOld || text == kNew) << state.description << ": " << text.size();
        seen.insert(text);
        // Whatever the moment of the cut, nothing but the page and its temporary may lie in the
        // directory.
        for (const auto& [name, bytes] : state.files) {
          EXPECT_TRUE(name == "polls.html" || name == TemporaryName()) << name;
        }
        return true;
      });
  // The checks above run only inside the callback and would pass if it were hardly called.
  // Requiring more than two states, and both texts among them, shows that the cuts fell before and
  // after the change.
  EXPECT_GT(states, 2u);
  EXPECT_EQ(seen, (std::set<std::string>{kOld, kNew}));
  const testing::PowerCutState final_state = testing::FinalState(recorder.recording());
  // With every step carried out, the page alone remains: the temporary's name is gone.
  EXPECT_EQ(final_state.files.size(), 1u);
  EXPECT_EQ(testing::ReadText(memory.memory, kPage), kNew);
}

TEST(ReplaceFileTest, AFailedStepLeavesTheOldPageAndNoTemporaryFile) {
  for (FileStep failing : {FileStep::kWrite, FileStep::kSync, FileStep::kRename}) {
    testing::MemoryEnv memory;
    testing::MakeDirectories(memory.memory, kWeb);
    testing::WriteBytes(memory.memory, kPage, Bytes(kOld));
    // A non-zero return makes the step fail with that errno, and 0 lets it through. One step fails
    // in each round.
    memory.files.SetStepHook(
        [&](FileStep step, const std::string&) { return step == failing ? ENOSPC : 0; });
    // A failed write, sync or rename is reported under the same DOS code.
    EXPECT_EQ(ReplaceFile(memory.files, kPage, kNew), dos::kDiskWriteError)
        << static_cast<int>(failing);
    memory.files.SetStepHook(nullptr);
    EXPECT_EQ(testing::ReadText(memory.memory, kPage), kOld);
    EXPECT_EQ(Names(memory.memory, kWeb), std::vector<std::string>{"polls.html"});
  }
}

TEST(ReplaceFileTest, ANewFileAndANameLeftByAnEarlierProcess) {
  TempDir dir;
  // A process of the same number that was killed left its temporary file: it is removed.
  testing::WriteBytes(dir.File(TemporaryName()), Bytes("left over"));
  ASSERT_EQ(ReplaceFile(kvot::testing::Disk(), dir.File("polls.html"), kNew), dos::kOk);
  EXPECT_EQ(ReadText(dir.File("polls.html")), kNew);
  EXPECT_FALSE(testing::PathExists(dir.File(TemporaryName())));
  // Nor does a directory of the page's name get replaced.
  ASSERT_EQ(MakeDirectory(kvot::testing::Disk(), dir.File("dir.html")), dos::kOk);
  // The exact code does not matter here, only that the call fails and the directory survives.
  EXPECT_NE(ReplaceFile(kvot::testing::Disk(), dir.File("dir.html"), kNew), dos::kOk);
  EXPECT_TRUE(DirectoryExists(kvot::testing::Disk(), dir.File("dir.html")));
}

TEST(ReplaceFileTest, LeftoversOfStoppedRunsGoAndOneBeingWrittenStays) {
  TempDir dir;
  // The part between the page's name and ".tmp" is a number, or two numbers joined by a dash as in
  // "17-3".
  const std::vector<std::string> leftovers = {".polls.html.4242.tmp", ".polls.html.17-3.tmp",
                                              ".polls.html.99999.tmp"};
  for (const std::string& name : leftovers) testing::WriteBytes(dir.File(name), Bytes("left"));
  // Another run writing its page holds its temporary locked.
  const std::string written = ".polls.html.31337.tmp";
  testing::WriteBytes(dir.File(written), Bytes("being written"));
  File writer{kvot::testing::Disk()};
  ASSERT_EQ(writer.OpenNoFollow(dir.File(written)), dos::kOk);
  // The lock is what marks this temporary as in use. It has to be held until after the first
  // ReplaceFile, so the writer stays open across it.
  ASSERT_EQ(writer.LockRegion(0, kThroughEndOfFile), dos::kOk);
  // Names that are not temporaries of this page.
  const std::vector<std::string> others = {".other.html.4242.tmp", ".polls.html.tmp",
                                           ".polls.html.12a.tmp", "polls.html.4242.tmp",
                                           ".polls.html.4242.tmp.bak"};
  // Each name misses the pattern in one way: another page, no number, a letter in the number, no
  // leading dot, or text after ".tmp".
  for (const std::string& name : others) testing::WriteBytes(dir.File(name), Bytes("other"));

  ASSERT_EQ(ReplaceFile(kvot::testing::Disk(), dir.File("polls.html"), kNew), dos::kOk);
  EXPECT_EQ(ReadText(dir.File("polls.html")), kNew);
  for (const std::string& name : leftovers) {
    EXPECT_FALSE(testing::PathExists(dir.File(name))) << name;
  }
  EXPECT_EQ(ReadText(dir.File(written)), "being written");
  for (const std::string& name : others) EXPECT_EQ(ReadText(dir.File(name)), "other") << name;
  // Closing gives up the lock but leaves the file, which the next ReplaceFile then removes.
  writer.Close();
  // Once its writer is gone, it is a leftover too.
  ASSERT_EQ(ReplaceFile(kvot::testing::Disk(), dir.File("polls.html"), kOld), dos::kOk);
  EXPECT_FALSE(testing::PathExists(dir.File(written)));
}

// An existing page keeps its mode whatever the umask, so 0644 stays 0644 under 077. A new page
// gets 0666 less the umask's bits: 022 gives 0644, 077 gives 0600 and 027 gives 0640.
TEST(ReplaceFileTest, ThePageKeepsItsPermissionsAndANewOneGetsTheUmasks) {
  const struct {
    std::optional<std::uint32_t> old_mode;  // nothing: no page yet
    mode_t umask;
    std::uint32_t mode;
  } cases[] = {
      {0644, 077, 0644},  // the web server still reads it under the service's umask
      {0640, 022, 0640},         {0604, 007, 0604},         {std::nullopt, 022, 0644},
      {std::nullopt, 077, 0600}, {std::nullopt, 027, 0640},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string page = dir.File("polls.html");
    if (c.old_mode) {
      testing::WriteBytes(page, Bytes(kOld));
      // chmod sets the mode exactly, where the mode of a newly created file would depend on the
      // umask the tests were started with.
      ASSERT_EQ(::chmod(page.c_str(), static_cast<mode_t>(*c.old_mode)), 0);
    }
    // The umask belongs to the whole process, so it is changed for this one call and put back
    // before the ASSERT, which could leave the function early.
    const mode_t before = ::umask(c.umask);
    const int rc = ReplaceFile(kvot::testing::Disk(), page, kNew).dos_error();
    ::umask(before);
    ASSERT_EQ(rc, dos::kOk);
    std::uint32_t mode = 0;
    ASSERT_EQ(FileMode(kvot::testing::Disk(), page, &mode), dos::kOk);
    EXPECT_EQ(mode, c.mode) << std::oct << c.old_mode.value_or(0) << " " << c.umask;
    EXPECT_EQ(ReadText(page), kNew);
  }
}

}  // namespace
}  // namespace kvot
