// HudsonMessageBase: building and saving a message, the export lists, rewriting and deleting.
#include <algorithm>
#include <span>

#include "msgbase/hudson_base.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kSoftCr = 141;

constexpr std::string_view kReceivedAddressee = "* Received *";
constexpr std::string_view kDeletedAddressee = "* Deleted *";

// Where a save found a file before appending to it, so that a failed save can put it back
// byte for byte.  Appending starts after the whole records; a damaged partial record after them
// is overwritten by the append and kept here.
struct FileMark {
  bool existed = false;
  std::uint64_t records_end = 0;
  std::array<std::uint8_t, kHudsonBlockSize> tail{};
  std::size_t tail_size = 0;
};

// Notes the end of `file` and leaves it positioned after its whole records.
Status MarkEnd(File& file, std::size_t record_size, FileMark* mark) {
  std::uint64_t size = 0;
  if (Status status = file.Size(&size); !status.ok()) return status;
  mark->existed = true;
  mark->records_end = size / record_size * record_size;
  mark->tail_size = static_cast<std::size_t>(size - mark->records_end);
  if (mark->tail_size > 0) {
    file.Seek(mark->records_end);
    std::size_t got = 0;
    if (Status status = file.Read(mark->tail.data(), mark->tail_size, &got); !status.ok()) {
      return status;
    }
    mark->tail_size = got;
  }
  return file.Seek(mark->records_end);
}

// Cuts `file` back to where MarkEnd found it, on disk.
void CutBack(File& file, const FileMark& mark) {
  if (!mark.existed || file.Seek(mark.records_end) != dos::kOk) return;
  file.Truncate();
  if (mark.tail_size > 0) file.Write(mark.tail.data(), mark.tail_size);
  file.Sync();
}

// The export list by name: it may not exist yet.
Status MarkList(FileSystem& files, const std::string& name, FileMark* mark) {
  *mark = FileMark();
  if (!msg::FileExists(files, name)) return Status::Ok();
  File list(files);
  if (Status status = list.OpenExisting(name, kReadOnlyDenyNone, Links::kRefused); !status.ok()) {
    return status;
  }
  return MarkEnd(list, kHudsonMailListEntrySize, mark);
}

void CutBackList(FileSystem& files, const std::string& name, const FileMark& mark) {
  if (!mark.existed) {
    if (msg::FileExists(files, name)) DeleteFile(files, name);
    return;
  }
  File list(files);
  if (list.OpenExisting(name, kReadWriteDenyNone, Links::kRefused) == dos::kOk) {
    CutBack(list, mark);
  }
}

}  // namespace

void HudsonMessageBase::PutChar(char c) {
  // A cursor that SetTextPosition put outside the buffer takes nothing.
  if (text_block_ < 1 || text_block_ > kHudsonMaxBlocks || text_offset_ > kHudsonBlockText) {
    text_cut_ = true;
    return;
  }
  if (text_offset_ == kHudsonBlockText) {
    if (text_block_ == kHudsonMaxBlocks) {
      // 64 blocks are full: the byte is dropped and does not count as the text's last byte.
      text_cut_ = true;
      return;
    }
    Block(text_block_)[0] = static_cast<std::uint8_t>(kHudsonBlockText);
    ++text_block_;
    text_offset_ = 0;
  }
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte == kCr) {
    last_was_cr_ = true;
  } else if (byte != kLf && byte != kSoftCr) {
    last_was_cr_ = false;
  }
  ++text_offset_;
  Block(text_block_)[text_offset_] = byte;
}

void HudsonMessageBase::FinishText() {
  if (text_block_ < 1) text_block_ = 1;
  if (text_block_ > kHudsonMaxBlocks) text_block_ = kHudsonMaxBlocks;
  if (text_offset_ > kHudsonBlockText) text_offset_ = kHudsonBlockText;
  if (!last_was_cr_) {
    if (text_block_ == kHudsonMaxBlocks && text_offset_ == kHudsonBlockText) {
      // No room left: the last byte gives way, so that the text still ends with CR.
      Block(text_block_)[text_offset_] = kCr;
      last_was_cr_ = true;
      text_cut_ = true;
    } else {
      PutChar(static_cast<char>(kCr));
    }
  }
  header_.SetBlockCount(text_block_);
  std::uint8_t* block = Block(text_block_);
  block[0] = static_cast<std::uint8_t>(text_offset_);
  // Bytes after the text carry no meaning; they are written as zeros rather than whatever an
  // earlier message left in the buffer.
  std::fill(block + 1 + text_offset_, block + kHudsonBlockSize, 0);
}

