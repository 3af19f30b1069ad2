// The trees a power cut can leave, built from the changes a program made through the file layer.
#include "power_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "test_support.h"

namespace kvot::testing {
namespace {

using namespace std::string_literals;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Writes `text` at `offset` of the open file.
void WriteAt(File& file, std::uint64_t offset, const std::string& text) {
  ASSERT_EQ(file.Seek(offset), 0);
  ASSERT_EQ(file.Write(text.data(), text.size()), 0);
}

// A directory in memory, seen through the fault wrapper that a recorder watches.
struct MemoryDir {
  MemoryDir() { MakeDirectories(env.memory, kRoot); }
  std::string path() const { return kRoot; }
  std::string File(const std::string& name) const { return path() + "/" + name; }

  static constexpr const char* kRoot = "/tree";
  MemoryEnv env;
};

// Every state of the recording, as the contents of `name` ("<missing>" when it is not there).
std::set<std::string> ContentsOf(const Recording& recording, const std::string& name) {
  std::set<std::string> contents;
  // Default options take in every moment of the recording, and returning true keeps the visits
  // going to the last state. The set merges states that agree on this one file, so a test compares
  // possible contents and not the number of states.
  PowerCutStates(recording, {}, [&](const PowerCutState& state) {
    const auto found = state.files.find(name);
    contents.insert(found == state.files.end() ? "<missing>" : Text(found->second));
    return true;
  });
  return contents;
}

TEST(PowerCutTest, AnUnflushedWriteMayBeLostOrKeptAndAFlushedOneStays) {
  MemoryDir dir;
  WriteBytes(dir.env.memory, dir.File("DATA"), Bytes("old!"));
  FileRecorder recorder(dir.path(), dir.env.files);
  File file{dir.env.files};
  ASSERT_EQ(file.OpenExisting(dir.File("DATA"), kOpenReadWrite), 0);
  WriteAt(file, 0, "new!");
  ASSERT_EQ(file.Sync(), 0);
  WriteAt(file, 0, "last");
  recorder.Stop();

  // Before the flush a cut leaves "old!" or "new!"; after the third event it leaves "new!" or
  // "last". Each text is four bytes long and fits in one sector, so no mixture of two of them can
  // appear.
  EXPECT_EQ(ContentsOf(recorder.recording(), "DATA"),
            (std::set<std::string>{"old!", "new!", "last"}));
  // After the flush, the first write is never lost again.
  PowerCutStates(recorder.recording(), {.first_event = 2}, [](const PowerCutState& state) {
    // The two events done by then are the write of "new!" and its flush; opening and seeking do
    // not count as events.
    EXPECT_NE(Text(state.files.at("DATA")), "old!") << state.description;
    return true;
  });
  EXPECT_EQ(Text(FinalState(recorder.recording()).files.at("DATA")), "last");
}

TEST(PowerCutTest, ANewNameNeedsItsDirectoryFlushedToStay) {
  MemoryDir dir;
  FileRecorder recorder(dir.path(), dir.env.files);
  File file{dir.env.files};
  ASSERT_EQ(file.Create(dir.File("NEW")), 0);
  WriteAt(file, 0, "data");
  ASSERT_EQ(file.Sync(), 0);
  ASSERT_EQ(file.Close(), 0);
  // The count is also a moment to cut at: with this many events done, everything up to Close has
  // happened and the directory flush has not. One more is the moment just after that flush, so
  // SyncDirectoryOf has to add its event at exactly this place.
  const std::size_t before_directory_flush = recorder.recording().events.size();
  ASSERT_EQ(SyncDirectoryOf(dir.env.files, dir.File("NEW")), 0);
  recorder.Stop();

  // Cut right after the file's own flush: the name may still be lost.
  bool missing = false;
  PowerCutStates(recorder.recording(),
                 {.first_event = before_directory_flush, .last_event = before_directory_flush},
                 [&](const PowerCutState& state) {
                   missing = missing || state.files.count("NEW") == 0;
                   return true;
                 });
  EXPECT_TRUE(missing);
  PowerCutStates(recorder.recording(), {.first_event = before_directory_flush + 1},
                 [](const PowerCutState& state) {
                   const auto found = state.files.find("NEW");
                   EXPECT_TRUE(found != state.files.end() && Text(found->second) == "data")
                       << state.description;
                   return true;
                 });
}

TEST(PowerCutTest, ARenameOverAFileLeavesOneWholeGenerationUnderTheName) {
  MemoryDir dir;
  WriteBytes(dir.env.memory, dir.File("BACKUP"), Bytes("generation 1"));
  FileRecorder recorder(dir.path(), dir.env.files);
  File file{dir.env.files};
  ASSERT_EQ(file.Create(dir.File("BACKUP.TMP")), 0);
  WriteAt(file, 0, "generation 2");
  // The data is flushed before the rename. Without this, "BACKUP" could come to name a file whose
  // write was lost, and an empty text would join the set below. "<missing>" is not expected
  // either: until the rename is durable, the name still leads to generation 1.
  ASSERT_EQ(file.Sync(), 0);
  ASSERT_EQ(file.Close(), 0);
  ASSERT_EQ(RenameFile(dir.env.files, dir.File("BACKUP.TMP"), dir.File("BACKUP")), 0);
  ASSERT_EQ(SyncDirectoryOf(dir.env.files, dir.File("BACKUP")), 0);
  recorder.Stop();

  EXPECT_EQ(ContentsOf(recorder.recording(), "BACKUP"),
            (std::set<std::string>{"generation 1", "generation 2"}));
}

TEST(PowerCutTest, AnUnflushedTempNameCanLeaveAnEmptyOrPartFile) {
  MemoryDir dir;
  FileRecorder recorder(dir.path(), dir.env.files);
  File file{dir.env.files};
  ASSERT_EQ(file.Create(dir.File("N.MSG")), 0);
  WriteAt(file, 0, "body");
  WriteAt(file, 4, "!");
  ASSERT_EQ(SyncDirectoryOf(dir.env.files, dir.File("N.MSG")), 0);
  recorder.Stop();

  // The name is missing if its creation was lost. Once it stays, the two unflushed writes give
  // four contents: none kept, the first, both, or the second alone. That last one starts at offset
  // 4, so the four bytes before it read as zeros. The s suffix is needed because a plain literal
  // would end at its first zero.
  EXPECT_EQ(ContentsOf(recorder.recording(), "N.MSG"),
            (std::set<std::string>{"<missing>", "", "body", "body!", "\0\0\0\0!"s}));
}

TEST(PowerCutTest, AWriteTearsAtSectorBoundaries) {
  MemoryDir dir;
  WriteBytes(dir.env.memory, dir.File("BIG"), std::vector<std::uint8_t>(1024, 'o'));
  FileRecorder recorder(dir.path(), dir.env.files);
  File file{dir.env.files};
  ASSERT_EQ(file.OpenExisting(dir.File("BIG"), kOpenReadWrite), 0);
  WriteAt(file, 0, std::string(1024, 'n'));
  recorder.Stop();

  const std::set<std::string> contents = ContentsOf(recorder.recording(), "BIG");
  // The 1024 bytes span two sectors, each of them old or new: all 'o', all 'n', and the two halves
  // checked below.
  EXPECT_EQ(contents.size(), 4u);
  EXPECT_TRUE(contents.count(std::string(512, 'n') + std::string(512, 'o')));
  EXPECT_TRUE(contents.count(std::string(512, 'o') + std::string(512, 'n')));
}

TEST(PowerCutTest, OneFilesFlushDoesNotCarryAnothersWrites) {
  MemoryDir dir;
  WriteBytes(dir.env.memory, dir.File("A"), Bytes("a0"));
  WriteBytes(dir.env.memory, dir.File("B"), Bytes("b0"));
  FileRecorder recorder(dir.path(), dir.env.files);
  File a{dir.env.files};
  File b{dir.env.files};
  ASSERT_EQ(a.OpenExisting(dir.File("A"), kOpenReadWrite), 0);
  ASSERT_EQ(b.OpenExisting(dir.File("B"), kOpenReadWrite), 0);
  WriteAt(a, 0, "a1");
  WriteAt(b, 0, "b1");
  ASSERT_EQ(b.Sync(), 0);
  recorder.Stop();

  std::set<std::string> pairs;
  PowerCutStates(recorder.recording(), {}, [&](const PowerCutState& state) {
    pairs.insert(Text(state.files.at("A")) + Text(state.files.at("B")));
    return true;
  });
  // "a0b1" is the pair that matters: B was flushed after both writes, yet A's earlier write can
  // still be lost. "a1b0" comes from a cut before B's flush. Every text has two characters, so a
  // joined pair can be read only one way.
  EXPECT_EQ(pairs, (std::set<std::string>{"a0b0", "a1b0", "a0b1", "a1b1"}));
}

TEST(PowerCutTest, MaterializeMakesTheTreeHoldExactlyTheState) {
  MemoryDir dir;
  WriteBytes(dir.env.memory, dir.File("STALE"), Bytes("x"));
  MakeDirectories(dir.env.memory, dir.File("old"));
  PowerCutState state;
  state.directories = {"base", "base/inner"};
  state.files = {{"KVOT1.DAT", Bytes("users")}, {"base/inner/1.msg", Bytes("message")}};
  Materialize(state, dir.env.memory, dir.path());

  const FileSnapshot snapshot = SnapshotFiles(dir.env.memory, dir.path());
  // Two files in the snapshot, both read back below, leave no room for STALE. The count does not
  // include directories, since "base" and "base/inner" exist too, so the removal of "old" needs
  // its own check.
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(ReadText(dir.env.memory, dir.File("KVOT1.DAT")), "users");
  EXPECT_EQ(ReadText(dir.env.memory, dir.File("base/inner/1.msg")), "message");
  EXPECT_FALSE(PathExists(dir.env.memory, dir.File("old")));
}

TEST(PowerCutTest, ChangesOutsideTheRootAreToldApart) {
  MemoryDir dir;
  MakeDirectories(dir.env.memory, "/elsewhere");
  MakeDirectories(dir.env.memory, dir.File("root"));
  FileRecorder recorder(dir.File("root"), dir.env.files);
  File file{dir.env.files};
  ASSERT_EQ(file.Create("/elsewhere/STRAY"), 0);
  ASSERT_EQ(file.Create(dir.File("root/KEPT")), 0);
  recorder.Stop();

  // Both directories were made before the recorder started, so the two creations are all it sees.
  // Each must land in just one list, and the one inside is told by its path below the root.
  ASSERT_EQ(recorder.recording().outside.size(), 1u);
  EXPECT_NE(recorder.recording().outside[0].find("STRAY"), std::string::npos);
  ASSERT_EQ(recorder.recording().events.size(), 1u);
  EXPECT_EQ(recorder.recording().events[0].Describe(), "create KEPT");
}

}  // namespace
}  // namespace kvot::testing
