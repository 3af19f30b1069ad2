// A JAM message area: the .jhr (headers), .jdt (texts), .jdx (index) and .jlr (last-read
// pointers) files that share one base name, read and written by the BBS, tossers and readers
// on every node at the same time as by us.
//
// The .jdx only grows while an area is read (a deletion marks a message, it never moves index
// records), so the object keeps the number of index records it last saw and asks the system
// again only when a walk steps past that end, when SetPosition names a message beyond it, and at
// the start of each search step; GetHighMsgNumber asks every time.  A walk over an area thus
// costs the reads of its headers and index windows and hardly anything beside.
//
// Changes to the area's base header (the counters and the base message number) are made only
// under the area lock, a region lock on byte 0 of the .jhr that every JAM program takes: the
// lock is taken with the bounded retry of LockRange, the base header is read again under it,
// changed, written back, and only then released.  The lock nests (LockBase / UnlockBase keep a
// count); only the outermost pair takes and releases it.  Reading takes no lock.
//
// New areas get lower-case extensions (.jhr .jdt .jdx .jlr), as Linux mail software expects;
// the files of an existing area are found whatever the case of their names and are rewritten
// under the names they have.
//
// A message's number is the base message number plus the position of its index record in the
// .jdx, as every JAM reader counts.  DeleteMessage therefore only marks a message deleted; it
// never moves index records, so no other message's number changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_support.h"
#include "msgbase/read_block.h"
#include "platform/file.h"
#include "platform/record_file.h"

namespace kvot::msg {

class JamMessageBase final : public MessageBase {
 public:
  // Error codes of this type besides the DOS and run-time I/O codes and kLinkedBaseFile.
  // OpenBase, CreateBase: the .jhr holds no whole base header (it is missing, shorter than one,
  // or one without the signature), while the .jdt or the .jdx holds anything.  A creation that
  // was stopped leaves the .jdt and .jdx empty; this is damage, and nothing is made or cut.
  static constexpr std::uint16_t kAreaDamaged = 5000;
  // OpenBase, CreateBase: the base path names a directory, not an area (msgbase/jam_area_path.h).
  static constexpr std::uint16_t kAreaPathIsDirectory = 7777;

  // A new object with its working storage; nullptr when the storage cannot be had.  Never
  // throws.
  static std::unique_ptr<JamMessageBase> Create(Env& env);
  ~JamMessageBase() override;

  // The first 124 characters of `path` are the base name; the files are that name followed by
  // the extensions.
  void SetBasePath(std::string_view path) override;
  // Opens the .jhr, .jdt and .jdx of an existing area (nothing is created), read and write, deny
  // none, and reads the base header from offset 1 on: byte 0 is the lock byte, which another
  // node may hold.  0 or the first error: RefusedBase first, 100 when the .jhr is shorter than
  // a base header (a creation that was stopped).
  std::uint16_t OpenBase() override;
  // Closes the three files (which releases the area lock); the first close error, else 0.
  std::uint16_t CloseBase() override;
  // Writes a new base header at the start of the .jhr (an existing .jhr is overwritten from
  // offset 0, not cut, so its messages stay but its counters go back to 0 and its base message
  // number to 1), and creates the .jlr, .jdt and .jdx empty when they are missing, none of them
  // through a link.  0 or the first error; RefusedBase first, so that nothing is written to an
  // area that is damaged, or whose path or files it refuses.
  std::uint16_t CreateBase(std::uint16_t reserved1, std::uint16_t reserved2) override;
  // There is an area: the .jhr holds a whole base header (at least its 1024 bytes, with the
  // signature unless nothing follows them), or the .jdt or the .jdx holds anything (a damaged
  // area, which OpenBase refuses).  A creation that a power cut or a kill left in part, the
  // .jdt and .jdx still empty, is no area yet.
  bool BaseExists() const override;
  // The outermost call takes the area lock and reads the base header again under it; false
  // when the lock could not be had (another node kept it longer than the retries allow) or the
  // base header could not be read, in which case nothing stays locked.
  bool LockBase() override;
  // The outermost call writes the base header back and releases the lock; true when both
  // succeeded.  False, doing nothing, when the lock is not held.
  bool UnlockBase() override;