void HudsonMessageBase::ApplyMailKind() {
  switch (mail_kind_) {
    case kLocalMail:
      header_.SetMsgFlag(HudsonHeader::kUnmovedNetMailBit, false);
      header_.SetMsgFlag(HudsonHeader::kNetMailBit, false);
      header_.SetMsgFlag(HudsonHeader::kUnmovedEchoMailBit, false);
      break;
    case kEchoMail:
      header_.SetMsgFlag(HudsonHeader::kUnmovedNetMailBit, false);
      header_.SetMsgFlag(HudsonHeader::kNetMailBit, false);
      if (echo_pending_) header_.SetMsgFlag(HudsonHeader::kUnmovedEchoMailBit, true);
      break;
    case kNetMail:
      header_.SetMsgFlag(HudsonHeader::kUnmovedEchoMailBit, false);
      header_.SetMsgFlag(HudsonHeader::kNetMailBit, true);
      if (echo_pending_) header_.SetMsgFlag(HudsonHeader::kUnmovedNetMailBit, true);
      break;
    default:
      break;
  }
}

// What a save found and did, so that a save that fails can put every file back as it found it.
struct HudsonMessageBase::SaveState {
  bool took_lock = false;
  HudsonInfo info_before;
  std::uint32_t blocks_found = 0;  // of MSGTXT.BBS, before the cut of a stopped save
  bool info_written = false;
  FileMark header_mark, to_index_mark, index_mark, text_mark, list_mark;
  std::string list_name;  // the export list, once a save has marked it
};

std::uint16_t HudsonMessageBase::SaveMessage() {
  if (const std::uint16_t refused = CheckRoomToSave(); refused != 0) return refused;

  FinishText();
  ApplyMailKind();
  header_.SetBoard(static_cast<std::uint8_t>(board_));

  SaveState save;
  save.took_lock = !locked_;
  if (save.took_lock && !LockBase()) return Failed(kLockError);
  save.info_before = info_;
  bool counted_again = false;
  if (const std::uint16_t result = PrepareBaseForSave(&save, &counted_again); result != 0) {
    RestoreTextLength(save.blocks_found);
    info_ = save.info_before;
    if (save.took_lock) ReleaseLock();
    return result;
  }
  if (const std::uint16_t result = AppendSavedMessage(&save, counted_again); result != 0) {
    UndoSave(save);
    return result;
  }
  return FinishSave(save);
}

std::uint16_t HudsonMessageBase::CheckRoomToSave() {
  std::uint32_t text_records = 0;
  if (const Status failed = text_file_.SizeInRecords(&text_records); !failed.ok())
    return Failed(failed);
  if (text_records > kMaxTextRecords) return Failed(kTextFileFull);
  // BoardCounts has no entry for any other board; nothing is written.
  if (!BoardValid()) return Failed(kBoardOutOfRange);
  return 0;
}

std::uint16_t HudsonMessageBase::PrepareBaseForSave(SaveState* save, bool* counted_again) {
  // What a stopped save left goes first, so that the new records follow the saved ones, and
  // counters that are behind the messages are counted again.
  std::uint16_t result = Failed(text_file_.SizeInRecords(&save->blocks_found));
  if (result == 0) result = CutTornSave(counted_again);
  // Numbers are 16-bit, and 65535 marks a deleted message in MSGIDX.BBS: a base whose next
  // number would be 65535 or wrap to 0 takes no message.
  if (result == 0 && info_.HighestNumber() >= HudsonIndexRecord::kDeletedNumber - 1) {
    result = Failed(kNoMessageNumberLeft);
  }
  return result;
}

void HudsonMessageBase::RestoreTextLength(std::uint32_t blocks_found) {
  // A save that fails leaves the text file no longer than it found it: the blocks that the cut
  // of a stopped save keeps for a last message whose text another program cut short are made
  // for a save that goes on, and would make that message read whole if they stayed.
  std::uint32_t blocks_now = 0;
  if (text_file_.SizeInRecords(&blocks_now) == dos::kOk && blocks_now > blocks_found &&
      text_file_.Seek(blocks_found) == dos::kOk && text_file_.file().Truncate() == dos::kOk) {
    text_file_.file().Sync();
  }
}

