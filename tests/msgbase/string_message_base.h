// A message base held in memory, for tests of what MessageBase itself provides: the text
// cursor runs over a byte string in one of the three ways the real types run theirs, and the
// text being built is collected in a string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/message_base.h"
#include "platform/env.h"
#include "platform/memory_file_system.h"
#include "test_support.h"

namespace kvot::msg::testing {

// The styles differ in when AtTextEnd turns true. With the text "ab", two reads bring kJam to its
// end, while kHudson and kFido report it only after a third read, which gives 0.
enum class CursorStyle {
  // The end is known only after a read past it, which gives 0 and still moves on; byte 0 is
  // text (as Hudson reads).
  kHudson,
  // The end is known as soon as the last byte has been read (as JAM reads).
  kJam,
  // The end is known after a read past it, which gives 0 and stays; a zero byte ends the text
  // (as Fido reads).
  kFido,
};

inline const char* CursorStyleName(CursorStyle style) {
  switch (style) {
    case CursorStyle::kHudson:
      return "Hudson";
    case CursorStyle::kJam:
      return "JAM";
    case CursorStyle::kFido:
      return "Fido";
  }
  return "?";
}

// The Env a StringMessageBase is made with, which it never uses: it touches no file.  A base of
// its own, so that it is made before the MessageBase that keeps it.
struct UnusedEnv {
  MemoryFileSystem unused_files;
  kvot::testing::FakeClock unused_clock{LocalDateTime{}};
  kvot::testing::RecordingSleeper unused_sleeper;
  // Last of the four, since members are made in the order they are declared and this one is made
  // from the three above.
  Env unused_env{unused_files, unused_clock, unused_sleeper};
};

// Three kinds of override stand side by side: the text cursor works on text_, position_ and
// ended_; the header fields and flags are stored and handed back; opening, seeking, finding and
// deleting do nothing. Beginning a message empties built_ alone, so the fields and flags set for
// an earlier message stay set.
class StringMessageBase final : private UnusedEnv, public MessageBase {
 public:
  // Only the Hudson style asks MessageBase to keep zero bytes, in step with a cursor for which
  // byte 0 is text. The text given here can be read at once, as position_ starts at 0 and ended_
  // at false.
  explicit StringMessageBase(CursorStyle style, std::string text = "")
      : MessageBase(unused_env,
                    style == CursorStyle::kHudson ? ZeroBytes::kKept : ZeroBytes::kSkipped),
        style_(style),
        text_(std::move(text)) {}

  // Puts the read cursor at the start of `text`.
  void Load(std::string text) {
    text_ = std::move(text);
    LoadText();
  }
  // The characters put since the last BeginMessage. The reference follows later calls, so a test
  // that wants to compare two messages has to copy the first.
  const std::string& built() const { return built_; }
  // Sets what both GetMsgNumber and GetHighMsgNumber give, there being no list of messages to take
  // a number from.
  void set_msg_number(std::int32_t number) { msg_number_ = number; }

  void SetBasePath(std::string_view) override {}
  std::uint16_t OpenBase() override { return 0; }
  std::uint16_t CloseBase() override { return 0; }
  std::uint16_t CreateBase(std::uint16_t, std::uint16_t) override { return 0; }
  std::string_view KindName() const override { return "message built in memory"; }
  std::vector<std::string> FilesASaveWrites() const override { return {}; }
  void SetDestAddress(const NetAddress& address) override { dest_ = address; }
  void SetOrigAddress(const NetAddress& address) override { orig_ = address; }
  void SetFromName(std::string_view name) override { from_ = name; }
  void SetToName(std::string_view name) override { to_ = name; }
  void SetSubject(std::string_view subject) override { subject_ = subject; }
  void SetCost(std::uint16_t cost) override { cost_ = cost; }
  void SetReplyTo(std::int32_t number) override { reply_to_ = number; }
  void SetNextReply(std::int32_t number) override { next_reply_ = number; }
  void SetPostDate(std::string_view date) override { date_ = date; }
  void SetPostTime(std::string_view time) override { time_ = time; }
  void SetLocalFlag(bool on) override { SetFlag(kLocal, on); }
  void SetReceivedFlag(bool on) override { SetFlag(kReceived, on); }
  void SetPrivateFlag(bool on) override { SetFlag(kPrivate, on); }
  void SetCrashFlag(bool on) override { SetFlag(kCrash, on); }
  void SetKillSentFlag(bool on) override { SetFlag(kKillSent, on); }
  void SetSentFlag(bool on) override { SetFlag(kSent, on); }
  void SetFileAttachFlag(bool on) override { SetFlag(kFileAttach, on); }
  void SetReceiptRequestFlag(bool on) override { SetFlag(kReceiptRequest, on); }
  void SetAuditRequestFlag(bool on) override { SetFlag(kAuditRequest, on); }
  void SetIsReceiptFlag(bool on) override { SetFlag(kIsReceipt, on); }
  void SetFileRequestFlag(bool on) override { SetFlag(kFileRequest, on); }
  // Text put here goes to built_ and not to text_, so the cursor does not see it until it is
  // passed to Load.
  void PutChar(char c) override { built_.push_back(c); }
  std::uint16_t SaveMessage() override { return 0; }

