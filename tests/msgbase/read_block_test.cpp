// ReadBlock: records served from one read of 64 KiB, requests that reach past it, and the stamp.
#include "msgbase/read_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_tree.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t size, std::uint8_t seed = 0) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i + seed) % 251);
  return bytes;
}

class ReadBlockTest : public ::testing::Test {
 protected:
  // Opens `bytes` as a file of records of `record_size`.
  void Open(const Bytes& bytes, std::uint16_t record_size) {
    dir_.WriteBytes(path_, bytes);
    ASSERT_EQ(file_.Open(path_, record_size, kReadOnlyDenyNone), 0);
  }
  // Records `first` to `first + count - 1` as the file holds them now.
  Bytes Expected(std::uint32_t first, std::uint32_t count) {
    const Bytes now = dir_.ReadBytes(path_);
    const std::size_t size = file_.record_size();
    const std::size_t begin = std::min(now.size(), first * size);
    std::size_t end = std::min(now.size(), (first + count) * size);
    end = begin + (end - begin) / size * size;
    return Bytes(now.begin() + static_cast<std::ptrdiff_t>(begin),
                 now.begin() + static_cast<std::ptrdiff_t>(end));
  }
  Bytes Read(std::uint32_t first, std::uint32_t count, const ReadBlock::Stamp& stamp = {}) {
    Bytes buffer(count * file_.record_size(), 0xEE);
    std::uint32_t got = 0;
    EXPECT_TRUE(block_.Read(file_, first, count, buffer, &got, stamp).ok());
    EXPECT_EQ(file_.position(), first + got);
    buffer.resize(got * file_.record_size());
    return buffer;
  }

  testing::MemoryTree dir_;
  std::string path_ = dir_.File("DATA.BBS");
  RecordFile file_{dir_.files()};
  ReadBlock block_;
};

TEST_F(ReadBlockTest, RecordsInsideTheBlockAreReadOnceAndThoseAcrossItsEndAgain) {
  // Records of 1 and of 187 bytes (a Hudson header), a file of several blocks.
  for (const std::uint16_t size : {std::uint16_t{1}, std::uint16_t{187}}) {
    SCOPED_TRACE(size);
    file_.Close();
    block_.Forget();
    Open(Pattern(size * 100000u), size);
    const auto per_block = static_cast<std::uint32_t>((ReadBlock::kMinimumBytes + size - 1) / size);
    const std::uint64_t before = block_.reads();
    const struct {
      std::uint32_t first;
      std::uint32_t count;
      std::uint64_t reads;  // reads of the file so far
    } steps[] = {
        {0, 10, 1},
        {per_block - 10, 10, 1},   // the last records of the block
        {per_block - 5, 10, 2},    // across its end: read from there
        {per_block + 100, 50, 2},  // inside the block read just now
        {99990, 100, 3},           // past the end of the file: what is there
        {99995, 5, 3},
    };
    for (const auto& step : steps) {
      EXPECT_EQ(Read(step.first, step.count), Expected(step.first, step.count)) << step.first;
      EXPECT_EQ(block_.reads() - before, step.reads) << step.first;
    }
  }
}

TEST_F(ReadBlockTest, WhatIsAppendedAfterTheEndOfTheBlockIsRead) {
  Open(Pattern(1000), 1);
  EXPECT_EQ(Read(900, 200).size(), 100u);
  // Another program appends.
  Bytes longer = Pattern(1000);
  const Bytes more = Pattern(500, 7);
  longer.insert(longer.end(), more.begin(), more.end());
  dir_.WriteBytes(path_, longer);
  EXPECT_EQ(Read(950, 50), Expected(950, 50));  // held: the block reaches there
  EXPECT_EQ(Read(950, 100), Expected(950, 100));
  EXPECT_EQ(Read(950, 100).size(), 100u);
}

TEST_F(ReadBlockTest, ANewStampReadsTheFileAgain) {
  Open(Pattern(1000), 1);
  const Bytes first = Read(0, 10, {1, 0, 0});
  Bytes changed = Pattern(1000);
  changed[5] = 0;
  dir_.WriteBytes(path_, changed);
  EXPECT_EQ(Read(0, 10, {1, 0, 0}), first);  // the block as it was read
  EXPECT_EQ(Read(0, 10, {1, 0, 1}), Expected(0, 10));
  EXPECT_EQ(Read(0, 10, {1, 0, 1})[5], 0);
  block_.Forget();
  changed[6] = 0;
  dir_.WriteBytes(path_, changed);
  EXPECT_EQ(Read(0, 10, {1, 0, 1})[6], 0);
}

TEST_F(ReadBlockTest, MoreThanABlockIsReadStraightAndABufferTooSmallIsRefused) {
  Open(Pattern(200000), 1);
  EXPECT_EQ(Read(10, 150000), Expected(10, 150000));
  Bytes small(4);
  std::uint32_t got = 9;
  EXPECT_EQ(block_.Read(file_, 0, 5, small, &got, {}).code(), dos::kInvalidFunction);
  EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace kvot::msg
