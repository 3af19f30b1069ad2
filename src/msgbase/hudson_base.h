// HudsonMessageBase: the MessageBase over a Hudson Message Base directory (five shared files for
// up to 200 boards, the per-user last-read file and the export lists; layouts in
// hudson_records.cpp).
//
// The BBS on every node and the mail programs use the same files at the same time.  Writers
// serialise on a one-byte region lock at offset 406 of MSGINFO.BBS (the byte just after its
// record), taken with up to 150 attempts 100 ms apart; the counters are re-read once the lock is
// held and written back before it is released, so each writer sees the others' increments.
// Every file is opened deny-none, and after a save the five files are committed to disk so that
// other nodes see the new message at once.  Reading takes no lock.
//
// A save writes MSGINFO.BBS last: a message numbered above its HighestNumber is one whose save
// was stopped, which readers pass over and the next save cuts off (hudson_repair.cpp).  A save
// that fails once it holds the lock leaves the base as it was: the records it appended are cut
// off again (MSGHDR, MSGTOIDX, MSGIDX, MSGTXT and the export list), MSGINFO.BBS keeps its old
// counters, and a lock the save took is released at once.
//
// Errors of operations without a result (loading, seeking, rewriting, deleting, last-read) go
// to LastError().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson_records.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_support.h"
#include "msgbase/read_block.h"
#include "platform/record_file.h"

namespace kvot::msg {

class HudsonMessageBase : public MessageBase {
 public:
  // Error codes of this type besides the DOS and run-time I/O codes.
  // OpenBase: reading MSGINFO.BBS after opening failed.
  static constexpr std::uint16_t kInfoReadError = 1;
  // SaveMessage: taking or releasing the write lock failed.
  static constexpr std::uint16_t kLockError = 5;
  // SaveMessage: MSGTXT.BBS holds more than kMaxTextRecords blocks.
  static constexpr std::uint16_t kTextFileFull = 99;
  // Last error: reading index or addressee records failed.
  static constexpr std::uint16_t kIndexReadError = 1000;
  // Last error: LoadText got fewer blocks than the header's BlockCount (at most 64).
  static constexpr std::uint16_t kTextShortError = 1111;
  // Last error: LoadText could not seek to FirstBlock.
  static constexpr std::uint16_t kTextSeekError = 2222;
  // SaveMessage, SetLastRead: the board named by SetBasePath is not 1 to 200.
  static constexpr std::uint16_t kBoardOutOfRange = 3333;
  // OpenBase: the five files are incomplete or their sizes disagree.
  static constexpr std::uint16_t kBaseDamaged = 5000;
  // SaveMessage: the counters of MSGINFO.BBS are behind the messages (a number in MSGIDX.BBS
  // above its HighestNumber, or more messages than it counts), and the index does not let them
  // be counted again (its numbers do not rise, or disagree with their headers).  Nothing is
  // written.
  static constexpr std::uint16_t kCountersBehind = 5001;

  // A save is refused while MSGTXT.BBS holds more blocks than this (FF00h).
  static constexpr std::uint32_t kMaxTextRecords = 65280;
  // The region that writers lock.
  static constexpr std::uint32_t kLockOffset = 406;
  static constexpr std::uint32_t kLockLength = 1;
  // A message text holds at most 64 blocks of 255 bytes.
  static constexpr std::size_t kMaxTextBytes = kHudsonMaxBlocks * kHudsonBlockText;

  // A new object (directory empty, not opened, not locked, last error 0), or nullptr when its
  // working storage cannot be allocated; no exception escapes.
  static std::unique_ptr<HudsonMessageBase> Create(Env& env);
  ~HudsonMessageBase() override;

  // --- The common operations, in the order of MessageBase ----------------------------------

