// HudsonMessageBase: construction, the base's files, the write lock and the header fields.
// The writing side is in hudson_writing.cpp, the reading side in hudson_reading.cpp; the file
// layouts are written down in hudson_records.cpp.
#include "msgbase/hudson_base.h"

#include <new>

#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

constexpr std::size_t kMaxDirectoryLength = 50;
constexpr std::size_t kBoardDigits = 3;
constexpr std::size_t kPostDateLength = 8;
constexpr std::size_t kPostTimeLength = 5;

constexpr std::string_view kBlankField = "* Blank *";

// Keeps the first error of a sequence of steps.
void KeepFirst(std::uint16_t* result, int rc) {
  if (*result == 0 && rc != 0) *result = static_cast<std::uint16_t>(rc);
}

}  // namespace

std::unique_ptr<HudsonMessageBase> HudsonMessageBase::Create() {
  // The text buffer, index chunk and addressee batch live inside the object, so this one
  // allocation is all the object needs; without it there is no object.
  return std::unique_ptr<HudsonMessageBase>(new (std::nothrow) HudsonMessageBase());
}

HudsonMessageBase::HudsonMessageBase() : MessageBase(ZeroBytes::kKept) {}

HudsonMessageBase::~HudsonMessageBase() { CloseFiles(); }

void HudsonMessageBase::SetBasePath(std::string_view path) {
  board_ = StrToLong(path.substr(0, kBoardDigits));
  directory_ = std::string(path.size() > kBoardDigits ? path.substr(kBoardDigits) : "");
  if (directory_.size() > kMaxDirectoryLength) directory_.resize(kMaxDirectoryLength);
  AddBackslash(directory_);
}

std::uint16_t HudsonMessageBase::OpenBase() {
  if (opened_) return 0;
  switch (CheckFiles()) {
    case 0:
      break;
    case 1:
      if (std::uint16_t rc = CreateBase(0, 0); rc != 0) return rc;
      break;
    default:
      return kBaseDamaged;
  }
  std::uint16_t result = OpenFiles();
  if (result == 0) {
    HudsonInfo info;
    std::uint32_t got = 0;
    if (!ReadRecords(info_file_, info.bytes(), 1, &got) || got != 1) {
      result = kInfoReadError;
    } else {
      info_ = info;
    }
  }
  opened_ = result == 0;
  if (!opened_) CloseFiles();
  return result;
}

std::uint16_t HudsonMessageBase::OpenFiles() {
  SetFileMode(kReadWriteDenyNone);
  std::uint16_t result = 0;
  const auto open = [&](RecordFile& file, std::string_view name, std::size_t record_size) {
    if (!OpenExisting(file, FileName(name), static_cast<std::uint16_t>(record_size))) {
      result = LastIoError();  // a later failure replaces an earlier one
    }
  };
  open(index_file_, kHudsonIndexFile, HudsonIndexRecord::kSize);
  open(to_index_file_, kHudsonToIndexFile, kHudsonAddresseeSize);
  open(text_file_, kHudsonTextFile, kHudsonBlockSize);
  open(header_file_, kHudsonHeaderFile, HudsonHeader::kSize);
  open(info_file_, kHudsonInfoFile, HudsonInfo::kSize);
  return result;
}

void HudsonMessageBase::CloseFiles() {
  index_file_.Close();
  to_index_file_.Close();
  text_file_.Close();
  header_file_.Close();
  info_file_.Close();
  locked_ = false;
}

std::uint16_t HudsonMessageBase::CloseBase() {
  if (!opened_) return 0;
  std::uint16_t result = 0;
  KeepFirst(&result, index_file_.Close());
  KeepFirst(&result, to_index_file_.Close());
  KeepFirst(&result, text_file_.Close());
  KeepFirst(&result, header_file_.Close());
  KeepFirst(&result, info_file_.Close());
  opened_ = false;
  locked_ = false;  // closing MSGINFO.BBS released it
  return result;
}

std::uint16_t HudsonMessageBase::CreateBase(std::uint16_t, std::uint16_t) {
  // Files of their own, so that the handles of a base already open here stay as they are.
  RecordFile index, to_index, header, text, info;
  std::uint16_t result = 0;
  KeepFirst(&result, index.Create(FileName(kHudsonIndexFile), HudsonIndexRecord::kSize));
  KeepFirst(&result, to_index.Create(FileName(kHudsonToIndexFile), kHudsonAddresseeSize));
  KeepFirst(&result, header.Create(FileName(kHudsonHeaderFile), HudsonHeader::kSize));
  KeepFirst(&result, text.Create(FileName(kHudsonTextFile), kHudsonBlockSize));
  KeepFirst(&result, info.Create(FileName(kHudsonInfoFile), HudsonInfo::kSize));
  info_ = HudsonInfo::NewBase();
  if (info.is_open() && !WriteRecords(info, info_.bytes(), 1)) KeepFirst(&result, LastIoError());
  KeepFirst(&result, info.Close());
  KeepFirst(&result, index.Close());
  KeepFirst(&result, to_index.Close());
  KeepFirst(&result, text.Close());
  KeepFirst(&result, header.Close());
  return result;
}

