// HudsonMessageBase: loading headers and texts, the walk over a board, the addressee scan, the
// last-read file and the board highs.  Everything here reads the files as other programs left
// them, so every count and length from disk is checked before it is used.
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "msgbase/hudson_base.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

// A position is a 16-bit record number: records after these are out of reach.
constexpr std::uint32_t kReachableRecords = 65536;
// A batch is 250 index records of 3 bytes, 750 bytes on the stack in ComputeBoardHighs.
constexpr std::size_t kBoardHighsBatch = 250;
// A user number whose record would lie beyond what the file routines address.
constexpr std::uint16_t kRangeError = 201;

// The byte offset of user record `user` when the file can hold it.
bool LastReadOffset(std::int32_t user, std::uint32_t* offset, std::int64_t* end) {
  // Both outputs mean something only when true is returned. User 0 gives offset 0 and end 400;
  // user 2 gives offset 800 and end 1200.
  if (user < 0) return false;
  *end = (static_cast<std::int64_t>(user) + 1) * static_cast<std::int64_t>(kHudsonLastReadSize);
  // The product is formed in 64 bits, so no user number can overflow it before this test. The last
  // user that passes is 5368708, whose record ends at byte 2147483600.
  if (*end > std::numeric_limits<std::int32_t>::max()) return false;
  *offset = static_cast<std::uint32_t>(*end - static_cast<std::int64_t>(kHudsonLastReadSize));
  return true;
}

// Board 1 is at byte 0 and board 200 at byte 398, the last word of the record. Callers check the
// board first, because board 0 would wrap to a huge offset.
std::size_t BoardWordOffset(int board) { return 2 * static_cast<std::size_t>(board - 1); }

}  // namespace

// --- Header and text -----------------------------------------------------------------------

bool HudsonMessageBase::ReadHeaderAtPosition() {
  // The header record has no field for points, so those of the message loaded before must not
  // linger.
  orig_point_ = 0;
  dest_point_ = 0;
  std::uint16_t rc = PositionFiles(position_);
  std::span<const std::uint8_t> view;
  if (rc == 0) {
    rc = Failed(header_block_.View(header_file_, position_, 1, &view, HeaderBlockStamp()));
    // A view can succeed and still hold fewer bytes than a header, for instance at the end of the
    // file. Copying it would leave the tail of the previous header in place.
    if (rc == 0 && view.size() != HudsonHeader::kSize) rc = Failed(dos::kReadPastEnd);
  }
  // A header that could not be read is not shown as the one loaded before.
  if (rc == 0) {
    std::copy(view.begin(), view.end(), header_.bytes().begin());
  } else {
    header_ = HudsonHeader();
  }
  last_error_ = rc;
  return rc == 0;
}

// Judges the header already in header_ and sets both last_error_ and the damage mark. An
// index_number of -1 means there is no index record to compare with; real numbers are unsigned
// words, so -1 cannot collide with one.
void HudsonMessageBase::FinishLoadedHeader(std::uint16_t rc, std::int32_t index_number) {
  last_error_ = rc;
  if (rc != 0) {
    SetLoadedDamage(MessageDamage::kHeader);
    return;
  }
  // A header reached by a seek must carry the number of its index record.
  if (index_number >= 0 && index_number != header_.MsgNumber()) {
    SetLoadedDamage(MessageDamage::kHeader);
    return;
  }
  // The size of MSGTXT.BBS is asked again only when a text seems to reach past it.
  const std::uint32_t text_end =
      static_cast<std::uint32_t>(header_.FirstBlock()) + header_.BlockCount();
  // The sum is made in 32 bits: first block 65000 with 1000 blocks ends at 66000, where a 16-bit
  // sum would wrap to 464 and look valid. Asking for the size again allows for text that was added
  // after text_records_ was last set.
  if (text_end > text_records_) text_file_.SizeInRecords(&text_records_);
  SetLoadedDamage(text_end > text_records_ ? MessageDamage::kText : MessageDamage::kNone);
}

