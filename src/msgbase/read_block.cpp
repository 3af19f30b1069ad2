/*
 * Serves record reads from one large buffer and refills it when a request is not wholly inside it
 * or carries a different stamp. Read copies out what View finds, and goes to the file directly
 * when View answers kNoBlock. Both leave the file positioned after the records given, as a plain
 * read would.
 */
#include "msgbase/read_block.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dos_error.h"

namespace kvot::msg {

bool ReadBlock::Reserve(std::uint16_t record_size) {
  if (bytes_ && record_size == record_size_) return true;
  records_ = 0;
  record_size_ = record_size;
  const std::size_t size = std::max<std::size_t>(record_size, 1);
  // Rounds up to whole records: for 1500-byte records, 67035 / 1500 gives 44 records, a block of
  // 66000 bytes.
  const std::size_t records = (kMinimumBytes + size - 1) / size;
  bytes_.reset(new (std::nothrow) std::uint8_t[records * size]);
  capacity_ = bytes_ ? records * size : 0;
  return static_cast<bool>(bytes_);
}

IoResult ReadBlock::View(RecordFile& file, std::uint32_t first, std::uint32_t count,
                         std::span<const std::uint8_t>* view, const Stamp& stamp) {
  *view = {};
  const std::uint16_t record_size = file.record_size();
  if (!Reserve(record_size)) return IoResult(kNoBlock);
  const auto block_records = static_cast<std::uint32_t>(capacity_ / record_size);
  if (count > block_records) return IoResult(kNoBlock);
  // With records 100 to 143 held, 4 records from 140 are served (144 <= 144), but 5 make the block
  // read again from 140. The 64-bit sums keep record numbers near the 32-bit limit from wrapping.
  const bool held =
      records_ > 0 && stamp == stamp_ && first >= first_ &&
      static_cast<std::uint64_t>(first) + count <= static_cast<std::uint64_t>(first_) + records_;
  if (!held) {
    // Emptied first, so a failed seek or read cannot leave old record numbers describing
    // overwritten bytes.
    records_ = 0;
    ++reads_;
    if (const Status sought = file.Seek(first); !sought.ok()) return IoResult(sought);
    std::uint32_t read = 0;
    if (IoResult rc = ReadRecords(file, std::span(bytes_.get(), capacity_), block_records, &read);
        !rc.ok()) {
      return rc;
    }
    first_ = first;
    records_ = read;
    stamp_ = stamp;
  }
  // All `count` records, or those up to the end of the file as it was read just now.
  const std::uint32_t got = std::min(count, first_ + records_ - first);
  *view = std::span<const std::uint8_t>(
      bytes_.get() + static_cast<std::size_t>(first - first_) * record_size,
      static_cast<std::size_t>(got) * record_size);
  file.Seek(first + got);
  return IoResult();
}

IoResult ReadBlock::Read(RecordFile& file, std::uint32_t first, std::uint32_t count,
                         std::span<std::uint8_t> buffer, std::uint32_t* got, const Stamp& stamp) {
  *got = 0;
  const std::uint16_t record_size = file.record_size();
  if (static_cast<std::uint64_t>(count) * record_size > buffer.size()) {
    return IoResult(dos::kInvalidFunction);  // as ReadRecords answers a buffer too small
  }
  std::span<const std::uint8_t> view;
  const IoResult viewed = View(file, first, count, &view, stamp);
  if (viewed.code() == kNoBlock) {
    ++reads_;
    if (const Status sought = file.Seek(first); !sought.ok()) return IoResult(sought);
    return ReadRecords(file, buffer, count, got);
  }
  if (!viewed.ok()) return viewed;
  // Fits the buffer, because the view holds at most `count` records and that size was checked
  // above.
  std::memcpy(buffer.data(), view.data(), view.size());
  *got = static_cast<std::uint32_t>(view.size() / record_size);
  return IoResult();
}

}  // namespace kvot::msg