  void SetDestAddress(const NetAddress& address) override;
  void SetOrigAddress(const NetAddress& address) override;
  // Names are cut to 65 characters, the subject to 100, the date to 8 and the time to 5.
  void SetFromName(std::string_view name) override;
  void SetToName(std::string_view name) override;
  void SetSubject(std::string_view subject) override;
  void SetCost(std::uint16_t cost) override;
  void SetReplyTo(std::int32_t number) override;
  void SetNextReply(std::int32_t number) override;
  void SetPostDate(std::string_view date) override;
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
  // JAM has no receipt bit: does nothing.
  void SetIsReceiptFlag(bool on) override;
  void SetFileRequestFlag(bool on) override;

  // Appends one byte to the text.  The first 4000 bytes are kept in memory; from the 4001st on
  // the text goes on in a spill file in the system's temporary directory, which leaves nothing
  // behind on any path.  When the spill file cannot be made or written, Error() tells why, the
  // rest of the text is refused and SaveMessage fails with that error.
  void PutChar(char c) override;
  // Turns a control line (with or without its leading byte 1) into a subfield of the header;
  // nothing goes into the text.  PID gives subfield 7 (value cut to 40 characters), MSGID 4 and
  // REPLY 5 (cut to 100, and their CRCs go into the header), PATH 2002; INTL, TOPT and FMPT are
  // dropped, since the addresses travel with their points in subfields 0 and 1; any other line
  // gives 2000 with the whole line.  Values lose their leading colons and surrounding blanks.
  // A subfield that would make the subfields take 4000 bytes or more is dropped.
  void PutControlLine(std::string_view line) override;
  // Appends the message built since BeginMessage under the area lock, which is always released
  // again once taken.  A text that does not end with CR gets CR and LF first.  In this order,
  // so that a stop or a power cut after any step leaves the area as it was or with the message
  // whole:
  //  1. what a save stopped half way left is cut off (CutTornSave);
  //  2. the text is appended to the .jdt and the header with its subfields (control lines, then
  //     recipient, sender, subject, destination and origin address) to the .jhr, and both are
  //     flushed to disk;
  //  3. the raised counters are written into the base header and flushed;
  //  4. the index record is appended to the .jdx and flushed: from now on readers see the
  //     message.
  // When any step fails, the three files are cut back to what they held before and the
  // counters stay.  0 once all of it is on disk; 5 when another node kept the lock; otherwise
  // the error (nothing changed).
  std::uint16_t SaveMessage() override;

  // The text cursor runs over the .jdt bytes of the loaded text; AtTextEnd is true as soon as
  // the last byte was given.  A text that reaches past the end of the .jdt ends there.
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
  // Always false: JAM has no receipt bit.
  bool IsReceipt() const override;
  bool IsFileRequest() const override;
  bool IsReceived() const override;
  bool IsPrivate() const override;
  bool IsDeleted() const override;
  // Always true.
  bool IsEchoed() const override;

