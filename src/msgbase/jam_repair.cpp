// The first step of every JAM save, under the area lock: cutting off what a save that was
// stopped half way left behind.
//
// A save appends the text and the header and flushes both, and raises the counters, before it
// writes the index record, so a stop leaves bytes past the end of the .jdt and the .jhr that no
// index record reaches, and nothing a reader walking the index sees (the count of active
// messages may be one ahead: it is taken again from the index whenever a stopped save is cut).
// Older versions wrote the index record before the header, and a stop could leave index records at
// the end of the .jdx that point where no whole message is.  Both are cut off here before the new
// message is appended, so that they can never be taken for a message, and so that the new message's
// number is its place in the .jdx.
//
// Nothing is cut that an index record reaches, and the bytes past the ends are cut only when
// they hold no more than one header: what one stopped save leaves.  Anything else is another
// program's, and stays.
#include <algorithm>
#include <array>
#include <vector>

#include "msgbase/jam_base.h"
#include "platform/dos_error.h"

namespace kvot::msg {
namespace {

// The header offset of an index record of a message that was removed from the area.
constexpr std::uint32_t kRemovedMessage = 0xFFFFFFFF;
constexpr std::uint32_t kScanRecords = 500;

Status CutTo(RecordFile& file, std::uint64_t size) {
  if (Status status = file.file().Seek(size); !status.ok()) return status;
  if (Status status = file.file().Truncate(); !status.ok()) return status;
  return file.file().Sync();
}

}  // namespace

JamMessageBase::MessageExtent JamMessageBase::ExtentAt(std::uint64_t offset,
                                                       std::uint64_t jhr_size) const {
  MessageExtent extent;
  if (offset < jam::kBaseHeaderSize || offset + jam::kFixedHeaderSize > jhr_size) return extent;
  jam::MessageHeader fixed;
  std::uint32_t got = 0;
  if (!ReadAt(jhr_, offset, fixed.bytes(), jam::kFixedHeaderSize, &got).ok() ||
      got != jam::kFixedHeaderSize || !jam::HasSignature(fixed.bytes())) {
    return extent;
  }
  extent.deleted = (fixed.Get(jam::MessageHeader::kAttribute) & jam::kDeletedBit) != 0;
  extent.header_end =
      offset + jam::kFixedHeaderSize + fixed.Get(jam::MessageHeader::kSubfieldLength);
  extent.text_end = static_cast<std::uint64_t>(fixed.Get(jam::MessageHeader::kTextOffset)) +
                    fixed.Get(jam::MessageHeader::kTextLength);
  extent.header_whole = extent.header_end <= jhr_size;
  return extent;
}

std::uint64_t JamMessageBase::RecordsUpToAWholeMessage(std::uint64_t records,
                                                       std::uint64_t jhr_size,
                                                       std::uint64_t jdt_size, MessageExtent* last,
                                                       Status* error) const {
  *error = Status::Ok();
  *last = MessageExtent();
  while (records > 0) {
    jam::IndexRecord record;
    std::uint32_t got = 0;
    const IoResult read =
        ReadAt(jdx_, (records - 1) * jam::kIndexRecordSize, record.bytes(), 1, &got);
    if (!read.ok()) {
      *error = read.status();
      return 0;
    }
    if (got != 1 || record.HeaderOffset() == kRemovedMessage) break;
    *last = ExtentAt(record.HeaderOffset(), jhr_size);
    if (last->header_whole && last->text_end <= jdt_size) break;
    *last = MessageExtent();
    --records;
  }
  return records;
}

std::uint16_t JamMessageBase::CutTornSave(AppendPoint* point) {
  std::uint64_t jdt_size = 0;
  std::uint64_t jdx_size = 0;
  std::uint64_t jhr_size = 0;
  if (const Status sized = jdt_.file().Size(&jdt_size); !sized.ok()) return Failed(sized);
  if (const Status sized = jdx_.file().Size(&jdx_size); !sized.ok()) return Failed(sized);
  if (const Status sized = jhr_.file().Size(&jhr_size); !sized.ok()) return Failed(sized);

  // Index records at the end that point at no whole message go.
  MessageExtent last;
  Status error;
  const std::uint64_t records =
      RecordsUpToAWholeMessage(jdx_size / jam::kIndexRecordSize, jhr_size, jdt_size, &last, &error);
  if (!error.ok()) return Failed(error);

  // How far the index reaches into the .jhr and the .jdt: as far as the last message, unless
  // another program keeps headers or texts out of the order of the index.
  IndexReach reach;
  reach.jhr_end = last.header_whole ? last.header_end : jam::kBaseHeaderSize;
  reach.jdt_end = last.header_whole ? last.text_end : 0;
  const bool tails = jhr_size > reach.jhr_end || jdt_size > reach.jdt_end;
  const bool index_cut = records * jam::kIndexRecordSize != jdx_size;
  if (const Status scanned = ScanIndexReach(records, jhr_size, jdt_size, tails || index_cut, &reach,
                                            &point->taken_offsets);
      !scanned.ok()) {
    return Failed(scanned);
  }
  reach.jhr_end = std::min(reach.jhr_end, jhr_size);
  reach.jdt_end = std::min(reach.jdt_end, jdt_size);
  if (!OneStoppedSaveAt(reach.jhr_end, jhr_size)) {
    reach.jhr_end = jhr_size;
    reach.jdt_end = jdt_size;
  }
  if (const std::uint16_t cut = CutStoppedSave(records, index_cut, jhr_size, jdt_size, reach);
      cut != 0) {
    return cut;
  }
  point->jdt = reach.jdt_end;
  point->jhr = reach.jhr_end;
  point->index_records = records;
  return 0;
}

Status JamMessageBase::ScanIndexReach(std::uint64_t records, std::uint64_t jhr_size,
                                      std::uint64_t jdt_size, bool look_at_headers,
                                      IndexReach* reach,
                                      std::vector<std::uint64_t>* taken_offsets) const {
  // Every record is looked at: one that names a place past the end of the .jhr (a damaged one)
  // must not come to name the new header.
  taken_offsets->clear();
  std::array<std::uint8_t, kScanRecords * jam::kIndexRecordSize> window;
  for (std::uint64_t first = 0; first < records; first += kScanRecords) {
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kScanRecords, records - first));
    std::uint32_t got = 0;
    const IoResult read = ReadAt(jdx_, first * jam::kIndexRecordSize, window, count, &got);
    if (!read.ok()) return read.status();
    for (std::uint32_t i = 0; i < got; ++i) {
      const auto record = jam::IndexRecord::Decode(
          std::span<const std::uint8_t>(window).subspan(i * jam::kIndexRecordSize));
      const std::uint64_t offset = record.HeaderOffset();
      if (offset == kRemovedMessage) continue;
      if (offset >= jhr_size) {
        taken_offsets->push_back(offset);
        ++reach->active;
        continue;
      }
      if (!look_at_headers) continue;
      const MessageExtent extent = ExtentAt(offset, jhr_size);
      reach->active += extent.deleted ? 0 : 1;
      if (!extent.header_whole) {
        // A damaged header that an index record reaches: where its text is nobody knows.
        reach->jhr_end = jhr_size;
        reach->jdt_end = jdt_size;
        continue;
      }
      reach->jhr_end = std::max(reach->jhr_end, extent.header_end);
      reach->jdt_end = std::max(reach->jdt_end, std::min(extent.text_end, jdt_size));
    }
  }
  std::sort(taken_offsets->begin(), taken_offsets->end());
  return Status::Ok();
}