  // Characters 1-3 are the board number (StrToLong); from the fourth on the directory, cut to
  // 50 characters, with a separator appended.  The board is kept as the number: one outside
  // 1 to 200 can be read from (nothing matches it) but not saved into.
  void SetBasePath(std::string_view path) override;
  // RefusedBase first (nothing is opened or created); then CheckFiles; none of the five files
  // (or a creation that was stopped): CreateBase first; some missing or sizes that disagree:
  // kBaseDamaged (nothing is created).  Then opens the five files
  // read/write deny-none and reads the counters (kInfoReadError when that fails).  A failed open
  // leaves no file open. On a base already open: 0, nothing done.
  std::uint16_t OpenBase() override;
  // Closes the five files (which also releases a lock still held); the first error.
  std::uint16_t CloseBase() override;
  // Creates (truncates) the five files, none through a link: the four record files empty, their
  // names flushed to disk, then MSGINFO.BBS with LowestNumber 1 and zeros, flushed with its
  // name.  A creation stopped at any moment leaves no MSGINFO.BBS of its whole size, which
  // CheckFiles takes for no base.  RefusedBase first; then the first error.
  std::uint16_t CreateBase(std::uint16_t reserved1, std::uint16_t reserved2) override;
  // Takes the write lock and re-reads the counters; true at once when already locked.  A lock
  // whose counters cannot be read is released again (false).
  bool LockBase() override;
  // Writes the counters back and releases the lock; true when both worked or when not locked.
  bool UnlockBase() override;

  // Zone (low byte), net and node into the header, the point into the object; a point other
  // than 0 also appends the control line ^ATOPT <point> (^AFMPT for the origin).
  void SetDestAddress(const NetAddress& address) override;
  void SetOrigAddress(const NetAddress& address) override;
  // Cut to 35, 35 and 72 characters.
  void SetFromName(std::string_view name) override;
  void SetToName(std::string_view name) override;
  void SetSubject(std::string_view subject) override;
  // The low 16 bits are stored.
  void SetCost(std::uint16_t cost) override;
  void SetReplyTo(std::int32_t number) override;
  void SetNextReply(std::int32_t number) override;
  // "12/21/95" is stored as 12-21-95: zero-filled on the left to 8 characters, cut to 8, "-" at
  // the third and sixth.
  void SetPostDate(std::string_view date) override;
  // "15:45:30" is stored as 15:45: zero-filled on the left to 5, cut to 5, ":" at the third.
  void SetPostTime(std::string_view time) override;
  void SetLocalFlag(bool on) override;
  void SetReceivedFlag(bool on) override;
  void SetPrivateFlag(bool on) override;
  void SetCrashFlag(bool on) override;
  void SetKillSentFlag(bool on) override;
  void SetSentFlag(bool on) override;
  void SetFileAttachFlag(bool on) override;
  void SetReceiptRequestFlag(bool on) override;
  void SetAuditRequestFlag(bool on) override;
  void SetIsReceiptFlag(bool on) override;
  void SetFileRequestFlag(bool on) override;

  // Appends one byte, filling blocks of 255.  Once 64 blocks are full further bytes are
  // dropped (TextWasCut() turns true); the saved text then holds the first kMaxTextBytes - 1
  // bytes and a closing CR.
  void PutChar(char c) override;
  // Appends the message at the end of the base under the write lock (unless the caller holds
  // it already): a CR is added unless the text ends with one (an empty text stays one empty
  // block), the mail kind sets the export bits, the header takes the next message number and
  // the board.  In this order, so that a stop or a power cut after any step leaves the base as
  // it was or with the message whole: what a stopped save left is cut off (hudson_repair.cpp);
  // the text blocks, the header, the addressee and the index record are appended and flushed;
  // an echo or net mail message with echo pending is listed in ECHOMAIL.BBS or NETMAIL.BBS,
  // flushed; and, when this call took the lock, the counters are written to MSGINFO.BBS and
  // flushed (else the caller's UnlockBase does that).  0 once all of it is on disk (the position
  // is then the new header record); kTextFileFull or kBoardOutOfRange with nothing written;
  // kLockError when the lock cannot be taken or the counters cannot be written back;
  // kBaseDamaged when headers lack their index records; kCountersBehind when counters that are
  // behind cannot be counted again (CountAgain); otherwise the DOS error of the failing
  // step.  Any failure after the lock was taken leaves all files as they were (see the top of
  // this file).  Should only the release of the lock fail, the message is saved and the result
  // is kLockError all the same.
  std::uint16_t SaveMessage() override;

