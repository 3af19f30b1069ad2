// kvotpoll run in this process: its one reading pass under the door's locks, what it writes
// (nothing but the page), and how it ends when it cannot show the polls.
#include "poll_viewer/poll_viewer.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/fault_file_system.h"
#include "platform/file.h"
#include "platform/memory_file_system.h"
#include "poll_fixture.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

using testing::LockHolder;
using testing::ReadText;
using testing::WriteBytes;

// What one run returned and printed. The two streams are kept apart so that a test can require one
// of them to be empty.
struct ViewResult {
  int exit_code;
  std::string out;
  std::string err;
};

class PollViewerTest : public testing::PollFixture {
 protected:
  explicit PollViewerTest(bool on_disk = false) : PollFixture(on_disk) {}

  ViewResult View(PollRequest request) { return View(env_, std::move(request)); }
  ViewResult View(Env& env, PollRequest request) {
    // An empty config_path is filled with the tree's KVOT.CFG, so a test names only the options it
    // is about. The request is a copy, so the caller's stays as it was.
    if (request.config_path.empty()) request.config_path = tree_->ConfigPath();
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunPollViewer(env, request, TextStyle{}, out, err);
    return {code, out.str(), err.str()};
  }

  // The region the door locks over the question file of `records` records.
  static LockRegion QuestionRegion(std::uint32_t records) {
    // The region is worked out from the record count, so a test passes the count the file has when
    // the lock is taken: 6 for the untouched tree, its two deleted questions included.
    return RecordLockRegion(1, records, QuestionRecord::kSize);
  }
};

// The tree on disk, where another process holds the door's locks.
class PollViewerOnDiskTest : public PollViewerTest {
 protected:
  PollViewerOnDiskTest() : PollViewerTest(true) {}
};

// The paths of the changes told while it lives.
class ChangeRecorder {
 public:
  explicit ChangeRecorder(FaultFileSystem& files) : files_(files) {
    // The observer captures `this`, so the recorder must stay at one address; that is why copying
    // is deleted below.
    files_.SetObserver([this](const FileEvent& event) {
      changed_.push_back(event.path);
      // A rename or a link tells two paths, and both count as changed.
      if (!event.new_path.empty()) changed_.push_back(event.new_path);
    });
  }
  // Unhooks the observer, as a later event would otherwise call into a destroyed object.
  ~ChangeRecorder() { files_.SetObserver(nullptr); }
  ChangeRecorder(const ChangeRecorder&) = delete;
  ChangeRecorder& operator=(const ChangeRecorder&) = delete;

  const std::vector<std::string>& changed() const { return changed_; }

 private:
  FaultFileSystem& files_;
  std::vector<std::string> changed_;
};

// A sleeper that runs an action at its first wait, then only counts.
class ActingSleeper final : public Sleeper {
 public:
  explicit ActingSleeper(std::function<void()> action) : action_(std::move(action)) {}
  void SleepMilliseconds(unsigned) override {
    ++calls_;
    // The exchange empties action_ before the call, so a later wait, even one made from inside the
    // action, cannot run it again.
    if (action_) std::exchange(action_, nullptr)();
  }
  int calls() const { return calls_; }

 private:
  std::function<void()> action_;
  int calls_ = 0;
};

TEST_F(PollViewerTest, ReadingChangesNothingAtAll) {
  const MemoryFileSystem::Tree before = memory_.ListTree();
  // The recorder sees changes that a later step undoes, which comparing the trees before and after
  // would miss.
  ChangeRecorder recorder(watched_);
  for (const PollRequest& request :
       {PollRequest{}, PollRequest{.json = true}, PollRequest{.show = 3},
        PollRequest{.json = true, .show = 1}, PollRequest{.show = 2}}) {
    // The result is ignored on purpose: position 2 is deleted, so that run ends with an error, and
    // a failing run must not write either.
    View(request);
  }
  EXPECT_EQ(recorder.changed(), std::vector<std::string>{});
  EXPECT_TRUE(memory_.ListTree() == before);
}