  // The position is the current message number.
  std::int32_t GetPosition() const override;
  void SetPosition(std::int32_t position) override;
  // Reads the current message's header through its index record: the fixed part, the names,
  // the subject and the addresses from the subfields, date and time as "MM-DD-YY" and "HH:II".
  // Errors (an index record or a header that is not there) go to Error().  LoadedDamage is
  // kHeader for a header that is not there or has no signature (the names, subject and
  // addresses are then empty, and GetMsgNumber is the number of the index record), and for one
  // whose subfields the end of the .jhr cuts short (what it holds is read); kText for a text
  // that reaches past the end of the .jdt.
  void LoadHeader() override;
  // Puts the text cursor at the start of the loaded header's text.
  void LoadText() override;
  // Starts a new message: clears the header, names, addresses and text, and sets the post date
  // and time to now.  The mail kind stays.
  void BeginMessage() override;
  void SeekFrom(std::int32_t number) override;
  void SeekNext() override;
  void SeekPrevious() override;
  // Base message number <= current number <= highest number (by the index records last seen).
  bool SeekFound() const override;
  // Message numbers are 32-bit unsigned (up to 4294967295): every number and position passed in
  // or given out is read and meant as unsigned, whatever its sign as a 32-bit value.
  //
  // Scans for messages addressed to `name` or `alias` (each cut to 35 characters, compared
  // without regard to case; an empty one matches nothing), by the index's recipient CRCs and
  // then the header's recipient.  Messages marked received or deleted are passed over, and so
  // are messages whose header is damaged.  An I/O error ends the scan unfound (see Error()).
  void FindToFirst(std::string_view name, std::string_view alias) override;
  void FindToNext() override;
  bool FindToFound() const override;
  // (number of .jdx records) + base message number - 1, the .jdx as it is now, not counting the
  // index records at its end that a stopped save left pointing at no whole message: the next
  // save cuts those off and takes their numbers.
  std::int32_t GetHighMsgNumber() const override;
  void SetMailKind(std::uint8_t kind) override;
  std::uint16_t GetAreaNumber() const override;
  // Writes the 76-byte fixed part of the loaded header back in place, under the area lock.
  // Only the header of the current message is written: when the loaded header belongs to
  // another message (or none was loaded), Error() becomes 1 and nothing is written; 5 when the
  // lock could not be had.
  void RewriteHeader() override;
  // Marks the current message deleted under the area lock: the deleted bit is set in its header
  // on disk (and in the loaded header, when it is this message's), the active count falls by
  // one and the modification counter rises by one.  Index records and the base message number
  // stay, so every message keeps its number.  A message already marked is left alone.
  void DeleteMessage() override;
  // The active-messages count of the base header as last read.
  std::int32_t CountMessages() const override;
  // The highest-read value of the user's .jlr record, 0 when there is none.
  std::int32_t GetLastRead(std::int32_t user) override;
  // Stores it, appending a record for a user who has none.  No lock is taken.
  void SetLastRead(std::int32_t user, std::int32_t value) override;
  // An offset in the .jdt (taken as unsigned 32 bits).
  std::int32_t GetTextPosition() const override;
  void SetTextPosition(std::int32_t position) override;

  // --- What a program that posts asks of the base (beyond the interface table) -------------

  std::string_view KindName() const override;
  // The .jhr, .jdt and .jdx.
  std::vector<std::string> FilesASaveWrites() const override;
  // kAreaPathIsDirectory, kLinkedBaseFile (any of the four files), kAreaDamaged, or 0.
  std::uint16_t RefusedBase() const override;
  // kAreaDamaged, kAreaPathIsDirectory and kLinkedBaseFile, as the area's files are now.
  std::string ErrorText(std::uint16_t error) const override;

  // The I/O result of the last step that records one (0 = success).
  std::uint16_t Error() const { return error_; }
  // Not an operation of the interface table: the number of the message whose index record is the
  // first of the .jdx, by the base header as last read.
  std::uint32_t GetBaseMessageNumber() const;

 private:
  explicit JamMessageBase(Env& env);

  std::string FileName(std::string_view extension) const;
  // The four files of the area.
  std::vector<std::string> AreaFiles() const;
  // The .jhr holds a whole base header (see BaseExists).
  bool HasWholeBaseHeader() const;
  // The .jdt or the .jdx holds anything.
  bool HoldsMessages() const;
  // Seek `file` to byte `offset`, then ReadRecords (WriteRecords) there; the result of the
  // first step that fails.
  static IoResult ReadAt(RecordFile& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                         std::uint32_t count, std::uint32_t* got);
  static IoResult WriteAt(RecordFile& file, std::uint64_t offset,
                          std::span<const std::uint8_t> buffer, std::uint32_t count);
  // A field of the fixed part at the start of the header buffer.
  std::uint32_t HeaderField(NumberField<std::uint32_t> field) const;
  void SetHeaderField(NumberField<std::uint32_t> field, std::uint32_t value);
  void SetAttributeBit(std::uint32_t bit, bool on);
  bool HasAttributeBit(std::uint32_t bit) const;
  std::int64_t BaseMessageNumber() const;
  // The highest message number by the index records last seen.
  std::int64_t HighMsgNumber() const;
  // Looks at the length of the .jdx again.
  void RefreshIndexRecords();

  // Makes index record `record` available, refilling the index window from `record - lead`
  // when it is not in it; false (Error() set) when the .jdx does not hold that record.
  bool IndexRecordAt(std::int64_t record, std::int64_t lead, std::uint32_t* recipient_crc,
                     std::uint32_t* header_offset);
  // The .jhr offset of the current message's header; false (Error() set) when there is none.
  bool CurrentHeaderOffset(std::uint32_t* header_offset);
  // Reads the header at `offset` into the header buffer; 0, 100 when fewer than 76 bytes are
  // there, or the I/O error.
  std::uint16_t ReadHeader(std::uint32_t offset);
  // Whether the header just read is addressed to a search name and neither received nor
  // deleted.
  bool HeaderMatchesSearch() const;

