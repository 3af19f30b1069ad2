// HudsonMessageBase: the header fields of the message being built or loaded, and the start of
// a new message.
#include "msgbase/hudson_base.h"

namespace kvot::msg {
namespace {

// SetPostDate and SetPostTime bring their text to exactly these lengths first, which is what makes
// their writes at fixed indexes (2 and 5, or 2) stay inside the string.
constexpr std::size_t kPostDateLength = 8;
constexpr std::size_t kPostTimeLength = 5;

constexpr std::string_view kBlankField = "* Blank *";

}  // namespace

void HudsonMessageBase::SetAddress(const NetAddress& address, NumberField<std::uint8_t> zone,
                                   NumberField<std::uint16_t> net, NumberField<std::uint16_t> node,
                                   std::uint16_t* point, std::string_view point_kludge) {
  // The header has a byte for the zone and no point: the point travels in a control line.
  header_.Set(zone, static_cast<std::uint8_t>(address.zone));
  // A zone above 255 loses its high bits on the way into its byte (300 would read back as 44),
  // while net and node keep all 16 bits.
  header_.Set(net, address.net);
  header_.Set(node, address.node);
  *point = address.point;
  // The line joins the text at the moment of the call. So the address is set after BeginMessage,
  // which clears the text, and once per message, since a second call with a point adds a second
  // line. Point 5 as destination gives the byte 01h followed by "TOPT 5".
  if (address.point != 0) PutLine("\x01" + std::string(point_kludge) + LongToStr(address.point));
}

void HudsonMessageBase::SetDestAddress(const NetAddress& address) {
  SetAddress(address, HudsonHeader::kDestZone, HudsonHeader::kDestNet, HudsonHeader::kDestNode,
             &dest_point_, "TOPT ");
}

void HudsonMessageBase::SetOrigAddress(const NetAddress& address) {
  SetAddress(address, HudsonHeader::kOrigZone, HudsonHeader::kOrigNet, HudsonHeader::kOrigNode,
             &orig_point_, "FMPT ");
}

void HudsonMessageBase::SetFromName(std::string_view name) {
  header_.Set(HudsonHeader::kFromName, name);
}

// SaveMessage and RewriteHeader also put this name into the message's addressee record, the one
// FindToFirst searches, so a changed name is found there only after one of them has run.
void HudsonMessageBase::SetToName(std::string_view name) {
  header_.Set(HudsonHeader::kToName, name);
}

void HudsonMessageBase::SetSubject(std::string_view subject) {
  header_.Set(HudsonHeader::kSubject, subject);
}

void HudsonMessageBase::SetCost(std::uint16_t cost) { header_.Set(HudsonHeader::kCost, cost); }

void HudsonMessageBase::SetReplyTo(std::int32_t number) {
  // The cast keeps the low 16 bits, and GetReplyTo widens them without a sign: 65537 comes back as
  // 1, and -1 as 65535.
  header_.Set(HudsonHeader::kReplyTo, static_cast<std::uint16_t>(number));
}

void HudsonMessageBase::SetNextReply(std::int32_t number) {
  header_.Set(HudsonHeader::kNextReply, static_cast<std::uint16_t>(number));
}

void HudsonMessageBase::SetPostDate(std::string_view date) {
  // The separators are placed by position and not by looking for the old ones, so month and day
  // need two digits each, except that the fill supplies a missing first zero: "1/15/95" becomes
  // "01/15/95" and then "01-15-95". An empty date ends as "00-00-00", the same text BeginMessage
  // stores.
  std::string text = PadLeftWith(date, '0', kPostDateLength);
  text[2] = '-';
  text[5] = '-';
  header_.Set(HudsonHeader::kPostDate, text);
}

void HudsonMessageBase::SetPostTime(std::string_view time) {
  // "9:05" is filled to "09:05", and an empty time becomes "00:00".
  std::string text = PadLeftWith(time, '0', kPostTimeLength);
  text[2] = ':';
  header_.Set(HudsonHeader::kPostTime, text);
}

// The flags live in two separate header fields: local, received, private and deleted in the
// message flags, the others in the net flags. A setter changes only the header in memory;
// SaveMessage writes it for a new message, RewriteHeader for an existing one.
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

std::string HudsonMessageBase::GetFromName() const { return header_.Get(HudsonHeader::kFromName); }
std::string HudsonMessageBase::GetToName() const { return header_.Get(HudsonHeader::kToName); }
std::string HudsonMessageBase::GetSubject() const { return header_.Get(HudsonHeader::kSubject); }
std::uint16_t HudsonMessageBase::GetCost() const { return header_.Get(HudsonHeader::kCost); }
std::string HudsonMessageBase::GetPostDate() const { return header_.Get(HudsonHeader::kPostDate); }
std::string HudsonMessageBase::GetPostTime() const { return header_.Get(HudsonHeader::kPostTime); }
std::int32_t HudsonMessageBase::GetReplyTo() const { return header_.Get(HudsonHeader::kReplyTo); }
std::int32_t HudsonMessageBase::GetNextReply() const {
  return header_.Get(HudsonHeader::kNextReply);
}
std::int32_t HudsonMessageBase::GetMsgNumber() const { return header_.MsgNumber(); }

// The point comes from the object because the header has no room for it. LoadHeader sets it to 0,
// so a loaded message reports point 0 here even when its text carries a point control line.
NetAddress HudsonMessageBase::GetOrigAddress() const {
  return NetAddress{header_.Get(HudsonHeader::kOrigZone), header_.Get(HudsonHeader::kOrigNet),
                    header_.Get(HudsonHeader::kOrigNode), orig_point_};
}

NetAddress HudsonMessageBase::GetDestAddress() const {
  return NetAddress{header_.Get(HudsonHeader::kDestZone), header_.Get(HudsonHeader::kDestNet),
                    header_.Get(HudsonHeader::kDestNode), dest_point_};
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
// There is no matching setter, as DeleteMessage sets this bit on disk itself. The seek walk passes
// over deleted records, so the bit matters mainly for a header reached through SetPosition and
// LoadHeader.
bool HudsonMessageBase::IsDeleted() const { return header_.MsgFlag(HudsonHeader::kDeletedBit); }
bool HudsonMessageBase::IsEchoed() const { return echo_pending_; }

std::int32_t HudsonMessageBase::GetPosition() const { return position_; }
void HudsonMessageBase::SetPosition(std::int32_t position) {
  // Position 65536 wraps to 0 and -1 becomes 65535. The header in memory stays that of the
  // previous message until LoadHeader is called.
  position_ = static_cast<std::uint16_t>(position);
  ForgetReadBlocks();  // a message looked at by itself is read as the file holds it now
}

void HudsonMessageBase::BeginMessage() {
  // Only the cursor and the counts go back to the start; the bytes in the text buffer stay and are
  // overwritten as new text arrives.
  text_block_ = 1;
  text_offset_ = 0;
  text_ended_ = false;
  loaded_blocks_ = 0;
  text_cut_ = false;
  // This must come before the Set calls below, since it replaces the whole header. Number and
  // board are cleared with it, and SaveMessage fills them in.
  header_ = HudsonHeader();
  echo_pending_ = false;
  header_.Set(HudsonHeader::kPostTime, "00:00");
  header_.Set(HudsonHeader::kPostDate, "00-00-00");
  header_.Set(HudsonHeader::kToName, kBlankField);
  header_.Set(HudsonHeader::kFromName, kBlankField);
  header_.Set(HudsonHeader::kSubject, kBlankField);
  // An empty text counts as already ending with a CR, so SaveMessage does not add one to it.
  last_was_cr_ = true;
}

// This is the value from the last time the counters were read into the object, such as by OpenBase
// or LockBase, so saves made since then by other nodes may be missing from it.
std::int32_t HudsonMessageBase::GetHighMsgNumber() const { return info_.HighestNumber(); }
// The kind only takes effect in SaveMessage, which turns it into export bits, and it stays in
// force for later messages because BeginMessage leaves it alone.
void HudsonMessageBase::SetMailKind(std::uint8_t kind) { mail_kind_ = kind; }
// The board is taken from the header and not from SetBasePath, so it is 0 between BeginMessage and
// the save.
std::uint16_t HudsonMessageBase::GetAreaNumber() const { return header_.Board(); }
// BeginMessage clears this, so it is set anew for each message that SaveMessage should list for
// export.
void HudsonMessageBase::SetEchoPending(bool pending) { echo_pending_ = pending; }

}  // namespace kvot::msg