bool JamMessageBase::OneStoppedSaveAt(std::uint64_t jhr_end, std::uint64_t jhr_size) const {
  // One stopped save leaves one header at most past the end.
  if (jhr_size <= jhr_end) return true;
  const MessageExtent torn = ExtentAt(jhr_end, jhr_size);
  return !torn.header_whole || torn.header_end == jhr_size;
}

std::uint16_t JamMessageBase::CutStoppedSave(std::uint64_t records, bool index_cut,
                                             std::uint64_t jhr_size, std::uint64_t jdt_size,
                                             const IndexReach& reach) {
  // What the stopped save left goes, its count of active messages first: once it is cut off,
  // nothing would tell that the count is one ahead.
  if ((index_cut || jhr_size > reach.jhr_end || jdt_size > reach.jdt_end) &&
      base_header_.ActiveMessages() != reach.active) {
    base_header_.SetActiveMessages(reach.active);
    if (const IoResult written = WriteAt(jhr_, 0, base_header_.bytes(), jam::kBaseHeaderSize);
        !written.ok()) {
      return Failed(written);
    }
    if (const Status synced = jhr_.file().Sync(); !synced.ok()) return Failed(synced);
  }
  if (index_cut) {
    if (const Status cut = CutTo(jdx_, records * jam::kIndexRecordSize); !cut.ok()) {
      return Failed(cut);
    }
  }
  if (jhr_size > reach.jhr_end) {
    if (const Status cut = CutTo(jhr_, reach.jhr_end); !cut.ok()) return Failed(cut);
  }
  if (jdt_size > reach.jdt_end) {
    if (const Status cut = CutTo(jdt_, reach.jdt_end); !cut.ok()) return Failed(cut);
  }
  return 0;
}

}  // namespace kvot::msg
