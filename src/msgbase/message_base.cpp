/*
 * Supplies the behaviour that the message base types share: default answers, text output, line
 * wrapping, opening sequences and failure keeping, plus free functions that turn a format number
 * into a type and a path. Output funnels from PutControlLine through PutLine and PutText into the
 * type's PutChar. Reading pulls bytes through FetchTextChar into NextTextLine, which moves the
 * cursor back with SetTextPosition when it has read too far. last_line_wrapped_ carries state from
 * one line to the next, and last_failure_ outlasts later successes.
 */
#include "msgbase/message_base.h"

#include <algorithm>

#include "msgbase/msg_strings.h"
#include "msgbase/msg_support.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kvot::msg {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kSoftCr = 141;
constexpr std::size_t kMaxHudsonPathLength = 80;

}  // namespace

bool MessageBase::BaseExists() const { return true; }
bool MessageBase::LockBase() { return true; }
bool MessageBase::UnlockBase() { return true; }

std::string MessageBase::PlaceNote() const { return {}; }
bool MessageBase::HasBase() const { return BaseExists(); }
std::string MessageBase::ErrorText(std::uint16_t) const { return {}; }
std::uint16_t MessageBase::RefusedBase() const { return 0; }
void MessageBase::TidyStoppedSaves() {}

std::string LinkedBaseFileText(FileSystem& files, const std::vector<std::string>& names) {
  const std::string link = FirstSymbolicLink(files, names);
  if (link.empty()) return "a file of the base is a symbolic link, which is not followed";
  std::string host;
  // A path that cannot be mapped leaves `host` empty, so nothing half-filled reaches the
  // description.
  if (MapPath(files, link, &host) != dos::kOk) host.clear();
  return DescribeNamedFile(link, host) + " is a symbolic link, which is not followed";
}

std::uint16_t MessageBase::Failed(const Status& failure) {
  if (!failure.ok()) last_failure_ = failure;
  return ErrorWord(failure);
}

std::uint16_t MessageBase::OpenToPost() {
  Status making;
  if (!BaseExists()) {
    // OpenBase reports what is still missing.
    if (CreateBase(0, 0) != 0) making = last_failure_;
  }
  // Opening is tried even after CreateBase failed, and its success wins. If both fail, Failed puts
  // the making's Status back, since OpenBase may have replaced last_failure_.
  const std::uint16_t error = OpenBase();
  if (error == 0 || making.ok()) return error;
  // A base that could not be made is missing for that reason.
  return Failed(making);
}

std::uint16_t MessageBase::OpenToRead() {
  if (!HasBase()) return Failed(dos::kFileNotFound);
  return OpenBase();
}

void MessageBase::PutText(std::string_view text) {
  for (char c : text) PutChar(c);
}

void MessageBase::PutLine(std::string_view line) {
  PutText(line);
  PutChar(static_cast<char>(kCr));
}

void MessageBase::PutControlLine(std::string_view line) { PutLine(line); }

bool MessageBase::FetchTextChar(char* c) {
  if (AtTextEnd()) return false;
  *c = NextTextChar();
  // Hudson and Fido learn that the text is used up only from a read past its end, which gives
  // byte 0; that byte is not part of the text.
  return !(*c == 0 && AtTextEnd());
}

std::string MessageBase::NextTextLine(std::uint16_t max_length) {
  const std::size_t limit = std::min(max_length, kMaxLineLength);
  // Read before the next line overwrites the flag, because it tells how the previous line ended.
  bool drop_blank = last_line_wrapped_;
  // Only a CR clears this again, so a line ended by the end of the text also counts as wrapped.
  last_line_wrapped_ = true;

  std::string line;
  std::size_t length_after_blank = 0;  // 0: no blank collected
  std::int32_t position_after_blank = 0;
  // Always the position of the byte held in `c`, so that a byte read but not taken can be given
  // back.
  std::int32_t position_before = GetTextPosition();
  char c = 0;
  bool have = FetchTextChar(&c);
  // `c` is read one byte ahead of the limit test. With `max_length` 0 nothing is taken and the
  // cursor returns to where it was.
  while (have && line.size() < limit) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == kCr) {
      last_line_wrapped_ = false;
      return line;
    }
    if (byte == kLf || byte == kSoftCr || (byte == 0 && zero_bytes_ == ZeroBytes::kSkipped)) {
      // carries no meaning
    } else if (c == ' ' && line.empty() && drop_blank) {
      drop_blank = false;
    } else {
      line.push_back(c);
      if (c == ' ') {
        length_after_blank = line.size();
        // The blank is already consumed here, so this is the position of the byte after it.
        position_after_blank = GetTextPosition();
      }
    }
    position_before = GetTextPosition();
    have = FetchTextChar(&c);
  }
  // A line that is full just as the text ends is kept whole: "aaa bbb" at length 7 comes back
  // uncut, but with a CR after it gives "aaa " and then "bbb".
  if (!have) return line;

  // The line is full and `c` did not fit: break it after its last blank, or else leave `c` to
  // start the next line.
  if (length_after_blank > 0) {
    line.resize(length_after_blank);
    SetTextPosition(position_after_blank);
  } else {
    SetTextPosition(position_before);
  }
  return line;
}

bool MessageBase::LastLineWrapped() const { return last_line_wrapped_; }

void MessageBase::SetEchoPending(bool) {}

std::int32_t MessageBase::GetDisplayNumber() const { return GetMsgNumber(); }

MessageBaseType MessageBaseTypeOf(std::uint8_t old_question_format) {
  switch (old_question_format) {
    case 0:
      return MessageBaseType::kNone;
    case 1:
      return MessageBaseType::kHudson;
    case 2:
      return MessageBaseType::kJam;
    case 3:
      return MessageBaseType::kFido;
    default:
      return MessageBaseType::kUnknown;
  }
}

std::string HudsonBasePath(std::int16_t hudson_board, std::string_view hudson_path) {
  std::string board = LongToStr(hudson_board);
  if (hudson_board >= 0 && hudson_board <= 99) board = PadLeftWith(board, '0', 3);
  std::string path = board + std::string(hudson_path);
  // The cut counts the board digits too, so after "007" at most 77 characters of the directory
  // remain.
  if (path.size() > kMaxHudsonPathLength) path.resize(kMaxHudsonPathLength);
  return path;
}

std::string MessageBasePath(std::uint8_t old_question_format, std::int16_t hudson_board,
                            std::string_view hudson_path, std::string_view jam_path,
                            std::string_view fido_path) {
  switch (MessageBaseTypeOf(old_question_format)) {
    case MessageBaseType::kHudson:
      return HudsonBasePath(hudson_board, hudson_path);
    case MessageBaseType::kJam:
      return std::string(jam_path);
    case MessageBaseType::kFido:
      return std::string(fido_path);
    case MessageBaseType::kNone:
    case MessageBaseType::kUnknown:
      break;
  }
  return std::string();
}

}  // namespace kvot::msg