std::uint16_t HudsonMessageBase::CheckFiles() {
  std::uint16_t result = FileExists(FileName(kHudsonInfoFile)) ? 0 : 1;
  for (std::string_view name :
       {kHudsonHeaderFile, kHudsonTextFile, kHudsonIndexFile, kHudsonToIndexFile}) {
    const bool exists = FileExists(FileName(name));
    if ((!exists && result == 0) || (exists && result == 1)) result = 2;
  }
  if (result != 0) return result;
  if (FileSizeOf(FileName(kHudsonInfoFile)) != static_cast<std::int32_t>(HudsonInfo::kSize)) {
    return 2;
  }
  const std::int32_t headers =
      FileSizeOf(FileName(kHudsonHeaderFile)) / static_cast<std::int32_t>(HudsonHeader::kSize);
  const std::int32_t indexes =
      FileSizeOf(FileName(kHudsonIndexFile)) / static_cast<std::int32_t>(HudsonIndexRecord::kSize);
  const std::int32_t addressees =
      FileSizeOf(FileName(kHudsonToIndexFile)) / static_cast<std::int32_t>(kHudsonAddresseeSize);
  return (indexes == headers && addressees == headers) ? 0 : 2;
}

bool HudsonMessageBase::LockBase() {
  if (locked_) return true;
  last_error_ = LockRange(info_file_, kLockOffset, kLockLength);
  if (last_error_ != 0) return false;
  // The counters as the last writer left them.
  HudsonInfo fresh;
  std::uint32_t got = 0;
  if (int rc = info_file_.Seek(0); rc != 0) {
    last_error_ = static_cast<std::uint16_t>(rc);
  } else if (!ReadRecords(info_file_, fresh.bytes(), 1, &got)) {
    last_error_ = LastIoError();
  } else if (got != 1) {
    last_error_ = dos::kReadPastEnd;
  }
  if (last_error_ != 0) {
    // Holding the lock without the counters would only block the other nodes.
    TryUnlockRange(info_file_, kLockOffset, kLockLength);
    return false;
  }
  info_ = fresh;
  locked_ = true;
  return true;
}

bool HudsonMessageBase::UnlockBase() {
  if (!locked_) return true;
  const bool written = WriteInfo() == 0;
  const bool released = TryUnlockRange(info_file_, kLockOffset, kLockLength) == 0;
  locked_ = false;
  return written && released;
}

std::uint16_t HudsonMessageBase::WriteInfo() {
  if (int rc = info_file_.Seek(0); rc != 0) return static_cast<std::uint16_t>(rc);
  return WriteRecords(info_file_, info_.bytes(), 1) ? 0 : LastIoError();
}

void HudsonMessageBase::ReleaseLock() {
  if (!locked_) return;
  TryUnlockRange(info_file_, kLockOffset, kLockLength);
  locked_ = false;
}

// --- Header fields -------------------------------------------------------------------------

void HudsonMessageBase::SetDestAddress(const NetAddress& address) {
  header_.SetByte(HudsonHeader::kDestZoneOffset, static_cast<std::uint8_t>(address.zone));
  header_.SetWord(HudsonHeader::kDestNetOffset, address.net);
  header_.SetWord(HudsonHeader::kDestNodeOffset, address.node);
  dest_point_ = address.point;
  if (address.point != 0)
    PutLine(
        "\x01"
        "TOPT " +
        LongToStr(address.point));
}

void HudsonMessageBase::SetOrigAddress(const NetAddress& address) {
  header_.SetByte(HudsonHeader::kOrigZoneOffset, static_cast<std::uint8_t>(address.zone));
  header_.SetWord(HudsonHeader::kOrigNetOffset, address.net);
  header_.SetWord(HudsonHeader::kOrigNodeOffset, address.node);
  orig_point_ = address.point;
  if (address.point != 0)
    PutLine(
        "\x01"
        "FMPT " +
        LongToStr(address.point));
}

void HudsonMessageBase::SetFromName(std::string_view name) {
  header_.SetString(HudsonHeader::kFromName, name);
}

void HudsonMessageBase::SetToName(std::string_view name) {
  header_.SetString(HudsonHeader::kToName, name);
}