void HudsonMessageBase::LoadHeader() {
  const bool read = ReadHeaderAtPosition();
  // The index record is compared only if the walk stopped on this very position. With chunk_start_
  // 200 and chunk_cursor_ 5 that is position 204; a position set in another way passes -1 instead.
  const bool walked = !seek_ended_ && chunk_cursor_ >= 1 && chunk_cursor_ <= chunk_count_ &&
                      chunk_start_ + chunk_cursor_ - 1 == position_;
  FinishLoadedHeader(last_error_, read && walked ? ChunkRecord(chunk_cursor_).MsgNumber() : -1);
}

// Depends on the header already loaded, since the first block and the block count come from it.
// loaded_blocks_ is cleared first, so after a failed seek or read NextTextChar finds no block to
// read.
void HudsonMessageBase::LoadText() {
  SetLastLineWrapped(false);
  last_error_ = 0;
  loaded_blocks_ = 0;
  const std::uint32_t wanted =
      std::min<std::uint32_t>(header_.BlockCount(), static_cast<std::uint32_t>(kHudsonMaxBlocks));
  if (text_file_.Seek(header_.FirstBlock()) != dos::kOk) {
    last_error_ = Failed(kTextSeekError);
  } else {
    std::uint32_t got = 0;
    if (const IoResult read = ReadRecords(text_file_, text_buffer_, wanted, &got); !read.ok()) {
      last_error_ = Failed(read);
    } else {
      // Blocks that did arrive stay readable even when the text is short: with 5 wanted and 3
      // read, the error is set and the first 3 can still be walked.
      loaded_blocks_ = static_cast<std::uint16_t>(got);
      if (got < wanted) last_error_ = Failed(kTextShortError);
    }
  }
  text_block_ = 1;
  text_offset_ = 1;
  text_ended_ = false;
}

// The smallest of three bounds wins, so reading stays within blocks that were really loaded. A
// header claiming 70 blocks is held to 64, and to 10 if only 10 were read.
std::uint16_t HudsonMessageBase::TextBlockLimit() const {
  return std::min<std::uint16_t>(
      {header_.BlockCount(), static_cast<std::uint16_t>(kHudsonMaxBlocks), loaded_blocks_});
}

char HudsonMessageBase::NextTextChar() {
  const std::uint16_t limit = TextBlockLimit();
  if (text_offset_ == 0) text_offset_ = 1;  // offset 0 is the length byte, never text
  // Moves past used-up and empty blocks alike. In a block of length 3, offset 4 is beyond the
  // text, so reading goes on at offset 1 of the next block.
  while (text_block_ >= 1 && text_block_ <= limit && Block(text_block_)[0] < text_offset_) {
    ++text_block_;
    text_offset_ = 1;
  }
  if (text_block_ < 1 || text_block_ > limit) {
    // The end is noted only when a read finds nothing more, not when the last character is handed
    // out. A text byte may itself be zero, so callers need AtTextEnd to tell the two apart.
    text_ended_ = true;
    ++text_offset_;
    return '\0';
  }
  // The length byte is at most 255, so the offset stays inside the block.
  const auto c = static_cast<char>(Block(text_block_)[text_offset_]);
  ++text_offset_;
  return c;
}

bool HudsonMessageBase::AtTextEnd() const { return text_ended_; }

std::int32_t HudsonMessageBase::GetTextPosition() const {
  // The block goes in the high word and the offset in the low one: block 2, offset 5 gives 131077.
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(text_block_) << 16) | text_offset_);
}

// The position is not checked here. NextTextChar copes with any value: offset 0 becomes 1, an
// offset past the block's length moves to the next block, and a block out of range ends the text.
void HudsonMessageBase::SetTextPosition(std::int32_t position) {
  const auto value = static_cast<std::uint32_t>(position);
  text_block_ = static_cast<std::uint16_t>(value >> 16);
  text_offset_ = static_cast<std::uint16_t>(value);
}

// --- The walk over one board ---------------------------------------------------------------

std::uint32_t HudsonMessageBase::ReadIndexChunk(std::uint32_t start, std::uint32_t count) {
  if (start >= kReachableRecords) return 0;
  // Keeps every position within 16 bits: a start of 65500 with a count of 200 is cut to 36
  // records.
  count = std::min(count, kReachableRecords - start);
  std::uint32_t got = 0;
  if (!index_block_.Read(index_file_, start, count, index_chunk_, &got, IndexBlockStamp()).ok()) {
    // The caller gets 0 here just as at the end of the index; only last_error_ tells the two
    // apart.
    last_error_ = Failed(kIndexReadError);
    return 0;
  }
  return got;
}

