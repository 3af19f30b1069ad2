// The JAM area object: construction, the files, the area lock, the header fields.  The layout
// of the four files is written down in jam_format.cpp.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "msgbase/jam_area_path.h"
#include "platform/coding.h"
#include "platform/dos_error.h"

namespace kvot::msg {
namespace {

// With a four-character extension such as .jhr the longest file name is 124 + 4 = 128 characters.
constexpr std::size_t kMaxBasePathLength = 124;
constexpr std::size_t kMaxPostDateLength = 8;
constexpr std::size_t kMaxPostTimeLength = 5;
constexpr std::size_t kIndexWindowRoom = 501;
constexpr std::size_t kTextBufferSize = 4001;

// Counts bytes: text of `length` or fewer comes back whole, and longer text loses its tail without
// any error.
std::string Cut(std::string_view text, std::size_t length) {
  return std::string(text.substr(0, std::min(text.size(), length)));
}

}  // namespace

// The buffers are allocated while the constructor runs, so running out of memory shows up here as
// bad_alloc and becomes nullptr. The constructor is private, which is why `new` is called here and
// not std::make_unique.
std::unique_ptr<JamMessageBase> JamMessageBase::Create(Env& env) {
  try {
    return std::unique_ptr<JamMessageBase>(new JamMessageBase(env));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The three work buffers get their full size, zero-filled, at once. No file is touched until a
// base path is set and CreateBase or OpenBase is called.
JamMessageBase::JamMessageBase(Env& env)
    : MessageBase(env, ZeroBytes::kSkipped),
      jhr_(env.files),
      jdt_(env.files),
      jdx_(env.files),
      spill_(env.files),
      header_(jam::kHeaderBufferSize, 0),
      index_(kIndexWindowRoom * jam::kIndexRecordSize, 0),
      text_(kTextBufferSize, 0) {}

JamMessageBase::~JamMessageBase() = default;

std::string JamMessageBase::FileName(std::string_view extension) const {
  return base_path_ + std::string(extension);
}

// `*got` is cleared before the seek, so a failed seek never leaves an old count behind. A short
// read is not necessarily an error: OpenBase and LockBase compare `*got` with what they asked for.
IoResult JamMessageBase::ReadAt(RecordFile& file, std::uint64_t offset,
                                std::span<std::uint8_t> buffer, std::uint32_t count,
                                std::uint32_t* got) {
  *got = 0;
  if (const Status sought = file.file().Seek(offset); !sought.ok()) return IoResult(sought);
  return ReadRecords(file, buffer, count, got);
}

IoResult JamMessageBase::WriteAt(RecordFile& file, std::uint64_t offset,
                                 std::span<const std::uint8_t> buffer, std::uint32_t count) {
  if (const Status sought = file.file().Seek(offset); !sought.ok()) return IoResult(sought);
  return WriteRecords(file, buffer, count);
}

// Only the name changes here. Files that are already open stay open under the old name until
// CloseBase and OpenBase are called.
void JamMessageBase::SetBasePath(std::string_view path) {
  base_path_ = Cut(path, kMaxBasePathLength);
}

// Includes the .jlr, which OpenBase does not open, so that a symbolic link at any of the four
// names makes RefusedBase refuse the area.
std::vector<std::string> JamMessageBase::AreaFiles() const {
  return {FileName(".jhr"), FileName(".jdt"), FileName(".jdx"), FileName(".jlr")};
}

// CreateBase writes the base header last, so a creation that was stopped half way is made again
// rather than left damaged.  A power cut can leave the header's bytes in part (the disk wrote
// its second sector, not its first): a .jhr that holds nothing but a base header without its
// signature is such a creation too.
bool JamMessageBase::HasWholeBaseHeader() const {
  const std::string name = FileName(".jhr");
  const std::int32_t size = FileSizeOf(files(), name);
  // A missing .jhr has a negative size and ends here as well. With a base header of 1024 bytes,
  // 1023 gives false, 1025 gives true, and exactly 1024 is decided by the signature below.
  if (size < static_cast<std::int32_t>(jam::kBaseHeaderSize)) return false;
  if (size > static_cast<std::int32_t>(jam::kBaseHeaderSize)) return true;
  std::array<std::uint8_t, sizeof jam::kSignature> signature{};
  // A read that fails counts as a whole header: an area that cannot be read just now must not pass
  // for a stopped creation and be made anew.
  return ReadFileBlock(files(), name, signature) != 0 || jam::HasSignature(signature);
}

// A missing file (negative size) and an empty one both count as holding nothing, which is the
// state a stopped creation leaves.
bool JamMessageBase::HoldsMessages() const {
  return FileSizeOf(files(), FileName(".jdt")) > 0 || FileSizeOf(files(), FileName(".jdx")) > 0;
}

// A creation writes the base header before any message can be saved, so texts or index records
// beside a .jhr without a whole base header are messages whose headers are lost or cut off: the
// area is damaged, and making it anew would let the next save cut those texts off.
bool JamMessageBase::BaseExists() const { return HasWholeBaseHeader() || HoldsMessages(); }

// The first problem found is the one reported. An area with no files at all gives 0, since there
// are no messages to lose: CreateBase may then make it, while OpenBase goes on and fails when it
// opens the .jhr.
std::uint16_t JamMessageBase::RefusedBase() const {
  if (!JamAreaPathProblem(files(), base_path_).empty()) return kAreaPathIsDirectory;
  if (!FirstSymbolicLink(files(), AreaFiles()).empty()) return kLinkedBaseFile;
  if (!HasWholeBaseHeader() && HoldsMessages()) return kAreaDamaged;
  return 0;
}

std::string JamMessageBase::ErrorText(std::uint16_t error) const {
  switch (error) {
    case kAreaPathIsDirectory:
      return std::string(kPathNamesADirectory);
    case kLinkedBaseFile:
      return LinkedBaseFileText(files(), AreaFiles());
    case kAreaDamaged: {
      // The sizes are looked up again, not remembered from the refusal. For example, a .jhr of 500
      // bytes beside a filled .jdt and an empty .jdx gives "its .jhr holds 500 bytes, less than a
      // base header of 1024, though its .jdt holds message texts".
      const std::int32_t size = FileSizeOf(files(), FileName(".jhr"));
      std::string jhr;
      if (size < 0) {
        jhr = "its .jhr is missing";
      } else if (size < static_cast<std::int32_t>(jam::kBaseHeaderSize)) {
        jhr = "its .jhr holds " + LongToStr(size) + " bytes, less than a base header of " +
              LongToStr(jam::kBaseHeaderSize);
      } else {
        jhr = "its .jhr holds a base header without the JAM signature";
      }
      const bool texts = FileSizeOf(files(), FileName(".jdt")) > 0;
      const bool index = FileSizeOf(files(), FileName(".jdx")) > 0;
      const std::string held = texts && index ? "its .jdt and .jdx hold messages"
                               : texts        ? "its .jdt holds message texts"
                                              : "its .jdx holds index records";
      return "the area is damaged: " + jhr + ", though " + held + "; nothing was changed";
    }
    default:
      return {};
  }
}

// Works on the files by name: it neither opens the object's own files nor calls LockBase, and both
// arguments are ignored. OpenBase has to follow before the area can be used.
std::uint16_t JamMessageBase::CreateBase(std::uint16_t, std::uint16_t) {
  if (std::uint16_t refused = RefusedBase(); refused != 0) return Failed(refused);
  // The three other files first, their names flushed to disk; the base header last, flushed
  // before its name is: a power cut or a kill at any moment leaves an area without a whole base
  // header, which the next save makes again, or a whole area.
  bool created = false;
  for (std::string_view extension : {".jlr", ".jdt", ".jdx"}) {
    const std::string name = FileName(extension);
    // An existing file is kept as it is, since writing an empty block over a .jdt with texts could
    // lose them. This also lets a stopped creation be continued.
    if (msg::FileExists(files(), name)) continue;
    if (const Status made = WriteFileBlock(files(), name, {}); !made.ok()) return Failed(made);
    created = true;
  }
  // The directory needs a flush only when a name was added to it. The .jhr's name serves to find
  // it, as all four files share one directory.
  if (created) {
    if (const Status synced = SyncDirectoryOf(files(), FileName(".jhr")); !synced.ok()) {
      return Failed(synced);
    }
  }
  // Built in a local object, so `base_header_` keeps its old contents until OpenBase or LockBase
  // reads the new header from disk.
  jam::BaseHeader header;
  std::copy(std::begin(jam::kSignature), std::end(jam::kSignature), header.bytes().begin());
  header.Set(jam::BaseHeader::kDateCreated,
             static_cast<std::uint32_t>(DosDateTimeToUnix(CurrentDosDateTime(env().clock))));
  header.Set(jam::BaseHeader::kPasswordCrc, jam::kNoCrc);
  // With base number 1 the first index record is message 1.
  header.Set(jam::BaseHeader::kBaseMessageNumber, 1);
  if (const Status written =
          WriteFileBlock(files(), FileName(".jhr"), header.bytes(), 0, Flush::kToDisk);
      !written.ok()) {
    return Failed(written);
  }
  // This second directory flush makes the name of a new .jhr durable. Failed turns a success into
  // 0.
  return Failed(SyncDirectoryOf(files(), FileName(".jhr")));
}

std::uint16_t JamMessageBase::OpenBase() {
  lock_count_ = 0;
  // A start of -10 with a count of 0 is an empty window: no record number or text offset lies in
  // it, so nothing from an area opened earlier can be taken for this one's.
  index_window_start_ = -10;
  index_window_count_ = 0;
  text_window_start_ = -10;
  text_window_count_ = 0;
  if (std::uint16_t refused = RefusedBase(); refused != 0) return error_ = Failed(refused);
  // Record size 1 makes the counts given to ReadAt and WriteAt for this file plain bytes, so
  // kBaseHeaderSize can be passed as it is.
  if (IoResult rc = OpenExisting(jhr_, FileName(".jhr"), 1, kReadWriteDenyNone); !rc.ok()) {
    return error_ = Failed(rc);
  }
  // Byte 0 is the area's lock byte, which another node may hold at this moment.  Linux locks do
  // not stop a read across it (DOS locks would), but the counters need no byte 0: it is the
  // first byte of the signature, and LockBase reads the whole header again under the lock.
  std::uint32_t got = 0;
  // File offset 1 goes to buffer offset 1, so every field lands in its place. Byte 0 of the copy
  // is not filled in here.
  if (IoResult rc =
          ReadAt(jhr_, 1, base_header_.bytes().subspan(1), jam::kBaseHeaderSize - 1, &got);
      !rc.ok()) {
    return error_ = Failed(rc);
  }
  // A .jhr of 700 bytes with no messages beside it passes RefusedBase but yields 699 bytes here,
  // not 1023, and is refused as too short.
  if (got != jam::kBaseHeaderSize - 1) return error_ = Failed(dos::kReadPastEnd);
  if (IoResult rc = OpenExisting(jdt_, FileName(".jdt"), 1, kReadWriteDenyNone); !rc.ok()) {
    return error_ = Failed(rc);
  }
  // Opened with the size of an index record, so that SizeInRecords counts messages, deleted ones
  // included.
  if (IoResult rc = OpenExisting(jdx_, FileName(".jdx"), jam::kIndexRecordSize, kReadWriteDenyNone);
      !rc.ok()) {
    return error_ = Failed(rc);
  }
  // Has to come after the .jdx is open, or the count would be 0. The three sizes are those of this
  // moment, and other nodes may append at any time.
  RefreshIndexRecords();
  jdt_.file().Size(&jdt_size_);
  jhr_.file().Size(&jhr_size_);
  return error_ = 0;
}

// Does not write `base_header_` back, so counters changed under LockBase have to go through
// UnlockBase first. All three files are closed even when one of them fails.
std::uint16_t JamMessageBase::CloseBase() {
  std::uint16_t first = 0;
  for (RecordFile* file : {&jhr_, &jdt_, &jdx_}) {
    const Status closed = file->Close();
    if (first == 0) first = Failed(closed);
  }
  lock_count_ = 0;
  index_records_ = 0;
  return first;
}

bool JamMessageBase::LockBase() {
  // Only the outermost call reads the header. Reading it again at a deeper level would throw away
  // changes the outer level has made to the copy but not yet written.
  if (lock_count_ == 0) {
    if (std::uint16_t rc = LockRange(env().sleeper, jhr_, 0, 1); rc != 0) {
      error_ = Failed(rc);
      return false;
    }
    std::uint32_t got = 0;
    // Another node may have changed the counters since OpenBase. Without this read, UnlockBase
    // would write old values over them. It also fills in byte 0, which OpenBase skips.
    const IoResult read = ReadAt(jhr_, 0, base_header_.bytes(), jam::kBaseHeaderSize, &got);
    if (!read.ok() || got != jam::kBaseHeaderSize) {
      error_ = read.ok() ? Failed(dos::kReadPastEnd) : Failed(read);
      // Must be released here: `lock_count_` is still 0, so a later UnlockBase would return at
      // once and leave the region locked.
      TryUnlockRange(jhr_, 0, 1);
      return false;
    }
  }
  ++lock_count_;
  return true;
}

// Two LockBase calls bring the count to 2. The first UnlockBase lowers it to 1 and returns true
// without touching the disk; the second writes the header and releases the lock.
bool JamMessageBase::UnlockBase() {
  if (lock_count_ <= 0) return false;
  if (--lock_count_ > 0) return true;
  // Writes the whole header, byte 0 included, whether or not a counter changed, and does so before
  // the release so that no other node can read the old counters under its own lock.
  const IoResult written = WriteAt(jhr_, 0, base_header_.bytes(), jam::kBaseHeaderSize);
  if (!written.ok()) error_ = Failed(written);
  // Released even when the write failed: a lock left behind would stop every other node.
  const bool unlocked = TryUnlockRange(jhr_, 0, 1) == 0;
  return written.ok() && unlocked;
}

std::uint32_t JamMessageBase::HeaderField(NumberField<std::uint32_t> field) const {
  return GetField(std::span<const std::uint8_t>(header_), field);
}

// Changes the buffer only. The value reaches the disk when SaveMessage or RewriteHeader writes the
// header.
void JamMessageBase::SetHeaderField(NumberField<std::uint32_t> field, std::uint32_t value) {
  SetField(std::span<std::uint8_t>(header_), field, value);
}

// The other bits are kept: with attribute 5, switching bit 4 off gives 1, and switching it on
// again gives 5.
void JamMessageBase::SetAttributeBit(std::uint32_t bit, bool on) {
  const std::uint32_t attribute = HeaderField(jam::MessageHeader::kAttribute);
  SetHeaderField(jam::MessageHeader::kAttribute, on ? attribute | bit : attribute & ~bit);
}

bool JamMessageBase::HasAttributeBit(std::uint32_t bit) const {
  return (HeaderField(jam::MessageHeader::kAttribute) & bit) != 0;
}

std::int64_t JamMessageBase::BaseMessageNumber() const { return base_header_.BaseMessageNumber(); }

// Computed in 64 bits so that an empty area works: 0 records with base number 1 give 0, and with
// base number 0 give -1 rather than a huge unsigned number. With base 1 and 25 records the result
// is 25.
std::int64_t JamMessageBase::HighMsgNumber() const {
  return static_cast<std::int64_t>(index_records_) + BaseMessageNumber() - 1;
}

// The count is 0 while the .jdx is closed, never one left from an earlier area.
void JamMessageBase::RefreshIndexRecords() {
  index_records_ = 0;
  if (jdx_.is_open()) jdx_.SizeInRecords(&index_records_);
}

// Asks the system for the sizes and leaves `index_records_` alone, so a walk in progress keeps the
// end it knows. The base number still comes from the header copy.
std::int32_t JamMessageBase::GetHighMsgNumber() const {
  std::uint32_t records = 0;
  std::uint64_t jhr_size = 0;
  std::uint64_t jdt_size = 0;
  if (jdx_.is_open() && jdx_.SizeInRecords(&records) == dos::kOk &&
      jhr_.file().Size(&jhr_size) == dos::kOk && jdt_.file().Size(&jdt_size) == dos::kOk) {
    // The last record nearly always points at a whole message: one read of it and its header.
    MessageExtent last;
    Status error;
    const std::uint64_t whole =
        RecordsUpToAWholeMessage(records, jhr_size, jdt_size, &last, &error);
    // When a read fails, the plain record count stands. Otherwise records left by a stopped save
    // drop out: 10 records of which the last points at no whole message give 9, which is message 9
    // with base number 1.
    if (error.ok()) records = static_cast<std::uint32_t>(whole);
  }
  // Given as unsigned 32 bits; an area with no message below 1 gives 0.
  const std::int64_t high =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(records) + BaseMessageNumber() - 1, 0,
                               std::int64_t{std::numeric_limits<std::uint32_t>::max()});
  // The upper half of the range comes out negative: 4294967295 is returned as -1, and callers have
  // to read it as unsigned.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(high));
}

std::uint32_t JamMessageBase::GetBaseMessageNumber() const {
  return base_header_.BaseMessageNumber();
}

std::int32_t JamMessageBase::CountMessages() const {
  return static_cast<std::int32_t>(base_header_.ActiveMessages());
}

// Addresses, names and subject live outside `header_`, because JAM keeps them in subfields.
// SaveMessage writes them; RewriteHeader writes only the fixed part, so changing them on a loaded
// message does not alter it on disk.
void JamMessageBase::SetDestAddress(const NetAddress& address) { dest_ = address; }
void JamMessageBase::SetOrigAddress(const NetAddress& address) { orig_ = address; }
void JamMessageBase::SetFromName(std::string_view name) { from_ = Cut(name, jam::kMaxNameLength); }
void JamMessageBase::SetToName(std::string_view name) { to_ = Cut(name, jam::kMaxNameLength); }
void JamMessageBase::SetSubject(std::string_view subject) {
  subject_ = Cut(subject, jam::kMaxSubjectLength);
}
void JamMessageBase::SetCost(std::uint16_t cost) {
  SetHeaderField(jam::MessageHeader::kCost, cost);
}
void JamMessageBase::SetReplyTo(std::int32_t number) {
  SetHeaderField(jam::MessageHeader::kReplyTo, static_cast<std::uint32_t>(number));
}
// The interface's next reply is kept in the kFirstReply field, where GetNextReply reads it back.
void JamMessageBase::SetNextReply(std::int32_t number) {
  SetHeaderField(jam::MessageHeader::kFirstReply, static_cast<std::uint32_t>(number));
}
// Date and time stay text beside `header_`; setting them does not touch the header's own fields.
void JamMessageBase::SetPostDate(std::string_view date) {
  post_date_ = Cut(date, kMaxPostDateLength);
}
void JamMessageBase::SetPostTime(std::string_view time) {
  post_time_ = Cut(time, kMaxPostTimeLength);
}
// The flag setters change the attribute of the header in memory, so a loaded message needs
// RewriteHeader afterwards.
void JamMessageBase::SetLocalFlag(bool on) { SetAttributeBit(jam::kLocalBit, on); }
void JamMessageBase::SetReceivedFlag(bool on) { SetAttributeBit(jam::kReceivedBit, on); }
void JamMessageBase::SetPrivateFlag(bool on) { SetAttributeBit(jam::kPrivateBit, on); }
void JamMessageBase::SetCrashFlag(bool on) { SetAttributeBit(jam::kCrashBit, on); }
void JamMessageBase::SetKillSentFlag(bool on) { SetAttributeBit(jam::kKillSentBit, on); }
void JamMessageBase::SetSentFlag(bool on) { SetAttributeBit(jam::kSentBit, on); }
void JamMessageBase::SetFileAttachFlag(bool on) { SetAttributeBit(jam::kFileAttachBit, on); }
void JamMessageBase::SetReceiptRequestFlag(bool on) {
  SetAttributeBit(jam::kReceiptRequestBit, on);
}
void JamMessageBase::SetAuditRequestFlag(bool on) { SetAttributeBit(jam::kAuditRequestBit, on); }
void JamMessageBase::SetIsReceiptFlag(bool) {}
void JamMessageBase::SetFileRequestFlag(bool on) { SetAttributeBit(jam::kFileRequestBit, on); }
void JamMessageBase::SetMailKind(std::uint8_t kind) { mail_kind_ = kind; }

std::string JamMessageBase::GetFromName() const { return from_; }
std::string JamMessageBase::GetToName() const { return to_; }
std::string JamMessageBase::GetSubject() const { return subject_; }
// Gives the low 16 bits of a 32-bit field: a stored 65537 would come back as 1.
std::uint16_t JamMessageBase::GetCost() const {
  return static_cast<std::uint16_t>(HeaderField(jam::MessageHeader::kCost));
}
std::string JamMessageBase::GetPostDate() const { return post_date_; }
std::string JamMessageBase::GetPostTime() const { return post_time_; }
std::int32_t JamMessageBase::GetReplyTo() const {
  return static_cast<std::int32_t>(HeaderField(jam::MessageHeader::kReplyTo));
}
std::int32_t JamMessageBase::GetNextReply() const {
  return static_cast<std::int32_t>(HeaderField(jam::MessageHeader::kFirstReply));
}
// Comes from the loaded header, not from the position: after a seek it is still the earlier
// message's number until LoadHeader runs.
std::int32_t JamMessageBase::GetMsgNumber() const {
  return static_cast<std::int32_t>(HeaderField(jam::MessageHeader::kMessageNumber));
}
NetAddress JamMessageBase::GetOrigAddress() const { return orig_; }
NetAddress JamMessageBase::GetDestAddress() const { return dest_; }
bool JamMessageBase::IsLocal() const { return HasAttributeBit(jam::kLocalBit); }
bool JamMessageBase::IsCrash() const { return HasAttributeBit(jam::kCrashBit); }
bool JamMessageBase::IsKillSent() const { return HasAttributeBit(jam::kKillSentBit); }
bool JamMessageBase::IsSent() const { return HasAttributeBit(jam::kSentBit); }
bool JamMessageBase::IsFileAttach() const { return HasAttributeBit(jam::kFileAttachBit); }
bool JamMessageBase::IsReceiptRequest() const { return HasAttributeBit(jam::kReceiptRequestBit); }
bool JamMessageBase::IsAuditRequest() const { return HasAttributeBit(jam::kAuditRequestBit); }
bool JamMessageBase::IsReceipt() const { return false; }
bool JamMessageBase::IsFileRequest() const { return HasAttributeBit(jam::kFileRequestBit); }
bool JamMessageBase::IsReceived() const { return HasAttributeBit(jam::kReceivedBit); }
bool JamMessageBase::IsPrivate() const { return HasAttributeBit(jam::kPrivateBit); }
// This class has no setter for the bit; DeleteMessage sets it, together with the area's counters.
bool JamMessageBase::IsDeleted() const { return HasAttributeBit(jam::kDeletedBit); }
bool JamMessageBase::IsEchoed() const { return true; }
std::uint16_t JamMessageBase::GetAreaNumber() const { return 0; }

std::string_view JamMessageBase::KindName() const { return "JAM area"; }

// The .jlr is left out, because a save does not touch last-read records.
std::vector<std::string> JamMessageBase::FilesASaveWrites() const {
  return {FileName(".jhr"), FileName(".jdt"), FileName(".jdx")};
}

}  // namespace kvot::msg