void HudsonMessageBase::SetSubject(std::string_view subject) {
  header_.SetString(HudsonHeader::kSubject, subject);
}

void HudsonMessageBase::SetCost(std::uint16_t cost) {
  header_.SetWord(HudsonHeader::kCostOffset, cost);
}

void HudsonMessageBase::SetReplyTo(std::int32_t number) {
  header_.SetWord(HudsonHeader::kReplyToOffset, static_cast<std::uint16_t>(number));
}

void HudsonMessageBase::SetNextReply(std::int32_t number) {
  header_.SetWord(HudsonHeader::kNextReplyOffset, static_cast<std::uint16_t>(number));
}

void HudsonMessageBase::SetPostDate(std::string_view date) {
  std::string text = PadLeftWith(date, '0', kPostDateLength);
  text[2] = '-';
  text[5] = '-';
  header_.SetString(HudsonHeader::kPostDate, text);
}

void HudsonMessageBase::SetPostTime(std::string_view time) {
  std::string text = PadLeftWith(time, '0', kPostTimeLength);
  text[2] = ':';
  header_.SetString(HudsonHeader::kPostTime, text);
}

void HudsonMessageBase::SetLocalFlag(bool on) { header_.SetMsgFlag(HudsonHeader::kLocalBit, on); }
void HudsonMessageBase::SetReceivedFlag(bool on) {
  header_.SetMsgFlag(HudsonHeader::kReceivedBit, on);
}
void HudsonMessageBase::SetPrivateFlag(bool on) {
  header_.SetMsgFlag(HudsonHeader::kPrivateBit, on);
}
void HudsonMessageBase::SetCrashFlag(bool on) { header_.SetNetFlag(HudsonHeader::kCrashBit, on); }
void HudsonMessageBase::SetKillSentFlag(bool on) {
  header_.SetNetFlag(HudsonHeader::kKillSentBit, on);
}
void HudsonMessageBase::SetSentFlag(bool on) { header_.SetNetFlag(HudsonHeader::kSentBit, on); }
void HudsonMessageBase::SetFileAttachFlag(bool on) {
  header_.SetNetFlag(HudsonHeader::kFileAttachBit, on);
}
void HudsonMessageBase::SetReceiptRequestFlag(bool on) {
  header_.SetNetFlag(HudsonHeader::kReceiptRequestBit, on);
}
void HudsonMessageBase::SetAuditRequestFlag(bool on) {
  header_.SetNetFlag(HudsonHeader::kAuditRequestBit, on);
}
void HudsonMessageBase::SetIsReceiptFlag(bool on) {
  header_.SetNetFlag(HudsonHeader::kIsReceiptBit, on);
}
void HudsonMessageBase::SetFileRequestFlag(bool on) {
  header_.SetNetFlag(HudsonHeader::kFileRequestBit, on);
}

std::string HudsonMessageBase::GetFromName() const {
  return header_.String(HudsonHeader::kFromName);
}
std::string HudsonMessageBase::GetToName() const { return header_.String(HudsonHeader::kToName); }
std::string HudsonMessageBase::GetSubject() const { return header_.String(HudsonHeader::kSubject); }
std::uint16_t HudsonMessageBase::GetCost() const { return header_.Word(HudsonHeader::kCostOffset); }
std::string HudsonMessageBase::GetPostDate() const {
  return header_.String(HudsonHeader::kPostDate);
}
std::string HudsonMessageBase::GetPostTime() const {
  return header_.String(HudsonHeader::kPostTime);
}
std::int32_t HudsonMessageBase::GetReplyTo() const {
  return header_.Word(HudsonHeader::kReplyToOffset);
}
std::int32_t HudsonMessageBase::GetNextReply() const {
  return header_.Word(HudsonHeader::kNextReplyOffset);
}
std::int32_t HudsonMessageBase::GetMsgNumber() const { return header_.MsgNumber(); }

NetAddress HudsonMessageBase::GetOrigAddress() const {
  return NetAddress{header_.Byte(HudsonHeader::kOrigZoneOffset),
                    header_.Word(HudsonHeader::kOrigNetOffset),
                    header_.Word(HudsonHeader::kOrigNodeOffset), orig_point_};
}

NetAddress HudsonMessageBase::GetDestAddress() const {
  return NetAddress{header_.Byte(HudsonHeader::kDestZoneOffset),
                    header_.Word(HudsonHeader::kDestNetOffset),
                    header_.Word(HudsonHeader::kDestNodeOffset), dest_point_};
}