std::uint16_t HudsonMessageBase::MarkFileEnds(SaveState* save) {
  if (const std::uint16_t result = SeekFilesToEnd(); result != 0) return result;
  if (const Status status = MarkEnd(header_file_.file(), HudsonHeader::kSize, &save->header_mark);
      !status.ok()) {
    return Failed(status);
  }
  if (const Status status =
          MarkEnd(to_index_file_.file(), HudsonAddressee::kSize, &save->to_index_mark);
      !status.ok()) {
    return Failed(status);
  }
  if (const Status status =
          MarkEnd(index_file_.file(), HudsonIndexRecord::kSize, &save->index_mark);
      !status.ok()) {
    return Failed(status);
  }
  return Failed(MarkEnd(text_file_.file(), kHudsonBlockSize, &save->text_mark));
}

std::uint16_t HudsonMessageBase::AppendSavedMessage(SaveState* save, bool counted_again) {
  // Counted again, the counters are on disk before any record is appended: a stop after this
  // leaves the records of this save above them, where the next save cuts them off.
  if (counted_again && save->took_lock) {
    save->info_written = true;
    if (WriteInfo() != 0) return Failed(kLockError);
  }
  if (const std::uint16_t result = MarkFileEnds(save); result != 0) return result;

  header_.SetFirstBlock(static_cast<std::uint16_t>(save->text_mark.records_end / kHudsonBlockSize));
  info_.SetHighestNumber(static_cast<std::uint16_t>(info_.HighestNumber() + 1));
  header_.SetMsgNumber(info_.HighestNumber());
  info_.SetMessageCount(static_cast<std::uint16_t>(info_.MessageCount() + 1));
  info_.SetBoardCount(board_, static_cast<std::uint16_t>(info_.BoardCount(board_) + 1));
  if (const std::uint16_t result = AppendRecords(); result != 0) return result;
  // The records are on disk before the counters name them.
  for (RecordFile* file : {&text_file_, &header_file_, &to_index_file_, &index_file_}) {
    if (const std::uint16_t result = Failed(file->file().Sync()); result != 0) return result;
  }

  std::string_view list_file;
  if (mail_kind_ == kEchoMail) list_file = kHudsonEchoMailList;
  if (mail_kind_ == kNetMail) list_file = kHudsonNetMailList;
  if (!list_file.empty() && echo_pending_) {
    save->list_name = FileName(list_file);
    if (const Status status = MarkList(files(), save->list_name, &save->list_mark); !status.ok()) {
      return Failed(status);
    }
    const auto header_record =
        static_cast<std::uint16_t>(save->header_mark.records_end / HudsonHeader::kSize);
    if (const std::uint16_t result = AppendToMailList(list_file, header_record); result != 0) {
      return result;
    }
  }

  if (save->took_lock) {
    save->info_written = true;
    if (WriteInfo() != 0) return Failed(kLockError);
  }
  return 0;
}

void HudsonMessageBase::UndoSave(const SaveState& save) {
  // Whatever was appended goes again, and the counters stay as the other nodes left them.
  CutBack(header_file_.file(), save.header_mark);
  CutBack(to_index_file_.file(), save.to_index_mark);
  CutBack(index_file_.file(), save.index_mark);
  CutBack(text_file_.file(), save.text_mark);
  RestoreTextLength(save.blocks_found);
  if (!save.list_name.empty()) CutBackList(files(), save.list_name, save.list_mark);
  info_ = save.info_before;
  if (save.info_written) WriteInfo();
  if (save.took_lock) ReleaseLock();
}

std::uint16_t HudsonMessageBase::FinishSave(const SaveState& save) {
  std::uint16_t result = 0;
  if (save.took_lock) {
    locked_ = false;
    if (TryUnlockRange(info_file_, kLockOffset, kLockLength) != 0) result = Failed(kLockError);
  }
  text_records_ = std::max<std::uint32_t>(
      text_records_, static_cast<std::uint32_t>(save.text_mark.records_end / kHudsonBlockSize) +
                         header_.BlockCount());
  position_ = static_cast<std::uint16_t>(save.header_mark.records_end / HudsonHeader::kSize);
  return result;
}