  // The next byte of the loaded text; past its end byte 0, and AtTextEnd turns true.
  char NextTextChar() override;
  bool AtTextEnd() const override;

  std::string GetFromName() const override;
  std::string GetToName() const override;
  std::string GetSubject() const override;
  std::uint16_t GetCost() const override;
  std::string GetPostDate() const override;
  std::string GetPostTime() const override;
  std::int32_t GetReplyTo() const override;
  std::int32_t GetNextReply() const override;
  std::int32_t GetMsgNumber() const override;
  NetAddress GetOrigAddress() const override;
  NetAddress GetDestAddress() const override;
  bool IsLocal() const override;
  bool IsCrash() const override;
  bool IsKillSent() const override;
  bool IsSent() const override;
  bool IsFileAttach() const override;
  bool IsReceiptRequest() const override;
  bool IsAuditRequest() const override;
  bool IsReceipt() const override;
  bool IsFileRequest() const override;
  bool IsReceived() const override;
  bool IsPrivate() const override;
  bool IsDeleted() const override;
  // Whether echo pending is set in the object (the header has no field for it).
  bool IsEchoed() const override;

  // The MSGHDR.BBS record number (from 0) of the current message; 16 bits are kept.
  std::int32_t GetPosition() const override;
  void SetPosition(std::int32_t position) override;
  // Reads the header at the position; the points become 0.  A header that cannot be read
  // leaves all zero bytes (last error: the DOS error, 100 past the end of MSGHDR.BBS).
  // LoadedDamage: kHeader for a header that cannot be read or, reached by a seek, whose number
  // is not that of its index record; kText for one whose text blocks reach past MSGTXT.BBS.
  void LoadHeader() override;
  // Reads the header's BlockCount (at most 64) blocks from FirstBlock and puts the read cursor
  // at the start; only the blocks actually read are ever given out (last error
  // kTextSeekError, the DOS error, or kTextShortError).
  void LoadText() override;
  // Clears the header to zeros with the texts "* Blank *", "00-00-00" and "00:00", clears the
  // text and echo pending.  The mail kind, the board and the points are kept.
  void BeginMessage() override;
  // The walk over the index of this object's board, in file order with strictly rising
  // (SeekNext) or falling (SeekPrevious) numbers; deleted records never match, nor do those of
  // a save that was stopped (numbered above the HighestNumber of MSGINFO.BBS, read again
  // before one is passed over).  The index is read in chunks of 250 records (last error
  // kIndexReadError when a read fails).
  void SeekFrom(std::int32_t number) override;
  void SeekNext() override;
  void SeekPrevious() override;
  bool SeekFound() const override;
  // The scan of MSGTOIDX.BBS (all boards, batches of 100 records) for records equal to the
  // name or the alias without regard to case (both taken without surrounding blanks, cut to
  // 35), skipping messages already received, whose header cannot be read or whose save was
  // stopped.  A match loads its header.
  void FindToFirst(std::string_view name, std::string_view alias) override;
  void FindToNext() override;
  bool FindToFound() const override;
  std::int32_t GetHighMsgNumber() const override;
  void SetMailKind(std::uint8_t kind) override;
  std::uint16_t GetAreaNumber() const override;
  // Writes the header, its addressee record ("* Received *" when received, "* Deleted *" when
  // deleted, else ToName) and its index record (number FFFFh when deleted) at the position.
  void RewriteHeader() override;
  // Under the write lock (unless the caller holds it): re-reads the header at the position,
  // sets its deleted bit and writes it with "* Deleted *" and the index number FFFFh.  The
  // counters are not changed.  A lock this call took is released whatever the outcome.
  void DeleteMessage() override;
  void SetEchoPending(bool pending) override;
  // MessageCount of a fresh read of MSGINFO.BBS; 0 when it cannot be read.
  std::int32_t CountMessages() const override;
  // The user's word for this board in LASTREAD.BBS (record `user`, from 0); 0 when the file
  // is shorter, the user negative or the board outside 1 to 200.
  std::int32_t GetLastRead(std::int32_t user) override;
  // Stores the low 16 bits of `value` as the user's word for this board, first growing the
  // file with zero records up to that user.  Errors go to the last error.
  void SetLastRead(std::int32_t user, std::int32_t value) override;
  std::int32_t GetTextPosition() const override;
  void SetTextPosition(std::int32_t position) override;

