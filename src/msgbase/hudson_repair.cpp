// What a Hudson save that was stopped half way leaves, how readers pass over it, and how the
// next save cuts it off.
//
// A save appends the text blocks, the header, the addressee and the index record and flushes
// them, lists the message for export, and only then writes the raised counters into
// MSGINFO.BBS and flushes it.  Until then the new message's number is above the HighestNumber
// of MSGINFO.BBS: such a message is not saved, readers pass over it, and CheckFiles lets the
// records it left disagree in number.  The next save, under the base's lock, cuts off what
// disagrees with MSGINFO.BBS: the last header, when it is not saved, and its number is the one
// a save after the counters takes (HighestNumber + 1, or 0 for a header whose first sector a
// power cut lost) or it still lacks its index or addressee record, and the header before it is
// saved (one stopped save leaves one header at most); index and addressee
// records beyond the headers, text blocks beyond those of the headers (up to one message's
// worth), and export list entries naming header records that are gone.  Every file cut is
// flushed before anything is appended.
//
// Another program may leave the counters behind its messages (a power cut after it appended
// them, before its MSGINFO.BBS reached the disk): numbers in MSGIDX.BBS above HighestNumber
// that are not one stopped save's, or more messages listed than MessageCount or a board's
// count says.  Taking HighestNumber + 1 would then give the new message a number that a message
// before it holds, and readers, which walk the index by rising numbers, would not find it.  So
// the counters are counted again from the index first, and the save writes them to MSGINFO.BBS
// before it appends anything: a stop after that leaves its records numbered above them, as
// any stopped save.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "msgbase/hudson_base.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

constexpr std::uint32_t kHeaderBatch = 100;
constexpr std::uint32_t kIndexBatch = 250;

// Cuts `file` to `records` whole records and flushes it, when it holds anything beyond them
// (or, for MSGTXT.BBS, grows it to them).
Status CutToRecords(RecordFile& file, std::uint32_t records) {
  std::uint64_t size = 0;
  if (Status status = file.file().Size(&size); !status.ok()) return status;
  const std::uint64_t end = static_cast<std::uint64_t>(records) * file.record_size();
  if (size == end) return Status::Ok();
  if (Status status = file.file().Seek(end); !status.ok()) return status;
  if (Status status = file.file().Truncate(); !status.ok()) return status;
  return file.file().Sync();
}

// Cuts the export list `name` of `files` (when it exists) after its last entry that names a
// header record below `header_records`.
Status CutMailList(FileSystem& files, const std::string& name, std::uint32_t header_records) {
  if (!msg::FileExists(files, name)) return Status::Ok();
  RecordFile list(files);
  if (IoResult rc = OpenExisting(list, name, kHudsonMailListEntrySize, kReadWriteDenyNone);
      !rc.ok()) {
    return rc.status();
  }
  std::uint32_t entries = 0;
  if (const Status sized = list.SizeInRecords(&entries); !sized.ok()) return sized;
  std::uint32_t kept = entries;
  while (kept > 0) {
    std::array<std::uint8_t, kHudsonMailListEntrySize> entry{};
    std::uint32_t got = 0;
    if (const Status sought = list.Seek(kept - 1); !sought.ok()) return sought;
    if (IoResult rc = ReadRecords(list, entry, 1, &got); !rc.ok()) return rc.status();
    if (got != 1 || DecodeFixed16(entry.data()) < header_records) break;
    --kept;
  }
  if (const Status cut = CutToRecords(list, kept); !cut.ok()) return cut;
  return list.Close();
}

// Reads header record `record` into `*header`; false, with `*header` empty, when it cannot be
// read whole.
bool ReadHeaderAt(RecordFile& file, std::uint32_t record, HudsonHeader* header) {
  std::uint32_t got = 0;
  if (file.Seek(record) != dos::kOk || !ReadRecords(file, header->bytes(), 1, &got).ok() ||
      got != 1) {
    *header = HudsonHeader();
    return false;
  }
  return true;
}

// The block after the last of the text that `header` names.
std::uint32_t TextEnd(const HudsonHeader& header) {
  return static_cast<std::uint32_t>(header.FirstBlock()) + header.BlockCount();
}

// The blocks of MSGTXT.BBS (`blocks` long) that a cut keeps, when the headers reach `reached`.
// One stopped save leaves one message's blocks at most; more are another program's.  A last
// message whose text another program cut short keeps the blocks it names: the new text goes
// after them, never into them, where that message would read it as its own.
std::uint32_t KeptBlocks(std::uint32_t blocks, std::uint32_t reached) {
  return (blocks > reached && blocks - reached <= kHudsonMaxBlocks) ||
                 (blocks < reached && reached - blocks <= kHudsonMaxBlocks)
             ? reached
             : blocks;
}

}  // namespace

bool HudsonMessageBase::IsSavedNumber(std::uint16_t number, std::uint16_t highest) {
  return number >= 1 && number <= highest;
}