// The cursor counts from 1, so cursor 3 decodes the bytes from offset 6. It must lie within 1 to
// chunk_count_, as older bytes may remain in the buffer beyond that.
HudsonIndexRecord HudsonMessageBase::ChunkRecord(std::uint16_t cursor) const {
  return HudsonIndexRecord::Decode(
      std::span(index_chunk_).subspan((cursor - 1u) * HudsonIndexRecord::kSize));
}

bool HudsonMessageBase::IndexMatches(std::uint16_t cursor, bool rising) {
  if (cursor < 1 || cursor > chunk_count_) return false;
  const HudsonIndexRecord record = ChunkRecord(cursor);
  if (record.IsDeleted() || record.Board() != board_) return false;
  // The comparison is strict, so the walk neither returns the same number twice nor turns back.
  // After message 10 a rising walk accepts 11 or more and a falling one 9 or less.
  const bool in_order =
      rising ? record.MsgNumber() > last_seek_number_ : record.MsgNumber() < last_seek_number_;
  return in_order && Saved(record.MsgNumber());
}

void HudsonMessageBase::SetPositionFromWalk() {
  // After a walk that ran off the front, start and cursor are both 0 and this gives 65535. Ask
  // SeekFound before using the position.
  position_ = static_cast<std::uint16_t>(chunk_start_ + chunk_cursor_ - 1);
}

void HudsonMessageBase::SeekFrom(std::int32_t number) {
  ForgetReadBlocks();
  last_error_ = 0;
  chunk_start_ = 0;
  chunk_cursor_ = 0;
  seek_ended_ = false;
  chunk_count_ = static_cast<std::uint16_t>(ReadIndexChunk(0, kIndexChunkRecords));
  // One less than the number asked for, because IndexMatches wants a greater one: SeekFrom(5) sets
  // 4 and so can stop at 5. The 64-bit subtraction keeps the lowest 32-bit number from wrapping.
  last_seek_number_ = static_cast<std::int64_t>(number) - 1;
  SeekNext();
}

void HudsonMessageBase::SeekNext() {
  for (;;) {
    ++chunk_cursor_;
    if (chunk_cursor_ > chunk_count_) {
      // The next chunk starts after the records really read, not after a full chunk. At the end
      // the count is 0, so a further call asks for the same place again.
      chunk_start_ += chunk_count_;
      chunk_count_ = static_cast<std::uint16_t>(ReadIndexChunk(chunk_start_, kIndexChunkRecords));
      chunk_cursor_ = 1;
    }
    if (chunk_count_ == 0) {
      seek_ended_ = true;
      break;
    }
    if (IndexMatches(chunk_cursor_, /*rising=*/true)) {
      seek_ended_ = false;
      break;
    }
  }
  if (!seek_ended_) {
    // Updated only on a find. After the end it still holds the last number found, and SeekPrevious
    // continues below that.
    last_seek_number_ = ChunkRecord(chunk_cursor_).MsgNumber();
  }
  SetPositionFromWalk();
}

void HudsonMessageBase::SeekPrevious() {
  seek_ended_ = false;
  // One past the last record is the highest useful cursor, as the step back then lands on the
  // chunk's last record. With an empty chunk the cursor becomes 1, which leads to the chunk
  // before.
  if (chunk_cursor_ > chunk_count_ + 1)
    chunk_cursor_ = static_cast<std::uint16_t>(chunk_count_ + 1);
  for (;;) {
    if (chunk_cursor_ <= 1) {
      if (chunk_start_ == 0) {
        // Cursor 0 lets a following SeekNext begin again with the first record of this chunk.
        chunk_cursor_ = 0;
        seek_ended_ = true;
        break;
      }
      // Near the front the step shrinks to what is left, so chunk_start_ reaches 0 exactly and
      // cannot wrap below it.
      const std::uint32_t step =
          std::min<std::uint32_t>(chunk_start_, static_cast<std::uint32_t>(kIndexChunkRecords));
      chunk_start_ -= step;
      chunk_count_ = static_cast<std::uint16_t>(ReadIndexChunk(chunk_start_, step));
      chunk_cursor_ = chunk_count_;
      // The start has already moved down, so this loop still ends at the front of the file.
      if (chunk_cursor_ == 0) continue;  // nothing read there: step back further
    } else {
      --chunk_cursor_;
    }
    if (IndexMatches(chunk_cursor_, /*rising=*/false)) break;
  }
  if (!seek_ended_) {
    last_seek_number_ = ChunkRecord(chunk_cursor_).MsgNumber();
  }
  SetPositionFromWalk();
}