  // --- What a program that posts asks of the base (beyond the interface table) -------------

  std::string_view KindName() const override;
  // ", board N".
  std::string PlaceNote() const override;
  // MSGINFO.BBS is in the directory.
  bool HasBase() const override;
  // The five files of the base.
  std::vector<std::string> FilesASaveWrites() const override;
  // kLinkedBaseFile (any of the five files), or 0.
  std::uint16_t RefusedBase() const override;
  // kTextFileFull, kBoardOutOfRange, kBaseDamaged, kCountersBehind and kLinkedBaseFile.
  std::string ErrorText(std::uint16_t error) const override;

  // --- The operations of this type ----------------------------------------------------------

  // Seek MSGIDX, MSGTOIDX, MSGTXT and MSGHDR after their last whole record; the first error.
  virtual std::uint16_t SeekFilesToEnd();
  // Seek MSGIDX, MSGTOIDX and MSGHDR to that record; the first error.
  virtual std::uint16_t SeekFilesToRecord(std::uint16_t record);
  // 0: the five files exist and agree (MSGINFO.BBS 406 bytes; MSGIDX.BBS, MSGTOIDX.BBS and
  // MSGHDR.BBS hold the same number of whole records, but for one record each at most of a
  // save that was stopped, numbered above the HighestNumber of MSGINFO.BBS); 1: none of them
  // exists, or a creation was stopped (no MSGINFO.BBS of its whole size, the other files empty
  // where they exist); 2: otherwise.
  virtual std::uint16_t CheckFiles();
  // Appends `header_record` as one 16-bit entry to the list file `list_name` in the directory
  // (created when missing); the first error.
  virtual std::uint16_t AppendToMailList(std::string_view list_name, std::uint16_t header_record);
  // Records in the open MSGIDX.BBS; 0 when no directory is set or it is not open.
  virtual std::uint16_t IndexRecordCount();
  // MessageCount and LowestNumber of the counters read at open or lock.
  virtual std::uint16_t GetTotalMessages() const;
  virtual std::uint16_t GetLowMsgNumber() const;
  // The user's whole last-read record (board 1 at index 0).  All zeros and a non-zero result
  // (100) when the file holds no such record; otherwise the result of the read.
  virtual std::uint16_t ReadLastReadRecord(std::int32_t user, HudsonBoardWords* record);
  // The highest undeleted message number of every board 1 to 200 (board 1 at index 0), read
  // from MSGIDX.BBS in batches of 250 records; records of other boards are ignored.
  virtual void ComputeBoardHighs(HudsonBoardWords* highs);

  // --- Not part of the interface table -------------------------------------------------------

  // The walk of every board at once, for a reader that looks at the whole base.  Calls `visit`
  // for the messages of board 1, then of board 2, and so on to 200: each board's messages as
  // SeekFrom(first) and SeekNext on an object of that board meet them (with
  // `first_of_each_board`, only the first of each board), with the header loaded as LoadHeader
  // loads it after such a seek, and the board as this object's board meanwhile.  `visit` returns
  // false to end the walk.  MSGIDX.BBS is read once and the headers in file order, both in
  // blocks, however the boards' messages lie in the files.  A failed read of the index ends the
  // walk there (last error kIndexReadError).  The seek walk is ended afterwards.
  using BoardVisitor = std::function<bool(HudsonMessageBase& base, int board)>;
  void ForEachMessageOfEveryBoard(std::uint32_t first, bool first_of_each_board,
                                  const BoardVisitor& visit);