std::uint16_t HudsonMessageBase::AppendRecords() {
  const std::uint16_t blocks = header_.BlockCount();
  const auto text = std::span<const std::uint8_t>(text_buffer_).first(blocks * kHudsonBlockSize);
  if (IoResult rc = WriteRecords(text_file_, text, blocks); !rc.ok()) return Failed(rc);
  if (IoResult rc = WriteRecords(header_file_, header_.bytes(), 1); !rc.ok()) return Failed(rc);
  const HudsonAddressee addressee = HudsonAddressee::FromHeader(header_, header_.ToName());
  if (IoResult rc = WriteRecords(to_index_file_, addressee.bytes(), 1); !rc.ok()) return Failed(rc);
  const HudsonIndexRecord index(header_.MsgNumber(), header_.Board());
  return Failed(WriteRecords(index_file_, index.bytes(), 1));
}

std::uint16_t HudsonMessageBase::AppendToMailList(std::string_view list_name,
                                                  std::uint16_t header_record) {
  const std::string name = FileName(list_name);
  const bool created_here = !msg::FileExists(files(), name);
  if (created_here) {
    // Created without truncating, in case another node makes it at the same moment.
    File created(files());
    if (const Status failed = created.OpenOrCreate(name, Links::kRefused); !failed.ok())
      return Failed(failed);
    if (const Status failed = created.Close(); !failed.ok()) return Failed(failed);
  }
  RecordFile list(files());
  if (IoResult rc = OpenExisting(list, name, kHudsonMailListEntrySize, kReadWriteDenyNone);
      !rc.ok()) {
    return Failed(rc);
  }
  std::uint32_t entries = 0;
  Status status = list.SizeInRecords(&entries);
  if (status.ok()) status = list.Seek(entries);
  if (!status.ok()) return Failed(status);
  std::array<std::uint8_t, kHudsonMailListEntrySize> entry;
  EncodeFixed16(entry.data(), header_record);
  if (IoResult written = WriteRecords(list, entry, 1); !written.ok()) return Failed(written);
  if (const Status failed = list.file().Sync(); !failed.ok()) return Failed(failed);
  if (const Status failed = list.Close(); !failed.ok()) return Failed(failed);
  return created_here ? Failed(SyncDirectoryOf(files(), name)) : 0;
}

std::uint16_t HudsonMessageBase::WriteAddresseeAndIndex(std::string_view addressee,
                                                        std::uint16_t number, std::uint8_t board) {
  const IoResult rc =
      WriteRecords(to_index_file_, HudsonAddressee::FromHeader(header_, addressee).bytes(), 1);
  if (!rc.ok()) return Failed(rc);
  return Failed(WriteRecords(index_file_, HudsonIndexRecord(number, board).bytes(), 1));
}

void HudsonMessageBase::RewriteHeader() {
  std::string addressee = IsReceived() ? std::string(kReceivedAddressee) : header_.ToName();
  if (IsDeleted()) addressee = kDeletedAddressee;
  const std::uint16_t number =
      IsDeleted() ? HudsonIndexRecord::kDeletedNumber : header_.MsgNumber();
  last_error_ = SeekFilesToRecord(position_);
  if (last_error_ == 0) last_error_ = Failed(WriteRecords(header_file_, header_.bytes(), 1));
  if (last_error_ == 0) last_error_ = WriteAddresseeAndIndex(addressee, number, header_.Board());
}

void HudsonMessageBase::DeleteMessage() {
  const std::uint8_t board = header_.Board();
  const bool took_lock = !locked_;
  if (!LockBase()) return;  // the lock's error is in the last error

  std::uint16_t rc = SeekFilesToRecord(position_);
  if (rc == 0) {
    HudsonHeader fresh;
    std::uint32_t got = 0;
    if (const IoResult read = ReadRecords(header_file_, fresh.bytes(), 1, &got); !read.ok()) {
      rc = Failed(read);
    } else if (got != 1) {
      rc = Failed(dos::kReadPastEnd);
    } else {
      header_ = fresh;
      header_.SetMsgFlag(HudsonHeader::kDeletedBit, true);
    }
  }
  if (rc == 0) rc = SeekFilesToRecord(position_);
  if (rc == 0) rc = Failed(WriteRecords(header_file_, header_.bytes(), 1));
  if (rc == 0)
    rc = WriteAddresseeAndIndex(kDeletedAddressee, HudsonIndexRecord::kDeletedNumber, board);
  last_error_ = rc;

  if (!took_lock) return;
  if (rc != 0) {
    // Nothing to count: the lock is given up at once rather than held until the base closes.
    ReleaseLock();
  } else if (!UnlockBase()) {
    last_error_ = Failed(kLockError);
  }
}

}  // namespace kvot::msg
