// A block of a message base file read in one piece, so that a walk over thousands of headers or
// index records reads the file 64 KiB at a time rather than one record per system call.
//
// A request is served from the block only when the block holds every record asked for and was
// read under the same stamp; otherwise the block is read again, from the first record asked for.
// So a request that reaches past what the block holds (the end of the file as it was, which
// other nodes may have appended to since, or a tail that a save was stopped in) always reads the
// file as it is now, and gives what one read of the file there would give.  The stamp is the
// owner's: it names what the bytes depend on (the index records that named them, the counters
// the owner's own saves change), and a new stamp makes the block read again.  The owners forget
// their blocks when a walk starts (a seek, a search, a position set), so that every walk reads
// the files as they are then; within one walk, what another program rewrites in place after the
// block was read is seen as it was when the block was read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "msgbase/msg_support.h"
#include "platform/record_file.h"

namespace kvot::msg {

class ReadBlock {
 public:
  // At least this many bytes are read at once (whole records of the file, rounded up).
  static constexpr std::size_t kMinimumBytes = 64 * 1024;
  using Stamp = std::array<std::uint64_t, 3>;

  ReadBlock() = default;
  ReadBlock(const ReadBlock&) = delete;
  ReadBlock& operator=(const ReadBlock&) = delete;

  // Reads up to `count` records from record `first` of `file` into `buffer`, as ReadRecords
  // from that position would: `*got` whole records, a short read at the end of the file being no
  // error, and the file's position after them.  The file must be the one the block was read
  // from since the last Forget.  Without the memory for a block, the file is read directly.
  IoResult Read(RecordFile& file, std::uint32_t first, std::uint32_t count,
                std::span<std::uint8_t> buffer, std::uint32_t* got, const Stamp& stamp);
  // The same read without a copy: `*view` is the records in the block (`view->size()` bytes,
  // whole records), valid until the next call.  kNoBlock, with nothing read, when `count`
  // records are more than a block or there is no memory for one: the caller reads the file.
  static constexpr std::uint16_t kNoBlock = 8;  // DOS "insufficient memory"
  IoResult View(RecordFile& file, std::uint32_t first, std::uint32_t count,
                std::span<const std::uint8_t>* view, const Stamp& stamp);
  // The next Read reads the file.
  void Forget() { records_ = 0; }

  // How many times the file was read (for the tests).
  std::uint64_t reads() const { return reads_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;  // bytes
  std::uint16_t record_size_ = 0;
  std::uint32_t first_ = 0;    // the first record the block holds
  std::uint32_t records_ = 0;  // whole records held
  Stamp stamp_{};
  std::uint64_t reads_ = 0;

  // Room for a block of whole records of `record_size`; false without the memory for it.
  bool Reserve(std::uint16_t record_size);
};

}  // namespace kvot::msg