  // The error of the last load, seek, find, rewrite, delete or last-read operation.
  std::uint16_t LastError() const { return last_error_; }
  // Bytes were dropped from the text being built because 64 blocks were full.
  bool TextWasCut() const { return text_cut_; }

 private:
  explicit HudsonMessageBase(Env& env);

  // Stores an address in the header fields at the given offsets and its point in `*point`;
  // a point that is not 0 also becomes a control line.
  void SetAddress(const NetAddress& address, NumberField<std::uint8_t> zone,
                  NumberField<std::uint16_t> net, NumberField<std::uint16_t> node,
                  std::uint16_t* point, std::string_view point_kludge);

  std::string FileName(std::string_view name) const { return directory_ + std::string(name); }
  bool BoardValid() const { return IsHudsonBoard(board_); }
  std::uint8_t* Block(std::size_t block) {
    return text_buffer_.data() + (block - 1) * kHudsonBlockSize;
  }
  const std::uint8_t* Block(std::size_t block) const {
    return text_buffer_.data() + (block - 1) * kHudsonBlockSize;
  }

  // hudson_base.cpp
  std::uint16_t OpenFiles();
  void CloseFiles();
  // Seek MSGINFO.BBS to 0, write the counters and flush them; the error.
  std::uint16_t WriteInfo();
  // Gives up the lock without writing the counters.
  void ReleaseLock();

  // hudson_writing.cpp
  // Ends the text with CR and closes its last block (SaveMessage steps before the lock).
  void FinishText();
  // The export bits of MsgFlags for the mail kind.
  void ApplyMailKind();
  // The steps of SaveMessage, in order.  What a save found and did, for putting it back.
  struct SaveState;
  // Whether the base takes a message at all (MSGTXT.BBS not full, the board valid); the error.
  std::uint16_t CheckRoomToSave();
  // Under the lock: notes the length of MSGTXT.BBS, cuts off a stopped save, counts again where
  // the counters are behind and checks that a number is left; the error.
  std::uint16_t PrepareBaseForSave(SaveState* save, bool* counted_again);
  // Cuts MSGTXT.BBS back to `blocks_found` blocks when it is longer, and flushes it.
  void RestoreTextLength(std::uint32_t blocks_found);
  // Seeks the files to their ends and marks where each was found; the error.
  std::uint16_t MarkFileEnds(SaveState* save);
  // Writes the counters first when they were counted again, then marks the files, numbers the
  // message, appends and flushes its records, adds it to its export list and writes the
  // counters; the error of the first step that failed.
  std::uint16_t AppendSavedMessage(SaveState* save, bool counted_again);
  // Puts back whatever a failed AppendSavedMessage changed and gives up the lock it took.
  void UndoSave(const SaveState& save);
  // Releases the lock the save took and notes where the message is; the error.
  std::uint16_t FinishSave(const SaveState& save);
  // Appends header, addressee, index and text records at the files' positions; the error.
  std::uint16_t AppendRecords();
  // Writes an addressee record and an index record at the files' positions; the error.
  std::uint16_t WriteAddresseeAndIndex(std::string_view addressee, std::uint16_t number,
                                       std::uint8_t board);