  // Text building.
  // The text being built is lost through `failure` (a failure of the text's 32 bits: ok).
  void LoseText(const Status& failure);
  void CloseSpill();
  void SetDateWritten();

  // Saving (jam_writing.cpp, jam_repair.cpp).  Where a save appends: the ends of the .jdt and
  // the .jhr and the number of index records, once CutTornSave has run.
  struct AppendPoint {
    std::uint64_t jdt = 0;
    std::uint64_t jhr = 0;
    std::uint64_t index_records = 0;
    // Offsets past the end of the .jhr that damaged index records name, ascending: the new
    // header goes where none of them points into it.
    std::vector<std::uint64_t> taken_offsets;
  };
  // Under the area lock: cuts off what a save that was stopped half way left (by us, by an older
  // version or by another program): a .jdx ending in part of a record; index records at its end
  // that point at no whole message (no header there, a header cut short or without signature, or
  // a text reaching past the .jdt), unless they mark a removed message; and the bytes of the
  // .jhr and the .jdt past the last header and text that an index record reaches.  Every file
  // cut is flushed.  Every index record is read.  When something was cut, the count of active
  // messages in the base header copy is taken again from the index (a stop after the counters
  // and before the index record left it one ahead).  0 or the error.
  std::uint16_t CutTornSave(AppendPoint* point);
  // What the header at `offset` of the .jhr (`jhr_size` bytes long) reaches: whether it is
  // whole (its fixed part and subfields inside the file, with its signature), where it ends,
  // and where its text ends.
  struct MessageExtent {
    bool header_whole = false;
    bool deleted = false;  // its fixed part, with the signature, marks it deleted
    std::uint64_t header_end = 0;
    std::uint64_t text_end = 0;
  };
  MessageExtent ExtentAt(std::uint64_t offset, std::uint64_t jhr_size) const;
  // Of the first `records` index records, how many there are up to the last one that points at
  // a whole message whose text lies within the .jdt (`jdt_size` bytes), or that marks a removed
  // message: those after it are what a stopped save left.  `*last` is the extent of that
  // message.  0 with `*error` set when a read fails.
  std::uint64_t RecordsUpToAWholeMessage(std::uint64_t records, std::uint64_t jhr_size,
                                         std::uint64_t jdt_size, MessageExtent* last,
                                         Status* error) const;
  // The steps of CutTornSave after the index records at the end: how far the index reaches
  // into the .jhr and the .jdt, and how many of the messages it names are not deleted (a header
  // that cannot be read counts).
  struct IndexReach {
    std::uint64_t jhr_end = 0;
    std::uint64_t jdt_end = 0;
    std::uint32_t active = 0;
  };
  // Reads the first `records` index records and widens `*reach` to every header and text they
  // name (looking at the headers only when `look_at_headers`); the offsets past the end of the
  // .jhr, ascending, in `*taken_offsets`.  The error of a read.
  Status ScanIndexReach(std::uint64_t records, std::uint64_t jhr_size, std::uint64_t jdt_size,
                        bool look_at_headers, IndexReach* reach,
                        std::vector<std::uint64_t>* taken_offsets) const;
  // Whether the bytes of the .jhr past `jhr_end` hold no more than one header.
  bool OneStoppedSaveAt(std::uint64_t jhr_end, std::uint64_t jhr_size) const;
  // Writes and flushes the count of active messages when something is cut and it differs, then
  // cuts the .jdx to `records` records (when `index_cut`), the .jhr and the .jdt to where the
  // index reaches; 0 or the error.
  std::uint16_t CutStoppedSave(std::uint64_t records, bool index_cut, std::uint64_t jhr_size,
                               std::uint64_t jdt_size, const IndexReach& reach);
  std::uint16_t AppendMessage(const AppendPoint& point);
  // The steps of AppendMessage.  Checks that the ends and the next number fit in 32 bits and
  // sets the header's offsets, number, text length and subfields; 0 or the error.
  std::uint16_t PrepareSavedHeader(const AppendPoint& point);
  // Where the new header of `header_size` bytes goes: at the end of the .jhr, or after every
  // place past it that a damaged index record names and that the header would cover.
  static std::uint64_t FreeHeaderOffset(const AppendPoint& point, std::uint32_t header_size);
  // Appends the text and the header, flushes both, writes the raised counters and flushes them,
  // then the index record, flushed; the error of the first step that failed, with
  // `*counters_written` telling whether the counters were written.
  std::uint16_t WriteSavedMessage(const AppendPoint& point, std::uint64_t header_offset,
                                  std::uint32_t header_size, bool* counters_written);
  // Cuts the .jdx, the .jdt and the .jhr back to `point` and puts back the counters `active`
  // and `counter` (on disk too when they were written), flushing each file.
  void UndoAppend(const AppendPoint& point, std::uint32_t active, std::uint32_t counter,
                  bool counters_written);
  std::uint16_t AppendText(std::uint64_t jdt_size);
  // Gives up one level of the area lock without writing the base header, which the save
  // wrote and flushed itself.
  void ReleaseSaveLock();