bool HudsonMessageBase::IsStoppedSaveNumber(std::uint16_t number, std::uint16_t highest) {
  // A save takes HighestNumber + 1; a header whose first sector a power cut lost reads 0.
  return number == 0 || std::uint32_t{number} == std::uint32_t{highest} + 1;
}

bool HudsonMessageBase::Saved(std::uint16_t number) {
  if (IsSavedNumber(number, info_.HighestNumber())) return true;
  // Another node may have saved since the counters were read: they are read again, unless this
  // object holds the lock, when its copy is the one that counts.
  if (locked_ || number == 0 || number == HudsonIndexRecord::kDeletedNumber) return false;
  HudsonInfo fresh;
  std::uint32_t got = 0;
  if (info_file_.Seek(0) != dos::kOk || !ReadRecords(info_file_, fresh.bytes(), 1, &got).ok() ||
      got != 1) {
    return false;
  }
  info_ = fresh;
  return IsSavedNumber(number, info_.HighestNumber());
}

std::uint16_t HudsonMessageBase::CutTornSave(bool* counted_again) {
  *counted_again = false;
  std::uint32_t headers = 0;
  if (const Status status = header_file_.SizeInRecords(&headers); !status.ok())
    return Failed(status);
  std::uint32_t indexes = 0;
  std::uint32_t addressees = 0;
  if (const Status status = index_file_.SizeInRecords(&indexes); !status.ok())
    return Failed(status);
  if (const Status status = to_index_file_.SizeInRecords(&addressees); !status.ok())
    return Failed(status);
  HudsonHeader last;
  if (const std::uint16_t damaged = HeadersBeforeStoppedSave(indexes, addressees, &headers, &last);
      damaged != 0) {
    return damaged;
  }

  // Headers without their index or addressee records are no stopped save: the base is damaged.
  if (indexes < headers || addressees < headers) return Failed(kBaseDamaged);

  std::uint32_t blocks = 0;
  if (const Status status = text_file_.SizeInRecords(&blocks); !status.ok()) return Failed(status);
  std::uint32_t reached = headers > 0 ? TextEnd(last) : 0;
  if (blocks > reached) {
    if (const Status status = TextBlocksReached(headers, &reached); !status.ok()) {
      return Failed(status);
    }
  }
  if (const Status cut = CutFilesTo(headers, KeptBlocks(blocks, reached)); !cut.ok()) {
    return Failed(cut);
  }
  return CountAgain(headers, counted_again);
}

std::uint16_t HudsonMessageBase::HeadersBeforeStoppedSave(std::uint32_t indexes,
                                                          std::uint32_t addressees,
                                                          std::uint32_t* headers,
                                                          HudsonHeader* last) {
  if (*headers == 0) return 0;
  const std::uint16_t highest = info_.HighestNumber();
  if (!ReadHeaderAt(header_file_, *headers - 1, last)) return Failed(kBaseDamaged);
  // A whole message numbered above the counters, but not as a save after them numbers, is
  // another program's whose counters are behind; one still without its index or addressee
  // record was stopped, whoever saved it.
  const bool incomplete = indexes < *headers || addressees < *headers;
  if (IsSavedNumber(last->MsgNumber(), highest) ||
      (!IsStoppedSaveNumber(last->MsgNumber(), highest) && !incomplete)) {
    return 0;
  }
  --*headers;
  if (*headers > 0 && !ReadHeaderAt(header_file_, *headers - 1, last)) {
    return Failed(kBaseDamaged);
  }
  if (*headers == 0) *last = HudsonHeader();
  if (*headers > 0 && !IsSavedNumber(last->MsgNumber(), highest)) {
    // More than one stopped save would leave: the counters are behind what another
    // program saved.  Its messages stay, and are counted again below.
    ++*headers;
    ReadHeaderAt(header_file_, *headers - 1, last);
  }
  return 0;
}

Status HudsonMessageBase::TextBlocksReached(std::uint32_t headers, std::uint32_t* reached) {
  // As far as the last header's text, unless another program keeps texts out of the order of
  // the headers.
  std::array<std::uint8_t, kHeaderBatch * HudsonHeader::kSize> batch;
  for (std::uint32_t first = 0; first < headers; first += kHeaderBatch) {
    std::uint32_t got = 0;
    if (const Status status = header_file_.Seek(first); !status.ok()) return status;
    if (IoResult rc =
            ReadRecords(header_file_, batch, std::min(kHeaderBatch, headers - first), &got);
        !rc.ok()) {
      return rc.status();
    }
    for (std::uint32_t i = 0; i < got; ++i) {
      *reached = std::max(
          *reached,
          TextEnd(HudsonHeader::Decode(std::span(batch).subspan(i * HudsonHeader::kSize))));
    }
  }
  return Status::Ok();
}