  // hudson_repair.cpp
  // A number that MSGINFO.BBS has given: 1 to `highest`.
  static bool IsSavedNumber(std::uint16_t number, std::uint16_t highest);
  // A number the last header of a stopped save can have: `highest` + 1, or 0.
  static bool IsStoppedSaveNumber(std::uint16_t number, std::uint16_t highest);
  // Whether `number` is that of a saved message, by the counters read again when it is above
  // them (unless this object holds the lock).
  bool Saved(std::uint16_t number);
  // Under the lock: cuts off what a stopped save left, then counts again where the counters
  // are behind the messages (CountAgain; `*counted_again` tells whether it changed them in
  // the object).  0, kBaseDamaged, kCountersBehind, or the DOS error.
  std::uint16_t CutTornSave(bool* counted_again);
  // The steps of CutTornSave.  Of the `*headers` header records, those before what a stopped
  // save left (the last header, when it is one), in `*headers`, and the last of them in
  // `*last` (empty when none is left); 0 or kBaseDamaged when a header cannot be read.
  std::uint16_t HeadersBeforeStoppedSave(std::uint32_t indexes, std::uint32_t addressees,
                                         std::uint32_t* headers, HudsonHeader* last);
  // Raises `*reached` to the end of the text of each of the first `headers` headers; the error
  // of a read.
  Status TextBlocksReached(std::uint32_t headers, std::uint32_t* reached);
  // Cuts MSGHDR, MSGIDX and MSGTOIDX to `headers` records, MSGTXT to `blocks`, and the export
  // lists after their last entry naming one of the headers; the error of the first cut that
  // failed.
  Status CutFilesTo(std::uint32_t headers, std::uint32_t blocks);
  // Under the lock, the files holding `records` records each: when MSGIDX.BBS holds a number
  // above HighestNumber, or lists more messages (of all boards, or of one) than the counters
  // count, the counters in the object are counted again from the index: HighestNumber becomes
  // its highest number, MessageCount and each board's count at least the messages it lists.
  // So the next number is one that the index does not hold.  A HighestNumber is raised only
  // over an index whose numbers rise in file order and whose records above the old one agree
  // with their headers: otherwise raising it would show a damaged message, or hide a message
  // behind a higher number before it, and the result is kCountersBehind.  0, kCountersBehind
  // or the DOS error.
  std::uint16_t CountAgain(std::uint32_t records, bool* counted);
  // The steps of CountAgain.  What the index lists (hudson_repair.cpp).
  struct IndexTally;
  // Counts the first `records` records of MSGIDX.BBS into `*tally`; 0, kBaseDamaged when fewer
  // can be read, or the DOS error.
  std::uint16_t TallyIndex(std::uint32_t records, IndexTally* tally);
  // Whether the index holds a number above HighestNumber, or lists more messages (of all
  // boards, or of one) than the counters count.
  bool CountersBehind(const IndexTally& tally) const;
  // Whether HighestNumber may be raised over the records above it: 0 when the numbers rise and
  // each record above agrees with its header, else kCountersBehind or the DOS error.
  std::uint16_t CheckRecordsAbove(const IndexTally& tally);
  // Raises MessageCount and each board's count in the object to at least what the index lists.
  void RaiseMessageCounts(const IndexTally& tally);