TEST_F(PollViewerTest, ThePageIsTheOneFileWritten) {
  // The directory and the old page are made before the recorder starts, so their own changes are
  // not counted against the viewer.
  testing::MakeDirectories(files_, tree_->File("www"));
  const std::string page = tree_->File("www/polls.html");
  WriteBytes(files_, page, {'o', 'l', 'd'});
  ChangeRecorder recorder(watched_);
  const ViewResult run = View(PollRequest{.page_path = page});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Without this the loop below would pass on an empty list.
  EXPECT_FALSE(recorder.changed().empty());
  for (const std::string& path : recorder.changed()) {
    // rfind with position 0 tests for a prefix. The slash in it keeps a sibling such as "www2"
    // from passing, and the directory itself is allowed as a changed path.
    EXPECT_TRUE(path == tree_->File("www") || path.rfind(tree_->File("www/"), 0) == 0) << path;
  }
  EXPECT_EQ(ReadText(files_, page).rfind("<!DOCTYPE html>", 0), 0u);
  // Only the page is left in its directory: the temporary file beside it went by the rename.
  std::vector<std::string> names;
  ASSERT_EQ(ListFiles(files_, tree_->File("www"), &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"polls.html"});
}

TEST_F(PollViewerOnDiskTest, AQuestionFileLockedByAnotherProgram) {
  const LockRegion region = QuestionRegion(6);
  LockHolder holder(tree_->QuestionPath(), region.offset, region.length);
  // An assertion that ends the test: without the lock held, the viewer would simply succeed and
  // the checks below would mislead.
  ASSERT_TRUE(holder.locked());
  const ViewResult run = View(PollRequest{});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kvotpoll: File Lock Timeout. " + tree_->QuestionPath() +
                         ": locked by another program\n");
  // Six attempts, each followed by 3 waits of 500 ms, as the door's programs retry.
  EXPECT_EQ(sleeper_.sleeps(), std::vector<unsigned>(18, 500));
}

TEST_F(PollViewerOnDiskTest, AConfigurationLockedByAnotherProgram) {
  // The configuration is a single record, so its region is that of one record whatever the
  // questions hold.
  const LockRegion region = RecordLockRegion(1, 1, ConfigRecord::kSize);
  LockHolder holder(tree_->ConfigPath(), region.offset, region.length);
  ASSERT_TRUE(holder.locked());
  // Asking for JSON does not change how a failure is told: standard output stays empty and the
  // message goes to the error stream.
  const ViewResult run = View(PollRequest{.json = true});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kvotpoll: File Lock Timeout. " + tree_->ConfigPath() +
                         ": locked by another program\n");
  EXPECT_EQ(sleeper_.total(), 18u * 500);
}

TEST_F(PollViewerOnDiskTest, TheCountIsTakenOnceTheLockIsGranted) {
  // The door holds the question file while it appends a seventh question, then lets go.
  const LockRegion region = QuestionRegion(6);
  LockHolder holder(tree_->QuestionPath(), region.offset, region.length);
  ASSERT_TRUE(holder.locked());
  // Runs inside the viewer's first wait, that is, after its first attempt was refused. The file
  // has its seventh record before the lock is let go, so whoever gets the lock next finds seven.
  ActingSleeper sleeper([&] {
    tree_->questions.push_back(testing::Question("Appended"));
    tree_->Write();
    holder.Release();
    holder.Wait();
  });
  // Only the sleeper differs from the fixture's environment; the files and the clock are the same.
  Env acting{env_.files, clock_, sleeper};
  const ViewResult run = View(acting, PollRequest{.show = 7});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // A count taken before the lock was granted would be 6, and position 7 would be refused with
  // exit code 10.
  EXPECT_EQ(run.out.rfind(" 7. Appended\n", 0), 0u) << run.out;
  EXPECT_EQ(sleeper.calls(), 3);  // one refused attempt
}

