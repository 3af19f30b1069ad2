// FidoMessageBase: construction, the header fields and the writing of new messages.
//
// A message file (these bytes are shared with other programs: do not change):
//
//   offset  size  field
//        0    36  sender name, zero-terminated (at most 35 characters)
//       36    36  recipient name, zero-terminated
//       72    72  subject, zero-terminated (at most 71 characters)
//      144    20  date and time text, zero-terminated: "DD Mon YY  HH:MM:SS" as written here;
//                 other programs also write "DD Mon YY HH:MM:SS", "Www DD Mon YY HH:MM" and
//                 "DD-MM-YYYY HH:MM"
//      164     2  times read
//      166     2  destination node
//      168     2  origin node
//      170     2  cost
//      172     2  origin net
//      174     2  destination net
//      176     4  date written, DOS packed date and time, most significant byte first
//      180     4  date arrived, DOS packed date and time, most significant byte first
//      184     2  reply-to number
//      186     2  attribute: 0001 private, 0002 crash, 0004 received, 0008 sent, 0010 file
//                 attach, 0080 kill when sent, 0100 local, 0800 file request, 1000 receipt
//                 request, 2000 is a receipt, 4000 audit request
//      188     2  next reply number
//      190     n  text: lines end with CR; LF and 141 carry no meaning; a line that starts
//                 with ^A (1) is a control line (INTL, FMPT, TOPT, MSGID, ...)
//    190+n     1  0
//
// Numbers are little-endian apart from the two time stamps.  The directory also holds
// "LastRead": word k (little-endian, at offset 2k) is the last-read message number of user
// record k.
#include "msgbase/fido_base.h"

#include <algorithm>
#include <new>
#include <vector>

#include "msgbase/fido_directory.h"
#include "msgbase/fido_message_file.h"
#include "msgbase/fido_work_area.h"
#include "msgbase/msg_support.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {

namespace {

constexpr std::size_t kMaxDirectoryLength = 110;
// Room for the directory with its separator and for the search names, so that setting them
// never allocates.
constexpr std::size_t kDirectoryCapacity = 128;
constexpr std::size_t kPostDateLength = 8;
constexpr std::size_t kPostTimeLength = 5;
constexpr std::size_t kTimeTextLength = 8;

void EncodeBigEndian32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

// Characters `position` (counting from 1) to `position` + `length` - 1 of `text`, as far as it
// has them.
std::string_view Piece(std::string_view text, std::size_t position, std::size_t length) {
  if (position > text.size()) return std::string_view();
  return text.substr(position - 1, length);
}

// The date written: "MM-DD-YY" and "HH:MM", each number converted on its own (0 when it does not
// convert); years up to 79 are 2000-2079.
std::uint32_t PackPostDateTime(std::string_view date, std::string_view time) {
  std::int32_t year = StrToLong(Piece(date, 7, 2));
  year += year <= 79 ? 2000 : 1900;
  const DateTimeFields fields{
      .year = static_cast<std::uint16_t>(year),
      .month = static_cast<std::uint16_t>(StrToLong(Piece(date, 1, 2))),
      .day = static_cast<std::uint16_t>(StrToLong(Piece(date, 4, 2))),
      .hour = static_cast<std::uint16_t>(StrToLong(Piece(time, 1, 2))),
      .min = static_cast<std::uint16_t>(StrToLong(Piece(time, 4, 2))),
      .sec = 0,
  };
  return PackDateTime(fields);
}

NetAddress WithoutPoint(NetAddress address) {
  address.point = 0;
  return address;
}

}  // namespace

FidoMessageBase::WorkArea::WorkArea() {
  directory.reserve(kDirectoryCapacity);
  post_date.reserve(kPostDateLength);
  post_time.reserve(kPostTimeLength);
  find_name.reserve(fido::kSearchNameLength);
  find_alias.reserve(fido::kSearchNameLength);
}