  // hudson_reading.cpp
  bool ReadHeaderAtPosition();
  // Seeks MSGIDX, MSGTOIDX and MSGHDR to that record for reading (SeekFilesToRecord, which
  // comes before a write, also makes the read blocks read again).
  std::uint16_t PositionFiles(std::uint16_t record);
  // After a header was read (or failed to be, `rc`): the last error and the damage, for a
  // header whose index record, when it was reached through one, carries `index_number`.
  void FinishLoadedHeader(std::uint16_t rc, std::int32_t index_number);
  // A seek, a search or a position set starts a new walk, which reads the files as they are now
  // (read_block.h): within one walk the blocks serve what they hold.
  void ForgetReadBlocks() {
    index_block_.Forget();
    to_index_block_.Forget();
    header_block_.Forget();
  }
  // The stamps of the read blocks (read_block.h): any change this object makes to the files, and
  // for headers also the index and addressee reads that named them (a save writes the header
  // before its index and addressee records).
  ReadBlock::Stamp IndexBlockStamp() const { return {own_changes_, 0, 0}; }
  ReadBlock::Stamp HeaderBlockStamp() const {
    return {own_changes_, index_block_.reads(), to_index_block_.reads()};
  }
  std::uint32_t ReadIndexChunk(std::uint32_t start, std::uint32_t count);
  // The index record at `cursor` (from 1) of the index chunk.
  HudsonIndexRecord ChunkRecord(std::uint16_t cursor) const;
  bool IndexMatches(std::uint16_t cursor, bool rising);
  void SetPositionFromWalk();
  // The steps of ForEachMessageOfEveryBoard.  A message that the walk of its board meets.
  struct WalkedMessage {
    std::uint16_t position;
    std::uint16_t number;
    std::uint8_t board;
  };
  // What the walk of each board meets from `first` on, read from the index in one pass: its
  // records in file order whose numbers rise, as IndexMatches takes them, board after board.  A
  // failed read of the index ends the pass there (last error kIndexReadError).
  std::vector<WalkedMessage> MessagesOfEveryBoard(std::uint32_t first, bool first_of_each_board);
  // Reads the headers of `met[begin]` to `met[end - 1]` in file order, each into `*headers` and
  // its error into `*results`, at its place from `begin`.
  void ReadHeadersOfGroup(const std::vector<WalkedMessage>& met, std::size_t begin, std::size_t end,
                          std::vector<HudsonHeader>* headers, std::vector<std::uint16_t>* results);
  std::uint16_t TextBlockLimit() const;

  std::string directory_;
  std::int32_t board_ = 0;
  RecordFile index_file_;
  RecordFile to_index_file_;
  RecordFile header_file_;
  RecordFile text_file_;
  RecordFile info_file_;
  bool opened_ = false;
  bool locked_ = false;
  std::uint16_t last_error_ = 0;

  HudsonHeader header_;
  HudsonInfo info_;
  std::uint16_t position_ = 0;
  std::uint32_t text_records_ = 0;  // blocks of MSGTXT.BBS when last seen

  // The seek walk: IndexChunk holds chunk_count_ records from record chunk_start_; the cursor
  // counts from 1.  The last number is kept wide so that SeekFrom(0) and numbers beyond
  // 16 bits compare as they are.
  static constexpr std::size_t kIndexChunkRecords = 250;
  std::array<std::uint8_t, kIndexChunkRecords * HudsonIndexRecord::kSize> index_chunk_{};
  std::uint32_t chunk_start_ = 0;
  std::uint16_t chunk_count_ = 0;
  std::uint16_t chunk_cursor_ = 0;
  bool seek_ended_ = true;
  std::int64_t last_seek_number_ = 0;

  // The text cursor (block from 1, offset within the block) over TextBuffer, for building and
  // for reading.
  std::array<std::uint8_t, kHudsonMaxBlocks * kHudsonBlockSize> text_buffer_{};
  std::uint16_t text_block_ = 1;
  std::uint16_t text_offset_ = 0;
  bool text_ended_ = false;
  std::uint16_t loaded_blocks_ = 0;  // blocks that LoadText actually read
  bool text_cut_ = false;

  std::uint16_t orig_point_ = 0;
  std::uint16_t dest_point_ = 0;
  bool echo_pending_ = false;
  bool last_was_cr_ = true;
  std::uint8_t mail_kind_ = kLocalMail;

  // The addressee scan.
  static constexpr std::size_t kToScanRecords = 100;
  std::array<std::uint8_t, kToScanRecords * HudsonAddressee::kSize> to_scan_records_{};
  std::uint32_t to_scan_start_ = 0;
  std::uint16_t to_scan_count_ = 0;
  std::uint16_t to_scan_cursor_ = 0;
  bool to_scan_found_ = false;
  std::string to_scan_name_;
  std::string to_scan_alias_;

  // MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS are read 64 KiB at a time.  `own_changes_` grows
  // whenever this object may write the files (a save, a rewrite, a deletion, a lock) or opens
  // or closes them.
  ReadBlock index_block_;
  ReadBlock to_index_block_;
  ReadBlock header_block_;
  std::uint64_t own_changes_ = 0;
};

}  // namespace kvot::msg