TEST_F(PollViewerTest, FailuresNameTheFileAndTheReason) {
  const std::string questions = tree_->QuestionPath();
  // Some cases damage tree_ itself and not just the files, so each case starts again from these
  // copies.
  const std::vector<QuestionRecord> sound_questions = tree_->questions;
  const ConfigRecord sound_config = tree_->config;
  const struct {
    const char* what;
    // Runs after the sound tree is written, so a case that edits tree_ must call Write() itself.
    // An ASSERT in it leaves only the lambda, not the test.
    std::function<void()> damage;
    int exit_code;
    std::string line;
  } cases[] = {
      {"no KVOT.CFG", [&] { ASSERT_EQ(files_.Remove(tree_->ConfigPath()), 0); }, 1,
       "No Configuration File Found. " + tree_->ConfigPath() + ": no such file"},
      {"no KVOT2.DAT", [&] { ASSERT_EQ(files_.Remove(questions), 0); }, 6,
       "KVOT2.DAT not found. " + questions + ": no such file"},
      {"a short KVOT.CFG",
       [&] { WriteBytes(files_, tree_->ConfigPath(), std::vector<std::uint8_t>(800)); }, 100,
       "cannot read " + tree_->ConfigPath() + ": 800 bytes, less than a configuration record"},
      {"31 questions",
       [&] {
         // Grows the six questions to 31 by adding 25 copies, one more than the 30 allowed.
         tree_->questions.resize(31, testing::Question("More"));
         tree_->Write();
       },
       201, "Range check: " + questions + ": holds 31 questions, more than the door's 30"},
      {"an unmapped drive",
       [&] {
         tree_->config.Set(ConfigRecord::kDataPath, "Q:\\KVOT\\");
         tree_->Write();
       },
       6,
       "KVOT2.DAT not found. Q:\\KVOT\\KVOT2.DAT (drive not mapped in KVOT_DRIVES): drive letter "
       "not mapped (see KVOT_DRIVES)"},
  };
  for (const auto& c : cases) {
    tree_->questions = sound_questions;
    tree_->config = sound_config;
    tree_->Write();
    c.damage();
    const ViewResult run = View(PollRequest{});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.err, "kvotpoll: " + c.line + "\n") << c.what;
  }
}

// Positions count from 1 and include deleted questions. 2 and 6 exist but are deleted, while 7 and
// 0 lie just past either end of the six records and get the other reason.
TEST_F(PollViewerTest, ShowOfAPositionWithoutALiveQuestion) {
  const struct {
    long position;
    std::string why;
  } cases[] = {{2, " (the question there is deleted)"},
               {6, " (the question there is deleted)"},
               {7, " (it holds 6 question records)"},
               {0, " (it holds 6 question records)"}};
  for (const auto& c : cases) {
    const ViewResult run = View(PollRequest{.json = true, .show = c.position});
    EXPECT_EQ(run.exit_code, 10) << c.position;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kvotpoll: no live question at position " + std::to_string(c.position) +
                           " of " + tree_->QuestionPath() + c.why + "\n");
  }
}

TEST_F(PollViewerTest, AnOutputThatCannotBeWritten) {
  std::ostringstream out;
  // The stream is already bad when the viewer gets it, so the failure has to be noticed from the
  // stream's state and reported as 101.
  out.setstate(std::ios::badbit);  // as a full disk behind a redirection leaves it
  std::ostringstream err;
  EXPECT_EQ(
      RunPollViewer(env_, PollRequest{.config_path = tree_->ConfigPath()}, TextStyle{}, out, err),
      101);
  EXPECT_EQ(err.str(), "kvotpoll: cannot write to standard output: write error (disk full?)\n");
}

TEST_F(PollViewerTest, APageThatCannotBeWritten) {
  // The viewer does not create missing directories for the page; it ends with 3 and names the
  // path.
  const std::string page = tree_->root() + "/no/such/dir/polls.html";
  const ViewResult run = View(PollRequest{.page_path = page});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.err, "kvotpoll: cannot write the page " + page + ": no such directory\n");
}

}  // namespace
}  // namespace kvot