Status HudsonMessageBase::CutFilesTo(std::uint32_t headers, std::uint32_t blocks) {
  for (const auto& [file, records] :
       {std::pair{&header_file_, headers}, std::pair{&index_file_, headers},
        std::pair{&to_index_file_, headers}, std::pair{&text_file_, blocks}}) {
    if (const Status cut = CutToRecords(*file, records); !cut.ok()) return cut;
  }
  for (std::string_view list : {kHudsonEchoMailList, kHudsonNetMailList}) {
    if (const Status cut = CutMailList(files(), FileName(list), headers); !cut.ok()) return cut;
  }
  return Status::Ok();
}

// What the index lists, as CountAgain counts it: the messages of all boards and of each, the
// greatest number above the counters, whether the numbers rise in file order, and the records
// numbered above the counters, with where they are.
struct HudsonMessageBase::IndexTally {
  std::uint32_t listed = 0;
  std::array<std::uint32_t, kHudsonBoards> listed_on_board{};
  std::uint16_t greatest = 0;
  bool rising = true;
  std::vector<std::pair<std::uint32_t, HudsonIndexRecord>> above;
};

std::uint16_t HudsonMessageBase::TallyIndex(std::uint32_t records, IndexTally* tally) {
  const std::uint16_t highest = info_.HighestNumber();
  std::uint16_t previous = 0;
  std::array<std::uint8_t, kIndexBatch * HudsonIndexRecord::kSize> batch;
  for (std::uint32_t first = 0; first < records; first += kIndexBatch) {
    const std::uint32_t count = std::min(kIndexBatch, records - first);
    std::uint32_t got = 0;
    if (const Status status = index_file_.Seek(first); !status.ok()) return Failed(status);
    if (IoResult rc = ReadRecords(index_file_, batch, count, &got); !rc.ok()) return Failed(rc);
    if (got != count) return Failed(kBaseDamaged);
    for (std::uint32_t i = 0; i < got; ++i) {
      const auto record = HudsonIndexRecord::Decode(
          std::span<const std::uint8_t>(batch).subspan(i * HudsonIndexRecord::kSize));
      const std::uint16_t number = record.MsgNumber();
      if (record.IsDeleted() || number == 0) continue;
      ++tally->listed;
      if (IsHudsonBoard(record.Board())) ++tally->listed_on_board[record.Board() - 1];
      if (number <= previous) tally->rising = false;
      previous = number;
      if (number > highest) {
        tally->above.emplace_back(first + i, record);
        tally->greatest = std::max(tally->greatest, number);
      }
    }
  }
  return 0;
}

bool HudsonMessageBase::CountersBehind(const IndexTally& tally) const {
  bool behind = tally.greatest > info_.HighestNumber() || tally.listed > info_.MessageCount();
  for (int board = 1; board <= kHudsonBoards; ++board) {
    if (tally.listed_on_board[board - 1] > info_.BoardCount(board)) behind = true;
  }
  return behind;
}

std::uint16_t HudsonMessageBase::CheckRecordsAbove(const IndexTally& tally) {
  // Every message the raised number lets readers see must be a message, and none may hide
  // one after it that they see now.
  if (!tally.rising) return Failed(kCountersBehind);
  for (const auto& [position, record] : tally.above) {
    HudsonHeader header;
    std::uint32_t got = 0;
    if (const Status status = header_file_.Seek(position); !status.ok()) return Failed(status);
    if (IoResult rc = ReadRecords(header_file_, header.bytes(), 1, &got); !rc.ok()) {
      return Failed(rc);
    }
    if (got != 1 || header.MsgNumber() != record.MsgNumber() || header.Board() != record.Board()) {
      return Failed(kCountersBehind);
    }
  }
  return 0;
}

void HudsonMessageBase::RaiseMessageCounts(const IndexTally& tally) {
  const auto at_least = [](std::uint16_t counted_before, std::uint32_t now) {
    return static_cast<std::uint16_t>(
        std::max<std::uint32_t>(counted_before, std::min<std::uint32_t>(now, 0xFFFF)));
  };
  info_.SetMessageCount(at_least(info_.MessageCount(), tally.listed));
  for (int board = 1; board <= kHudsonBoards; ++board) {
    info_.SetBoardCount(board, at_least(info_.BoardCount(board), tally.listed_on_board[board - 1]));
  }
}

std::uint16_t HudsonMessageBase::CountAgain(std::uint32_t records, bool* counted) {
  *counted = false;
  IndexTally tally;
  if (const std::uint16_t failed = TallyIndex(records, &tally); failed != 0) return failed;
  if (!CountersBehind(tally)) return 0;
  if (tally.greatest > info_.HighestNumber()) {
    if (const std::uint16_t failed = CheckRecordsAbove(tally); failed != 0) return failed;
    info_.SetHighestNumber(tally.greatest);
  }
  RaiseMessageCounts(tally);
  *counted = true;
  return 0;
}

}  // namespace kvot::msg