bool HudsonMessageBase::IsLocal() const { return header_.MsgFlag(HudsonHeader::kLocalBit); }
bool HudsonMessageBase::IsCrash() const { return header_.NetFlag(HudsonHeader::kCrashBit); }
bool HudsonMessageBase::IsKillSent() const { return header_.NetFlag(HudsonHeader::kKillSentBit); }
bool HudsonMessageBase::IsSent() const { return header_.NetFlag(HudsonHeader::kSentBit); }
bool HudsonMessageBase::IsFileAttach() const {
  return header_.NetFlag(HudsonHeader::kFileAttachBit);
}
bool HudsonMessageBase::IsReceiptRequest() const {
  return header_.NetFlag(HudsonHeader::kReceiptRequestBit);
}
bool HudsonMessageBase::IsAuditRequest() const {
  return header_.NetFlag(HudsonHeader::kAuditRequestBit);
}
bool HudsonMessageBase::IsReceipt() const { return header_.NetFlag(HudsonHeader::kIsReceiptBit); }
bool HudsonMessageBase::IsFileRequest() const {
  return header_.NetFlag(HudsonHeader::kFileRequestBit);
}
bool HudsonMessageBase::IsReceived() const { return header_.MsgFlag(HudsonHeader::kReceivedBit); }
bool HudsonMessageBase::IsPrivate() const { return header_.MsgFlag(HudsonHeader::kPrivateBit); }
bool HudsonMessageBase::IsDeleted() const { return header_.MsgFlag(HudsonHeader::kDeletedBit); }
bool HudsonMessageBase::IsEchoed() const { return echo_pending_; }

std::int32_t HudsonMessageBase::GetPosition() const { return position_; }
void HudsonMessageBase::SetPosition(std::int32_t position) {
  position_ = static_cast<std::uint16_t>(position);
}

void HudsonMessageBase::BeginMessage() {
  text_block_ = 1;
  text_offset_ = 0;
  text_ended_ = false;
  loaded_blocks_ = 0;
  text_cut_ = false;
  header_ = HudsonHeader();
  echo_pending_ = false;
  header_.SetString(HudsonHeader::kPostTime, "00:00");
  header_.SetString(HudsonHeader::kPostDate, "00-00-00");
  header_.SetString(HudsonHeader::kToName, kBlankField);
  header_.SetString(HudsonHeader::kFromName, kBlankField);
  header_.SetString(HudsonHeader::kSubject, kBlankField);
  last_was_cr_ = true;
}

std::int32_t HudsonMessageBase::GetHighMsgNumber() const { return info_.HighestNumber(); }
void HudsonMessageBase::SetMailKind(std::uint8_t kind) { mail_kind_ = kind; }
std::uint16_t HudsonMessageBase::GetAreaNumber() const { return header_.Board(); }
void HudsonMessageBase::SetEchoPending(bool pending) { echo_pending_ = pending; }

std::int32_t HudsonMessageBase::CountMessages() const {
  HudsonInfo fresh;
  if (ReadFileBlock(FileName(kHudsonInfoFile), fresh.bytes()) != 0) return 0;
  return fresh.MessageCount();
}

std::int32_t HudsonMessageBase::GetTextPosition() const {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(text_block_) << 16) | text_offset_);
}

void HudsonMessageBase::SetTextPosition(std::int32_t position) {
  const auto value = static_cast<std::uint32_t>(position);
  text_block_ = static_cast<std::uint16_t>(value >> 16);
  text_offset_ = static_cast<std::uint16_t>(value);
}

// --- The operations of this type ----------------------------------------------------------

std::uint16_t HudsonMessageBase::SeekFilesToEnd() {
  std::uint16_t result = 0;
  for (RecordFile* file : {&index_file_, &to_index_file_, &text_file_, &header_file_}) {
    std::uint32_t records = 0;
    int rc = file->SizeInRecords(&records);
    if (rc == 0) rc = file->Seek(records);
    KeepFirst(&result, rc);
  }
  return result;
}

std::uint16_t HudsonMessageBase::SeekFilesToRecord(std::uint16_t record) {
  std::uint16_t result = 0;
  KeepFirst(&result, index_file_.Seek(record));
  KeepFirst(&result, to_index_file_.Seek(record));
  KeepFirst(&result, header_file_.Seek(record));
  return result;
}

std::uint16_t HudsonMessageBase::IndexRecordCount() {
  if (directory_.empty()) return 0;
  std::uint32_t records = 0;
  if (index_file_.SizeInRecords(&records) != 0) return 0;
  return static_cast<std::uint16_t>(records);
}

std::uint16_t HudsonMessageBase::GetTotalMessages() const { return info_.MessageCount(); }
std::uint16_t HudsonMessageBase::GetLowMsgNumber() const { return info_.LowestNumber(); }

}  // namespace kvot::msg
