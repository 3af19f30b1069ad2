/*
 * Checks CreateTemporaryFile, which opens a file in the directory TMPDIR names and leaves no
 * directory entry for it, and which reports a missing directory without opening anything.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos_error.h"
#include "test_support.h"

namespace kvot {
namespace {

// Points TMPDIR somewhere else for the life of the object.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& value) {
    // The text is copied into old_ at once, because the pointer from getenv may no longer hold
    // once setenv has changed the variable.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~ScopedTmpdir() {
    // A variable that was not set before is unset again, which is not the same as leaving it
    // empty.
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(TempFileTest, WorksAsAFileAndLeavesNoName) {
  testing::TempDir dir;
  ScopedTmpdir tmpdir(dir.path());
  File file{kvot::testing::Disk()};
  ASSERT_EQ(CreateTemporaryFile(&file), dos::kOk);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the name is gone at once";
  ASSERT_EQ(file.Write("spilled text", 12), dos::kOk);
  ASSERT_EQ(file.Seek(0), dos::kOk);
  char buffer[16] = {};
  std::size_t got = 0;
  // Sixteen bytes are asked for and the file has 12, so got must say 12.
  ASSERT_EQ(file.Read(buffer, sizeof buffer, &got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), "spilled text");
  EXPECT_EQ(file.Close(), dos::kOk);
}

TEST(TempFileTest, MissingTemporaryDirectory) {
  testing::TempDir dir;
  ScopedTmpdir tmpdir(dir.File("missing"));
  File file{kvot::testing::Disk()};
  EXPECT_EQ(CreateTemporaryFile(&file), dos::kPathNotFound);
  EXPECT_FALSE(file.is_open());
}

}  // namespace
}  // namespace kvot