bool HudsonMessageBase::SeekFound() const { return !seek_ended_; }

// --- The walk over every board -------------------------------------------------------------

void HudsonMessageBase::ForEachMessageOfEveryBoard(std::uint32_t first, bool first_of_each_board,
                                                   const BoardVisitor& visit) {
  ForgetReadBlocks();
  last_error_ = 0;
  // The single-board walk is emptied here. Otherwise LoadHeader, called from a visitor, could
  // compare the message with a record of an unrelated chunk.
  seek_ended_ = true;
  chunk_count_ = 0;
  chunk_cursor_ = 0;
  const std::vector<WalkedMessage> met = MessagesOfEveryBoard(first, first_of_each_board);

  // The headers, a group of messages at a time: read in file order, visited in board order.
  constexpr std::size_t kGroup = 8192;
  std::vector<HudsonHeader> headers;
  std::vector<std::uint16_t> results;
  // board_ follows the message being visited, so it is put back on both ways out, including when
  // the visitor returns false to stop.
  const std::int32_t own_board = board_;
  for (std::size_t begin = 0; begin < met.size(); begin += kGroup) {
    const std::size_t end = std::min(met.size(), begin + kGroup);
    ReadHeadersOfGroup(met, begin, end, &headers, &results);
    for (std::size_t i = begin; i < end; ++i) {
      board_ = met[i].board;
      position_ = met[i].position;
      PositionFiles(position_);
      orig_point_ = 0;
      dest_point_ = 0;
      header_ = headers[i - begin];
      // Index and header are read at different moments. Passing the index number marks a header
      // that no longer belongs to it as damaged.
      FinishLoadedHeader(results[i - begin], met[i].number);
      if (!visit(*this, met[i].board)) {
        board_ = own_board;
        return;
      }
    }
  }
  board_ = own_board;
}

std::vector<HudsonMessageBase::WalkedMessage> HudsonMessageBase::MessagesOfEveryBoard(
    std::uint32_t first, bool first_of_each_board) {
  std::vector<WalkedMessage> met;
  // Indexed by the board number itself, hence one extra element; element 0 stays unused.
  std::array<std::int64_t, kHudsonBoards + 1> last_number;
  last_number.fill(static_cast<std::int64_t>(first) - 1);
  std::array<bool, kHudsonBoards + 1> board_met{};
  const std::uint32_t block = ReadBlock::kMinimumBytes / HudsonIndexRecord::kSize;
  for (std::uint32_t start = 0; start < kReachableRecords;) {
    std::span<const std::uint8_t> view;
    const std::uint32_t wanted = std::min(block, kReachableRecords - start);
    if (!index_block_.View(index_file_, start, wanted, &view, IndexBlockStamp()).ok()) {
      last_error_ = Failed(kIndexReadError);
      break;
    }
    const auto records = static_cast<std::uint32_t>(view.size() / HudsonIndexRecord::kSize);
    for (std::uint32_t i = 0; i < records; ++i) {
      const auto record = HudsonIndexRecord::Decode(view.subspan(i * HudsonIndexRecord::kSize));
      const int board = record.Board();
      // The board byte can be as high as 255, so this test must come before it indexes the two
      // arrays.
      if (record.IsDeleted() || !IsHudsonBoard(board)) continue;
      if (first_of_each_board && board_met[board]) continue;
      // Each board follows the rising rule of SeekNext on its own. From first 1, numbers 5, 9, 7,
      // 12 on one board yield 5, 9 and 12.
      if (record.MsgNumber() <= last_number[board] || !Saved(record.MsgNumber())) continue;
      last_number[board] = record.MsgNumber();
      board_met[board] = true;
      met.push_back({static_cast<std::uint16_t>(start + i), record.MsgNumber(),
                     static_cast<std::uint8_t>(board)});
    }
    if (records < wanted) break;  // the end of the index
    start += records;
  }
  // Must be stable: messages of one board keep their file order and with it their rising numbers.
  // Boards 2, 1, 2 at positions 0, 1, 2 come out as positions 1, 0, 2.
  std::stable_sort(met.begin(), met.end(), [](const WalkedMessage& a, const WalkedMessage& b) {
    return a.board < b.board;
  });
  return met;
}