  char NextTextChar() override {
    // SetTextPosition takes any number, so a negative one is ruled out before the cast, which
    // would turn it into a huge index.
    const bool inside = position_ >= 0 && static_cast<std::size_t>(position_) < text_.size();
    const char c = inside ? text_[static_cast<std::size_t>(position_)] : '\0';
    switch (style_) {
      case CursorStyle::kHudson:
        // For the text "a" the first read gives 'a' and position 1; the second gives 0, sets
        // ended_ and moves to 2. A zero byte inside the text is given too, but without setting
        // ended_, which is how a reader tells the two apart.
        if (!inside) ended_ = true;
        ++position_;
        return c;
      case CursorStyle::kJam:
        // ended_ is left alone here, as AtTextEnd works out the end of this style from position_.
        ++position_;
        return c;
      case CursorStyle::kFido:
        // A zero byte in the text stops the cursor on itself: "a\0b" gives 'a', then 0 at position
        // 1 however often it is read.
        if (!inside || c == '\0') {
          ended_ = true;
          return '\0';
        }
        ++position_;
        return c;
    }
    return c;
  }
  // An empty text is at its end before any read in the JAM style, but only after one read in the
  // other two.
  bool AtTextEnd() const override {
    if (style_ == CursorStyle::kJam) {
      return position_ < 0 || static_cast<std::size_t>(position_) >= text_.size();
    }
    return ended_;
  }

  std::string GetFromName() const override { return from_; }
  std::string GetToName() const override { return to_; }
  std::string GetSubject() const override { return subject_; }
  std::uint16_t GetCost() const override { return cost_; }
  std::string GetPostDate() const override { return date_; }
  std::string GetPostTime() const override { return time_; }
  std::int32_t GetReplyTo() const override { return reply_to_; }
  std::int32_t GetNextReply() const override { return next_reply_; }
  std::int32_t GetMsgNumber() const override { return msg_number_; }
  NetAddress GetOrigAddress() const override { return orig_; }
  NetAddress GetDestAddress() const override { return dest_; }
  bool IsLocal() const override { return HasFlag(kLocal); }
  bool IsCrash() const override { return HasFlag(kCrash); }
  bool IsKillSent() const override { return HasFlag(kKillSent); }
  bool IsSent() const override { return HasFlag(kSent); }
  bool IsFileAttach() const override { return HasFlag(kFileAttach); }
  bool IsReceiptRequest() const override { return HasFlag(kReceiptRequest); }
  bool IsAuditRequest() const override { return HasFlag(kAuditRequest); }
  bool IsReceipt() const override { return HasFlag(kIsReceipt); }
  bool IsFileRequest() const override { return HasFlag(kFileRequest); }
  bool IsReceived() const override { return HasFlag(kReceived); }
  bool IsPrivate() const override { return HasFlag(kPrivate); }
  bool IsDeleted() const override { return false; }
  bool IsEchoed() const override { return false; }
  std::int32_t GetPosition() const override { return 0; }
  void SetPosition(std::int32_t) override {}
  void LoadHeader() override {}
  void LoadText() override {
    position_ = 0;
    ended_ = false;
    // MessageBase keeps this state, so it is cleared with the cursor, or a new text would start
    // with what the last one left.
    SetLastLineWrapped(false);
  }
  void BeginMessage() override { built_.clear(); }
  void SeekFrom(std::int32_t) override {}
  void SeekNext() override {}
  void SeekPrevious() override {}
  bool SeekFound() const override { return false; }
  void FindToFirst(std::string_view, std::string_view) override {}
  void FindToNext() override {}
  bool FindToFound() const override { return false; }
  std::int32_t GetHighMsgNumber() const override { return msg_number_; }
  void SetMailKind(std::uint8_t) override {}
  std::uint16_t GetAreaNumber() const override { return 0; }
  void RewriteHeader() override {}
  void DeleteMessage() override {}
  std::int32_t CountMessages() const override { return 0; }
  std::int32_t GetLastRead(std::int32_t) override { return 0; }
  void SetLastRead(std::int32_t, std::int32_t) override {}
  std::int32_t GetTextPosition() const override { return position_; }
  void SetTextPosition(std::int32_t position) override { position_ = position; }

 private:
  enum Flag : unsigned {
    kLocal = 1u << 0,
    kReceived = 1u << 1,
    kPrivate = 1u << 2,
    kCrash = 1u << 3,
    kKillSent = 1u << 4,
    kSent = 1u << 5,
    kFileAttach = 1u << 6,
    kReceiptRequest = 1u << 7,
    kAuditRequest = 1u << 8,
    kIsReceipt = 1u << 9,
    kFileRequest = 1u << 10,
  };
  // With kLocal and kPrivate on, flags_ is 1 | 4 = 5; turning kLocal off masks with its complement
  // and leaves 4, so no other flag changes.
  void SetFlag(Flag flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  bool HasFlag(Flag flag) const { return (flags_ & flag) != 0; }

  CursorStyle style_;
  std::string text_;
  std::int32_t position_ = 0;
  // Set by a Hudson or Fido read that finds the end, and cleared by LoadText alone, not by
  // SetTextPosition.
  bool ended_ = false;
  std::string built_;
  std::string from_, to_, subject_, date_, time_;
  std::uint16_t cost_ = 0;
  std::int32_t reply_to_ = 0, next_reply_ = 0, msg_number_ = 0;
  NetAddress orig_, dest_;
  unsigned flags_ = 0;
};

}  // namespace kvot::msg::testing
