/*
 * Maps parts of a file of known bytes and checks that fields are copied out by file offset, and
 * that reads outside the mapping or past a shortened file fail cleanly.
 */
#include "platform/file_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <numeric>
#include <vector>

#include "platform/dos_error.h"
#include "test_support.h"

namespace kvot {
namespace {

class FileViewTest : public ::testing::Test {
 protected:
  FileViewTest() {
    std::vector<std::uint8_t> bytes(3 * 4096 + 100);
    // The values wrap at 256, so the byte at offset n is n % 256 and expected results follow from
    // offsets.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    testing::WriteBytes(path_, bytes);
    EXPECT_EQ(file_.OpenExisting(path_, 2), dos::kOk);
  }

  testing::TempDir dir_;
  // Members are built in order: the path needs dir_, and the constructor body needs both path_ and
  // file_.
  std::string path_ = dir_.File("USERS.BBS");
  File file_{kvot::testing::Disk()};
};

TEST_F(FileViewTest, GathersFieldsFromAnyOffset) {
  FileView view;
  // Not on a page boundary, as a view of records usually is not.
  ASSERT_EQ(view.Map(file_, 5000, 7000), dos::kOk);
  std::vector<std::uint8_t> out(6);
  ASSERT_TRUE(view.Gather(5001, 1000, 2, 3, out.data()));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{5001 % 256, 5002 % 256, 6001 % 256, 6002 % 256,
                                            7001 % 256, 7002 % 256}));
  const std::uint32_t chosen[] = {2, 0};
  // Records 2 and 0 start at 7000 and 5000; output follows the order of the list.
  ASSERT_TRUE(view.GatherChosen(5000, 1000, 3, chosen, 2, out.data()));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{7000 % 256, 7001 % 256, 7002 % 256, 5000 % 256,
                                            5001 % 256, 5002 % 256}));
  // Outside what was mapped: refused, nothing read.
  EXPECT_FALSE(view.Copy(4999, 2, out.data()));
  // The mapping ends at byte 11999, so two bytes from there reach one too far.
  EXPECT_FALSE(view.Copy(11999, 2, out.data()));
  EXPECT_TRUE(view.Copy(11998, 2, out.data()));
}

TEST_F(FileViewTest, AFileCutShortWhileMappedGivesAFailedReadNotACrash) {
  FileView view;
  ASSERT_EQ(view.Map(file_, 0, 3 * 4096 + 100), dos::kOk);
  ASSERT_EQ(::truncate(file_.host_path().c_str(), 100), 0);  // another program cuts it
  std::vector<std::uint8_t> out(2);
  EXPECT_TRUE(view.Copy(10, 2, out.data()));
  EXPECT_FALSE(view.Copy(2 * 4096, 2, out.data()));
  // Record 0 is still readable, but one unreadable record fails the whole call.
  EXPECT_FALSE(view.Gather(0, 4096, 1, 3, out.data()));
}

}  // namespace
}  // namespace kvot