void HudsonMessageBase::ReadHeadersOfGroup(const std::vector<WalkedMessage>& met, std::size_t begin,
                                           std::size_t end, std::vector<HudsonHeader>* headers,
                                           std::vector<std::uint16_t>* results) {
  std::vector<std::size_t> order(end - begin);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = begin + i;
  // Sorting indexes instead of the messages lets the file be read front to back, while each result
  // still goes to the slot of its message in board order.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return met[a].position < met[b].position; });
  headers->assign(order.size(), HudsonHeader());
  results->assign(order.size(), 0);
  for (std::size_t i : order) {
    std::span<const std::uint8_t> view;
    std::uint16_t rc =
        Failed(header_block_.View(header_file_, met[i].position, 1, &view, HeaderBlockStamp()));
    if (rc == 0 && view.size() != HudsonHeader::kSize) rc = Failed(dos::kReadPastEnd);
    // A header that fails stays blank, and its code in results makes FinishLoadedHeader mark that
    // message alone.
    if (rc == 0) std::copy(view.begin(), view.end(), (*headers)[i - begin].bytes().begin());
    (*results)[i - begin] = rc;
  }
}

// --- The addressee scan --------------------------------------------------------------------

void HudsonMessageBase::FindToFirst(std::string_view name, std::string_view alias) {
  ForgetReadBlocks();
  to_scan_count_ = 0;
  to_scan_start_ = 0;
  // With a count of 0, FindToNext steps past this cursor at once and loads the first records from
  // position 0.
  to_scan_cursor_ = 1;
  to_scan_found_ = false;
  const std::size_t capacity = HudsonAddressee::kSize - 1;
  // A record holds 35 characters at most, so a longer name is cut to that length; uncut it could
  // never equal an addressee.
  to_scan_name_ = UpperStr(StripBoth(name, ' ')).substr(0, capacity);
  to_scan_alias_ = UpperStr(StripBoth(alias, ' ')).substr(0, capacity);
  FindToNext();
}

void HudsonMessageBase::FindToNext() {
  ++to_scan_cursor_;
  to_scan_found_ = false;
  for (;;) {
    if (to_scan_cursor_ > to_scan_count_) {
      to_scan_start_ += to_scan_count_;
      to_scan_cursor_ = 1;
      to_scan_count_ = 0;
      if (to_scan_start_ < kReachableRecords) {
        const std::uint32_t wanted = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(kToScanRecords), kReachableRecords - to_scan_start_);
        std::uint32_t got = 0;
        if (to_index_block_
                .Read(to_index_file_, to_scan_start_, wanted, to_scan_records_, &got,
                      IndexBlockStamp())
                .ok()) {
          to_scan_count_ = static_cast<std::uint16_t>(got);
        } else {
          last_error_ = Failed(kIndexReadError);
        }
      }
    }
    // Reached at the end of the file and after a failed read alike; last_error_ is set only by the
    // latter.
    if (to_scan_count_ == 0) break;
    const std::string addressee = UpperStr(
        HudsonAddressee::Decode(
            std::span(to_scan_records_).subspan((to_scan_cursor_ - 1u) * HudsonAddressee::kSize))
            .Text());
    if (addressee == to_scan_name_ || addressee == to_scan_alias_) {
      position_ = static_cast<std::uint16_t>(to_scan_start_ + to_scan_cursor_ - 1);
      // The addressee record only picks candidates; the header decides. Each candidate overwrites
      // position_ and header_, even one that is then passed over.
      if (ReadHeaderAtPosition() && !IsReceived() && Saved(header_.MsgNumber())) {
        to_scan_found_ = true;
        break;
      }
    }
    ++to_scan_cursor_;
  }
}

bool HudsonMessageBase::FindToFound() const { return to_scan_found_; }

// --- Last read and board highs -------------------------------------------------------------