std::unique_ptr<FidoMessageBase> FidoMessageBase::Create(Env& env) {
  try {
    auto work = std::make_unique<WorkArea>();
    return std::unique_ptr<FidoMessageBase>(new FidoMessageBase(env, std::move(work)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

FidoMessageBase::FidoMessageBase(Env& env, std::unique_ptr<WorkArea> work)
    : MessageBase(env, ZeroBytes::kSkipped), work_(std::move(work)) {}

FidoMessageBase::~FidoMessageBase() = default;

void FidoMessageBase::SetBasePath(std::string_view path) {
  work_->directory.assign(path.substr(0, kMaxDirectoryLength));
  AddBackslash(work_->directory);
}

std::uint16_t FidoMessageBase::OpenBase() { return 0; }
std::uint16_t FidoMessageBase::CloseBase() { return 0; }
std::uint16_t FidoMessageBase::CreateBase(std::uint16_t, std::uint16_t) { return 0; }

void FidoMessageBase::PutControl(std::string_view line) {
  WorkArea& w = *work_;
  if (w.text_position > kTextStart && w.text_position <= kBufferSize &&
      w.buffer[w.text_position - 1] != fido::kReturn) {
    PutChar(fido::kReturn);
  }
  PutChar(fido::kControlLead);
  PutLine(line);
}

void FidoMessageBase::PutIntlLine() {
  // Points travel in FMPT and TOPT only: readers take INTL as zone:net/node of both ends.
  PutControl("INTL " + FormatAddress(WithoutPoint(work_->dest)) + " " +
             FormatAddress(WithoutPoint(work_->orig)));
}

void FidoMessageBase::SetDestAddress(const NetAddress& address) {
  work_->dest = address;
  SetHeaderWord(fido::kDestNetOffset, address.net);
  SetHeaderWord(fido::kDestNodeOffset, address.node);
  if (address.point != 0) PutControl("TOPT " + std::to_string(address.point));
  if (work_->orig.zone != 0) PutIntlLine();
}

void FidoMessageBase::SetOrigAddress(const NetAddress& address) {
  work_->orig = address;
  SetHeaderWord(fido::kOrigNetOffset, address.net);
  SetHeaderWord(fido::kOrigNodeOffset, address.node);
  if (address.point != 0) PutControl("FMPT " + std::to_string(address.point));
  if (work_->dest.zone != 0) PutIntlLine();
}

void FidoMessageBase::SetHeaderText(std::int32_t offset, std::int32_t field_size,
                                    std::string_view text) {
  std::uint8_t* field = work_->buffer.data() + offset;
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(field_size - 1));
  std::fill(field, field + field_size, 0);
  std::copy_n(text.begin(), length, field);
}

void FidoMessageBase::SetHeaderWord(std::int32_t offset, std::uint16_t value) {
  EncodeFixed16(work_->buffer.data() + offset, value);
}

void FidoMessageBase::SetFromName(std::string_view name) {
  SetHeaderText(fido::kFromOffset, fido::kFromSize, name);
}
void FidoMessageBase::SetToName(std::string_view name) {
  SetHeaderText(fido::kToOffset, fido::kToSize, name);
}
void FidoMessageBase::SetSubject(std::string_view subject) {
  SetHeaderText(fido::kSubjectOffset, fido::kSubjectSize, subject);
}
void FidoMessageBase::SetCost(std::uint16_t cost) { SetHeaderWord(fido::kCostOffset, cost); }
void FidoMessageBase::SetReplyTo(std::int32_t number) {
  SetHeaderWord(fido::kReplyToOffset, static_cast<std::uint16_t>(number));
}
void FidoMessageBase::SetNextReply(std::int32_t number) {
  SetHeaderWord(fido::kNextReplyOffset, static_cast<std::uint16_t>(number));
}

void FidoMessageBase::SetPostDate(std::string_view date) {
  work_->post_date.assign(date.substr(0, kPostDateLength));
  // A short date is read as filled with blanks, so the time always starts at its own place.
  const std::string full = PadRightWith(date, ' ', kPostDateLength);
  const std::string text = full.substr(3, 2) + " " + MonthAbbrev(StrToLong(full.substr(0, 2))) +
                           " " + full.substr(6, 2) + "  ";
  std::copy(text.begin(), text.end(), work_->buffer.begin() + fido::kDateTextOffset);
}

void FidoMessageBase::SetPostTime(std::string_view time) {
  work_->post_time.assign(time.substr(0, kPostTimeLength));
  const std::string text =
      (std::string(time.substr(0, kTimeTextLength)) + ":00").substr(0, kTimeTextLength);
  auto field = work_->buffer.begin() + fido::kTimeTextOffset;
  auto field_end = work_->buffer.begin() + fido::kDateTextOffset + fido::kDateTextSize;
  // The rest of the field is cleared, so no piece of an earlier, longer time stays behind.
  std::fill(std::copy(text.begin(), text.end(), field), field_end, 0);
}

void FidoMessageBase::SetAttribute(std::uint16_t bit, bool on) {
  std::uint16_t attribute = GetHeaderWord(fido::kAttributeOffset);
  attribute = on ? (attribute | bit) : (attribute & ~bit);
  SetHeaderWord(fido::kAttributeOffset, attribute);
}

bool FidoMessageBase::HasAttribute(std::uint16_t bit) const {
  return (GetHeaderWord(fido::kAttributeOffset) & bit) != 0;
}

void FidoMessageBase::SetLocalFlag(bool on) { SetAttribute(fido::kLocal, on); }
void FidoMessageBase::SetReceivedFlag(bool on) { SetAttribute(fido::kReceived, on); }
void FidoMessageBase::SetPrivateFlag(bool on) { SetAttribute(fido::kPrivate, on); }
void FidoMessageBase::SetCrashFlag(bool on) { SetAttribute(fido::kCrash, on); }
void FidoMessageBase::SetKillSentFlag(bool on) { SetAttribute(fido::kKillSent, on); }
void FidoMessageBase::SetSentFlag(bool on) { SetAttribute(fido::kSent, on); }
void FidoMessageBase::SetFileAttachFlag(bool on) { SetAttribute(fido::kFileAttach, on); }
void FidoMessageBase::SetReceiptRequestFlag(bool on) { SetAttribute(fido::kReceiptRequest, on); }
void FidoMessageBase::SetAuditRequestFlag(bool on) { SetAttribute(fido::kAuditRequest, on); }
void FidoMessageBase::SetIsReceiptFlag(bool on) { SetAttribute(fido::kIsReceipt, on); }
void FidoMessageBase::SetFileRequestFlag(bool on) { SetAttribute(fido::kFileRequest, on); }

bool FidoMessageBase::IsLocal() const { return HasAttribute(fido::kLocal); }
bool FidoMessageBase::IsCrash() const { return HasAttribute(fido::kCrash); }
bool FidoMessageBase::IsKillSent() const { return HasAttribute(fido::kKillSent); }
bool FidoMessageBase::IsSent() const { return HasAttribute(fido::kSent); }
bool FidoMessageBase::IsFileAttach() const { return HasAttribute(fido::kFileAttach); }
bool FidoMessageBase::IsReceiptRequest() const { return HasAttribute(fido::kReceiptRequest); }
bool FidoMessageBase::IsAuditRequest() const { return HasAttribute(fido::kAuditRequest); }
bool FidoMessageBase::IsReceipt() const { return HasAttribute(fido::kIsReceipt); }
bool FidoMessageBase::IsFileRequest() const { return HasAttribute(fido::kFileRequest); }
bool FidoMessageBase::IsReceived() const { return HasAttribute(fido::kReceived); }
bool FidoMessageBase::IsPrivate() const { return HasAttribute(fido::kPrivate); }
bool FidoMessageBase::IsEchoed() const { return true; }

std::string FidoMessageBase::GetFromName() const {
  return GetHeaderString(fido::kFromOffset, fido::kFromSize - 1);
}
std::string FidoMessageBase::GetToName() const {
  return GetHeaderString(fido::kToOffset, fido::kToSize - 1);
}
std::string FidoMessageBase::GetSubject() const {
  return GetHeaderString(fido::kSubjectOffset, fido::kSubjectSize - 1);
}
std::uint16_t FidoMessageBase::GetCost() const { return GetHeaderWord(fido::kCostOffset); }
std::string FidoMessageBase::GetPostDate() const { return work_->post_date; }
std::string FidoMessageBase::GetPostTime() const { return work_->post_time; }
std::int32_t FidoMessageBase::GetReplyTo() const { return GetHeaderWord(fido::kReplyToOffset); }
std::int32_t FidoMessageBase::GetNextReply() const { return GetHeaderWord(fido::kNextReplyOffset); }
std::int32_t FidoMessageBase::GetMsgNumber() const { return work_->current_number; }
NetAddress FidoMessageBase::GetOrigAddress() const { return work_->orig; }
NetAddress FidoMessageBase::GetDestAddress() const { return work_->dest; }

void FidoMessageBase::PutChar(char c) {
  WorkArea& w = *work_;
  if (w.text_position < kTextStart || w.text_position >= kBufferSize) return;
  w.buffer[w.text_position] = static_cast<std::uint8_t>(c);
  ++w.text_position;
}

void FidoMessageBase::BeginMessage() {
  WorkArea& w = *work_;
  w.buffer.fill(0);
  w.text_position = kTextStart;
  w.dest.zone = w.dest.point = 0;
  w.orig.zone = w.orig.point = 0;
}

void FidoMessageBase::SetMailKind(std::uint8_t) {}
std::uint16_t FidoMessageBase::GetAreaNumber() const { return 0; }

std::int32_t FidoMessageBase::GetHighMsgNumber() const {
  const std::vector<std::uint16_t> numbers = ListFidoMessages(files(), work_->directory);
  return numbers.empty() ? 1 : std::max<std::int32_t>(numbers.back(), 1);
}

std::uint16_t FidoMessageBase::SaveMessage() {
  WorkArea& w = *work_;
  // One listing gives the number and what stopped saves left behind.
  const FidoListing listing = ListFidoDirectory(files(), w.directory);
  RemoveStoppedSaves(files(), w.directory, listing.temporaries);
  const std::int32_t high =
      listing.numbers.empty() ? 1 : std::max<std::int32_t>(listing.numbers.back(), 1);
  EncodeBigEndian32(w.buffer.data() + fido::kDateArrivedOffset, CurrentDosDateTime(env().clock));
  EncodeBigEndian32(w.buffer.data() + fido::kDateWrittenOffset,
                    PackPostDateTime(w.post_date, w.post_time));

  // Header, text and the closing zero byte go to disk in one write: a file that strict readers
  // refuse is never left.
  const auto length =
      static_cast<std::size_t>(std::clamp(w.text_position, kTextStart, kBufferSize));
  std::vector<std::uint8_t> bytes(w.buffer.begin(), w.buffer.begin() + length);
  bytes.push_back(0);
  std::int32_t number = 0;
  const Status stored = StoreNewMessageFile(files(), w.directory, high + 1, bytes, &number);
  // A save that failed names the number it was to take, as long as there is one.
  w.current_number = stored.ok() ? number : (high < kMaxFidoMessageNumber ? high + 1 : 0);
  return Failed(stored);
}

std::uint16_t FidoMessageBase::GetHeaderWord(std::uint16_t offset) const {
  if (offset + 1 >= kBufferSize) return 0;
  return DecodeFixed16(work_->buffer.data() + offset);
}

std::uint8_t FidoMessageBase::GetHeaderByte(std::uint16_t offset) const {
  if (offset >= kBufferSize) return 0;
  return work_->buffer[offset];
}

std::string FidoMessageBase::GetHeaderString(std::uint16_t offset, std::uint16_t max_length) const {
  std::string text;
  const std::int32_t end = std::min<std::int32_t>(offset + max_length, kBufferSize);
  for (std::int32_t i = offset; i < end && work_->buffer[i] != 0; ++i) {
    text.push_back(static_cast<char>(work_->buffer[i]));
  }
  return text;
}

std::uint16_t FidoMessageBase::LoadError() const { return work_->load_error; }
std::uint16_t FidoMessageBase::DeleteError() const { return work_->delete_error; }
std::uint16_t FidoMessageBase::RewriteError() const { return work_->rewrite_error; }

std::string_view FidoMessageBase::KindName() const { return "Fido *.MSG directory"; }

std::vector<std::string> FidoMessageBase::FilesASaveWrites() const { return {work_->directory}; }

void FidoMessageBase::TidyStoppedSaves() {
  RemoveStoppedSaves(files(), work_->directory,
                     ListFidoDirectory(files(), work_->directory).temporaries);
}

}  // namespace kvot::msg
