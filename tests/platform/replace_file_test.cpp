/*
 * Checks that ReplaceFile changes a file as a whole or not at all. One test records the file
 * operations of a replacement and examines the states a power cut could leave, another makes
 * single steps fail through the step hook, and the last covers names that are already in use. The
 * new text goes to a hidden temporary file in the same directory first, which is then renamed over
 * the page.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
const std::string kNew = std::string(3000, 'n') + "\n";  // more than a sector

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Must match the name that ReplaceFile tries first, process number included; the tests depend on
// it to find or plant that file.
std::string TemporaryName() { return ".polls.html." + std::to_string(::getpid()) + ".tmp"; }

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  ListFiles(directory, &names);
  // ListFiles leaves hidden names out; the temporary file is one.
  if (testing::PathExists(directory + "/" + TemporaryName())) names.push_back(TemporaryName());
  return names;
}

TEST(ReplaceFileTest, APowerCutLeavesTheOldPageOrTheNewOneWhole) {
  TempDir dir;
  testing::WriteBytes(dir.File("polls.html"), Bytes(kOld));
  testing::FileRecorder recorder(dir.path());
  ASSERT_EQ(ReplaceFile(dir.File("polls.html"), kNew), dos::kOk);
  // Stopped before the states are examined, so that the recording holds the replacement and
  // nothing else.
  recorder.Stop();

  std::set<std::string> seen;
  const std::size_t states =
      testing::PowerCutStates(recorder.recording(), {}, [&](const testing::PowerCutState& state) {
        const auto page = state.files.find("polls.html");
        EXPECT_NE(page, state.files.end()) << state.description;
        if (page == state.files.end()) return true;
        const std::string text(page->second.begin(), page->second.end());
        // A mixture, a part of the new page or an empty file would fail here; the length in the
        // message helps to tell which.
        EXPECT_TRUE(text == kOld || text == kNew) << state.description << ": " << text.size();
        seen.insert(text);
        for (const auto& [name, bytes] : state.files) {
          EXPECT_TRUE(name == "polls.html" || name == TemporaryName()) << name;
        }
        return true;
      });
  EXPECT_GT(states, 2u);
  // Both pages must turn up: a run that saw only one of them would not have covered the moment of
  // the change.
  EXPECT_EQ(seen, (std::set<std::string>{kOld, kNew}));
  const testing::PowerCutState final_state = testing::FinalState(recorder.recording());
  // After a replacement that ran to its end the temporary name is gone as well.
  EXPECT_EQ(final_state.files.size(), 1u);
  EXPECT_EQ(ReadText(dir.File("polls.html")), kNew);
}

TEST(ReplaceFileTest, AFailedStepLeavesTheOldPageAndNoTemporaryFile) {
  // Each of the three steps comes before the page has changed, so the error must be passed on, the
  // old text kept and the temporary file removed.
  for (FileStep failing : {FileStep::kWrite, FileStep::kSync, FileStep::kRename}) {
    TempDir dir;
    testing::WriteBytes(dir.File("polls.html"), Bytes(kOld));
    SetFileStepHook([&](FileStep step, const std::string&) {
      return step == failing ? dos::kDiskWriteError : dos::kOk;
    });
    EXPECT_EQ(ReplaceFile(dir.File("polls.html"), kNew), dos::kDiskWriteError)
        << static_cast<int>(failing);
    SetFileStepHook(nullptr);
    EXPECT_EQ(ReadText(dir.File("polls.html")), kOld);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"polls.html"});
  }
}

TEST(ReplaceFileTest, ANewFileAndANameLeftByAnEarlierProcess) {
  TempDir dir;
  // A process of the same number that was killed left its temporary file.
  testing::WriteBytes(dir.File(TemporaryName()), Bytes("left over"));
  ASSERT_EQ(ReplaceFile(dir.File("polls.html"), kNew), dos::kOk);
  EXPECT_EQ(ReadText(dir.File("polls.html")), kNew);
  // The name was taken, so ReplaceFile has to get by with another one and leave this file as it
  // found it.
  EXPECT_EQ(ReadText(dir.File(TemporaryName())), "left over");
  // Nor does a directory of the page's name get replaced.
  ASSERT_EQ(MakeDirectory(dir.File("dir.html")), dos::kOk);
  EXPECT_NE(ReplaceFile(dir.File("dir.html"), kNew), dos::kOk);
  EXPECT_TRUE(DirectoryExists(dir.File("dir.html")));
}

}  // namespace
}  // namespace kvot