  // Last-read records.
  std::uint16_t FindLastRead(RecordFile& jlr, std::int32_t user, bool* found,
                             std::uint32_t* record_number, jam::LastReadRecord* record);

  // Reading moves a file's position, which operations that change nothing (GetHighMsgNumber)
  // do too.
  mutable RecordFile jhr_;
  mutable RecordFile jdt_;
  mutable RecordFile jdx_;
  std::string base_path_;
  jam::BaseHeader base_header_;
  NetAddress dest_;
  NetAddress orig_;
  std::string from_;
  std::string to_;
  std::string subject_;
  std::string post_date_;
  std::string post_time_;
  // From base message number - 1 to the highest number + 1: wider than the numbers.
  std::int64_t current_number_ = 0;
  std::uint32_t index_records_ = 0;  // records of the .jdx when last seen
  std::uint64_t jdt_size_ = 0;       // bytes of the .jdt when last seen
  std::uint64_t jhr_size_ = 0;       // bytes of the .jhr when last seen
  std::string search_name_;
  std::string search_alias_;
  std::uint32_t search_name_crc_ = jam::kNoCrc;
  std::uint32_t search_alias_crc_ = jam::kNoCrc;
  // While building: the number of text bytes put.  While reading: the .jdt offset of the cursor.
  std::int64_t text_position_ = 0;
  // The loaded text: its first and last .jdt offset.
  std::int64_t text_start_ = 0;
  std::int64_t text_end_ = -1;
  std::int64_t text_window_start_ = -10;
  std::uint32_t text_window_count_ = 0;
  std::uint8_t mail_kind_ = kLocalMail;
  File spill_;
  std::uint32_t spill_count_ = 0;  // text bytes already moved to the spill file
  bool text_lost_ = false;
  Status text_lost_failure_;
  std::uint32_t control_subfield_length_ = 0;  // subfields made by PutControlLine
  std::int32_t lock_count_ = 0;
  std::int64_t index_window_start_ = -10;
  std::uint32_t index_window_count_ = 0;
  std::int64_t header_offset_ = -1;  // .jhr offset of the header in the buffer, -1 for none
  std::uint32_t header_bytes_ = 0;   // bytes of the header buffer read from there
  std::uint16_t error_ = 0;

  std::vector<std::uint8_t> header_;  // fixed part and subfield area
  std::vector<std::uint8_t> index_;   // index window: up to 500 records (room for 501)
  std::vector<std::uint8_t> text_;    // text being built, or the text window when reading

  // Reading (jam_reading.cpp): the .jdx and the .jhr are read 64 KiB at a time.  A block of
  // headers serves only the index records read before it (a save writes the header first), and
  // neither serves across a save or a change of this object's (the counters of the base header).
  ReadBlock index_block_;
  ReadBlock header_block_;
  // A seek, a search or a position set starts a new walk, which reads the files as they are now.
  void ForgetReadBlocks() {
    index_block_.Forget();
    header_block_.Forget();
  }
  ReadBlock::Stamp IndexBlockStamp() const;
  ReadBlock::Stamp HeaderBlockStamp() const;
};

}  // namespace kvot::msg