std::int32_t HudsonMessageBase::GetLastRead(std::int32_t user) {
  std::uint32_t offset = 0;
  std::int64_t end = 0;
  if (!BoardValid() || !LastReadOffset(user, &offset, &end)) return 0;
  const std::string name = FileName(kHudsonLastReadFile);
  // A file too short for this user means no record yet, which reads as 0. User 2 needs 1200 bytes.
  if (FileSizeOf(files(), name) < end) return 0;
  std::array<std::uint8_t, kHudsonLastReadSize> record{};
  if (ReadFileBlock(files(), name, record, offset) != 0) return 0;
  return DecodeFixed16(record.data() + BoardWordOffset(board_));
}

void HudsonMessageBase::SetLastRead(std::int32_t user, std::int32_t value) {
  std::uint32_t offset = 0;
  std::int64_t end = 0;
  if (!BoardValid()) {
    last_error_ = Failed(kBoardOutOfRange);
    return;
  }
  if (!LastReadOffset(user, &offset, &end)) {
    last_error_ = Failed(kRangeError);
    return;
  }
  const std::string name = FileName(kHudsonLastReadFile);
  last_error_ = 0;
  if (FileSizeOf(files(), name) < end)
    last_error_ = Failed(ExtendFile(files(), name, static_cast<std::uint32_t>(end)));
  std::array<std::uint8_t, kHudsonLastReadSize> record{};
  // The whole 400-byte record is read before one word is changed, so writing it back keeps the
  // user's other 199 boards.
  if (last_error_ == 0) last_error_ = Failed(ReadFileBlock(files(), name, record, offset));
  if (last_error_ != 0) return;
  EncodeFixed16(record.data() + BoardWordOffset(board_), static_cast<std::uint16_t>(value));
  last_error_ = Failed(WriteFileBlock(files(), name, record, offset));
}

std::uint16_t HudsonMessageBase::ReadLastReadRecord(std::int32_t user, HudsonBoardWords* record) {
  // Zeroed first, so every failure leaves zeros. Unlike GetLastRead, a missing record is reported,
  // as kReadPastEnd.
  record->fill(0);
  std::uint32_t offset = 0;
  std::int64_t end = 0;
  const std::string name = FileName(kHudsonLastReadFile);
  if (!LastReadOffset(user, &offset, &end) || FileSizeOf(files(), name) < end)
    return Failed(dos::kReadPastEnd);
  std::array<std::uint8_t, kHudsonLastReadSize> bytes{};
  const std::uint16_t rc = Failed(ReadFileBlock(files(), name, bytes, offset));
  if (rc == 0) {
    for (std::size_t i = 0; i < record->size(); ++i) {
      (*record)[i] = DecodeFixed16(bytes.data() + 2 * i);
    }
  }
  return rc;
}

void HudsonMessageBase::ComputeBoardHighs(HudsonBoardWords* highs) {
  highs->fill(0);
  // A file object of its own leaves the chunk and position of a walk in progress alone.
  RecordFile index(files());
  last_error_ = Failed(
      OpenExisting(index, FileName(kHudsonIndexFile), HudsonIndexRecord::kSize, kReadOnlyDenyNone));
  if (last_error_ != 0) return;
  std::array<std::uint8_t, kBoardHighsBatch * HudsonIndexRecord::kSize> batch;
  for (;;) {
    std::uint32_t got = 0;
    last_error_ = Failed(ReadRecords(index, batch, kBoardHighsBatch, &got));
    if (last_error_ != 0) break;
    for (std::uint32_t i = 0; i < got; ++i) {
      const auto record =
          HudsonIndexRecord::Decode(std::span(batch).subspan(i * HudsonIndexRecord::kSize));
      if (record.IsDeleted() || !IsHudsonBoard(record.Board())) continue;
      std::uint16_t& high = (*highs)[record.Board() - 1u];
      // Takes the maximum because numbers need not rise in the file. Saved is not asked here, so a
      // high may belong to a message the walks pass over.
      high = std::max(high, record.MsgNumber());
    }
    // A short batch is the end. If the file holds an exact multiple of 250 records, one more read
    // returns 0 and ends the loop.
    if (got < kBoardHighsBatch) break;
  }
  index.Close();
}

}  // namespace kvot::msg
