// FidoMessageBase: reading stored messages (header date, control lines, text), stepping through
// and searching the directory, rewriting and deleting messages, counting them, and the LastRead
// file.  The message layout is drawn at the top of fido_base.cpp.
#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>

#include "msgbase/fido_base.h"
#include "msgbase/fido_directory.h"
#include "msgbase/fido_work_area.h"
#include "msgbase/msg_support.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/record_file.h"

namespace kvot::msg {
namespace {

// Longest line that the control-line scan looks at.
constexpr std::uint16_t kControlLineLength = 128;
constexpr char kLastReadName[] = "LastRead";

// Texts that mark a header date that could not be read.
constexpr char kUnreadableDate[] = "09-06-89";
constexpr char kUnreadableTime[] = "19:76";

// Characters `position` (counting from 1) to `position` + `length` - 1 of `text`, which is long
// enough.
std::string Piece(const std::string& text, std::size_t position, std::size_t length) {
  return text.substr(position - 1, length);
}

// The number of a month abbreviation in any case, 0 for none.
int MonthNumber(const std::string& abbreviation) {
  const std::string upper = UpperStr(abbreviation);
  for (int month = 1; month <= 12; ++month) {
    if (UpperStr(MonthAbbrev(month)) == upper) return month;
  }
  return 0;
}

std::string TwoDigits(int value) { return PadLeftWith(LongToStr(value), '0', 2); }

// True when `text` is a decimal number (blanks around it, an optional sign), which then goes to
// `*value`.  StrToLong gives 0 for a text that is no number, so a written-out zero is told
// apart here.
bool ConvertNumber(std::string_view text, std::int32_t* value) {
  *value = StrToLong(text);
  if (*value != 0) return true;
  std::string digits = StripBoth(text, ' ');
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.erase(0, 1);
  return !digits.empty() && digits.find_first_not_of('0') == std::string::npos;
}

// The zone of an address word ("2:250/10"): the number before its ":", else 0.
std::uint16_t ZoneOfWord(const std::string& word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string::npos) return 0;
  return static_cast<std::uint16_t>(StrToLong(word.substr(0, colon)));
}

// `text` has the shape of `picture`, in which 9 stands for a digit.
bool HasShape(const std::string& text, std::string_view picture) {
  if (text.size() != picture.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (picture[i] == '9' ? !digit : text[i] != picture[i]) return false;
  }
  return true;
}

bool KeywordIs(std::string_view line, std::string_view keyword) {
  return UpperStr(line.substr(0, keyword.size())) == keyword;
}

}  // namespace

std::int32_t FidoMessageBase::GetPosition() const { return work_->current_number; }
void FidoMessageBase::SetPosition(std::int32_t position) { work_->current_number = position; }

void FidoMessageBase::SeekFrom(std::int32_t number) {
  work_->listing = ListFidoDirectory(files(), work_->directory);
  const std::vector<std::uint16_t>& numbers = work_->listing.numbers;
  const auto found = std::find_if(numbers.begin(), numbers.end(),
                                  [number](std::uint16_t n) { return n >= number; });
  work_->current_number = found == numbers.end() ? 0 : *found;
}

void FidoMessageBase::SeekNext() {
  const std::int32_t current = work_->current_number;
  if (current >= kMaxFidoMessageNumber) {
    work_->current_number = 0;
    return;
  }
  SeekFrom(current + 1);
}

void FidoMessageBase::SeekPrevious() {
  const std::int64_t below = static_cast<std::int64_t>(work_->current_number) - 1;
  work_->listing = ListFidoDirectory(files(), work_->directory);
  const std::vector<std::uint16_t>& numbers = work_->listing.numbers;
  const auto found = std::find_if(numbers.rbegin(), numbers.rend(),
                                  [below](std::uint16_t n) { return n <= below; });
  work_->current_number = found == numbers.rend() ? 0 : *found;
}

bool FidoMessageBase::SeekFound() const { return work_->current_number != 0; }

bool FidoMessageBase::FindCurrentFile(std::string* path) const {
  if (const std::string* listed = work_->listing.NameOf(work_->current_number)) {
    *path = work_->directory + *listed;
    if (msg::FileExists(files(), *path)) return true;
  }
  return FindFidoMessageFile(files(), work_->directory, work_->current_number, path);
}

bool FidoMessageBase::IsDeleted() const {
  std::string path;
  return !FindCurrentFile(&path);
}

void FidoMessageBase::ReadMessageFile() {
  WorkArea& w = *work_;
  w.buffer.fill(0);
  w.byte_count = 0;
  std::string path;
  if (!FindCurrentFile(&path)) {
    w.load_error = Failed(kFidoMessageMissing);
    return;
  }
  RecordFile file(files());
  std::uint32_t got = 0;
  IoResult read = OpenExisting(file, path, 1, kReadOnlyDenyNone);
  if (read.ok()) read = ReadRecords(file, w.buffer, kBufferSize, &got);
  if (!read.ok()) {
    w.load_error = Failed(read);
    w.buffer.fill(0);
    return;
  }
  // The bytes are in; a failing close of a file opened for reading loses nothing.
  file.Close();
  w.load_error = 0;
  w.byte_count = static_cast<std::int32_t>(got);
}

void FidoMessageBase::LoadHeader() {
  WorkArea& w = *work_;
  SetLastLineWrapped(false);
  ReadMessageFile();
  w.at_text_end = false;
  w.dest = NetAddress{.zone = w.default_zone,
                      .net = GetHeaderWord(fido::kDestNetOffset),
                      .node = GetHeaderWord(fido::kDestNodeOffset),
                      .point = 0};
  w.orig = NetAddress{.zone = w.default_zone,
                      .net = GetHeaderWord(fido::kOrigNetOffset),
                      .node = GetHeaderWord(fido::kOrigNodeOffset),
                      .point = 0};
  w.text_position = kTextStart;
  if (w.load_error != 0) {
    SetLoadedDamage(MessageDamage::kHeader);
    return;
  }
  // An empty file, or one cut inside its header, holds no names and no date; one cut inside its
  // text lacks the closing zero byte, which a file as long as the buffer may have beyond it.
  const auto text_begin = w.buffer.begin() + kTextStart;
  const auto text_end = w.buffer.begin() + std::max(w.byte_count, kTextStart);
  if (w.byte_count < kTextStart) {
    SetLoadedDamage(MessageDamage::kHeader);
  } else if (w.byte_count < kBufferSize && std::find(text_begin, text_end, 0) == text_end) {
    SetLoadedDamage(MessageDamage::kText);
  } else {
    SetLoadedDamage(MessageDamage::kNone);
  }

  if (!ParseHeaderDate()) {
    w.post_date = kUnreadableDate;
    w.post_time = kUnreadableTime;
  }
  ScanControlLines();
  w.text_position = kTextStart;
  w.at_text_end = false;
  SetLastLineWrapped(false);
}

void FidoMessageBase::ScanControlLines() {
  WorkArea& w = *work_;
  // The text ends at its first zero byte, the terminator.
  const auto text_begin = w.buffer.begin() + kTextStart;
  if (w.byte_count > kTextStart) {
    const auto zero = std::find(text_begin, w.buffer.begin() + w.byte_count, 0);
    w.byte_count = static_cast<std::int32_t>(zero - w.buffer.begin());
  }

  // Every line that starts with ^A is looked at; the body's own lines ("International ...")
  // never change an address.
  w.text_position = kTextStart;
  w.at_text_end = false;
  SetLastLineWrapped(false);
  for (;;) {
    const std::string line = NextTextLine(kControlLineLength);
    if (!line.empty() && line.front() == fido::kControlLead) ParseControlLine(line);
    if (AtTextEnd()) break;
    if (LastLineWrapped()) {
      // The rest of a long line is no new line.
      while (w.text_position < w.byte_count && w.buffer[w.text_position] != fido::kReturn) {
        ++w.text_position;
      }
      if (w.text_position < w.byte_count) ++w.text_position;
      SetLastLineWrapped(false);
    }
  }
}

void FidoMessageBase::LoadText() {
  work_->text_position = kTextStart;
  work_->at_text_end = false;
  SetLastLineWrapped(false);
}

char FidoMessageBase::NextTextChar() {
  WorkArea& w = *work_;
  if (w.text_position >= kTextStart && w.text_position < w.byte_count &&
      w.buffer[w.text_position] != 0) {
    return static_cast<char>(w.buffer[w.text_position++]);
  }
  w.at_text_end = true;
  return 0;
}

bool FidoMessageBase::AtTextEnd() const { return work_->at_text_end; }

std::int32_t FidoMessageBase::GetTextPosition() const { return work_->text_position; }
void FidoMessageBase::SetTextPosition(std::int32_t position) { work_->text_position = position; }

void FidoMessageBase::FindToFirst(std::string_view name, std::string_view alias) {
  work_->find_name = UpperStr(name.substr(0, fido::kSearchNameLength));
  work_->find_alias = UpperStr(alias.substr(0, fido::kSearchNameLength));
  work_->current_number = 0;
  FindToNext();
}

void FidoMessageBase::FindToNext() {
  WorkArea& w = *work_;
  // One listing for the whole step, however many messages it passes over.
  w.listing = ListFidoDirectory(files(), w.directory);
  const std::vector<std::uint16_t> numbers = w.listing.numbers;
  auto next = std::upper_bound(numbers.begin(), numbers.end(), w.current_number);
  for (; next != numbers.end(); ++next) {
    w.current_number = *next;
    LoadHeader();
    // A message that cannot be read is nobody's, and an empty name is no name.
    if (w.load_error != 0 || LoadedDamage() == MessageDamage::kHeader || IsReceived()) continue;
    const std::string to = UpperStr(GetToName());
    if ((!w.find_name.empty() && to == w.find_name) ||
        (!w.find_alias.empty() && to == w.find_alias)) {
      return;
    }
  }
  w.current_number = 0;
}

bool FidoMessageBase::FindToFound() const { return work_->current_number != 0; }

void FidoMessageBase::RewriteHeader() {
  WorkArea& w = *work_;
  std::string path;
  if (FindCurrentFile(&path)) {
    // The header is rewritten in place: the text stays as it is on disk, also the part of a
    // long message that the buffer could not hold.
    RecordFile file(files());
    IoResult written = OpenExisting(file, path, 1, kReadWriteDenyNone);
    if (written.ok()) {
      written = WriteRecords(file, std::span<const std::uint8_t>(w.buffer.data(), kTextStart),
                             kTextStart);
    }
    if (!written.ok()) {
      w.rewrite_error = Failed(written);
      return;
    }
    w.rewrite_error = Failed(file.Close());
    return;
  }
  if (w.current_number < 1 || w.current_number > kMaxFidoMessageNumber) {
    w.rewrite_error = Failed(dos::kFileNotFound);
    return;
  }
  // The file is gone: it is written anew with the text held, never over a file that another
  // program created under that number in the meantime.
  File file(files());
  Status status = file.CreateExclusive(
      w.directory + FidoMessageFileName(static_cast<std::uint16_t>(w.current_number)));
  if (status.ok()) {
    const auto text_begin = w.buffer.begin() + kTextStart;
    const auto text_end = std::find(text_begin, w.buffer.end(), 0);
    const auto length = static_cast<std::size_t>(text_end - w.buffer.begin());
    static constexpr std::uint8_t kTerminator = 0;
    status = file.Write(w.buffer.data(), length);
    if (status.ok()) status = file.Write(&kTerminator, 1);
    Status closed = file.Close();
    if (status.ok()) status = std::move(closed);
  }
  w.rewrite_error = Failed(status);
}

void FidoMessageBase::DeleteMessage() {
  std::string path;
  work_->delete_error =
      FindCurrentFile(&path) ? Failed(DeleteFile(files(), path)) : Failed(dos::kFileNotFound);
}

std::vector<std::uint16_t> FidoMessageBase::ListMessageNumbers() const {
  work_->listing = ListFidoDirectory(files(), work_->directory);
  return work_->listing.numbers;
}

std::int32_t FidoMessageBase::CountMessages() const {
  return static_cast<std::int32_t>(ListFidoMessages(files(), work_->directory).size());
}

std::int32_t FidoMessageBase::GetLastRead(std::int32_t user) {
  if (user < 0) return 0;
  const std::string path = work_->directory + kLastReadName;
  const std::int64_t offset = static_cast<std::int64_t>(user) * 2;
  if (FileSizeOf(files(), path) < offset + 2) return 0;
  std::array<std::uint8_t, 2> word{};
  if (ReadFileBlock(files(), path, word, static_cast<std::uint32_t>(offset)) != 0) return 0;
  return DecodeFixed16(word.data());
}

void FidoMessageBase::SetLastRead(std::int32_t user, std::int32_t value) {
  if (user < 0) return;
  const std::string path = work_->directory + kLastReadName;
  const std::int64_t offset = static_cast<std::int64_t>(user) * 2;
  // Sizes are 32-bit signed; a record number beyond them has no place in the file.
  if (offset + 2 > std::numeric_limits<std::int32_t>::max()) return;
  if (FileSizeOf(files(), path) < offset + 2)
    ExtendFile(files(), path, static_cast<std::uint32_t>(offset + 2));
  std::array<std::uint8_t, 2> word{};
  if (ReadFileBlock(files(), path, word, static_cast<std::uint32_t>(offset)) != 0) return;
  EncodeFixed16(word.data(), static_cast<std::uint16_t>(value));
  WriteFileBlock(files(), path, word, static_cast<std::uint32_t>(offset));
}

void FidoMessageBase::SetDefaultZone(std::uint16_t zone) { work_->default_zone = zone; }

void FidoMessageBase::SkipLineLead() {
  WorkArea& w = *work_;
  const auto at = [&w](char c) {
    return w.text_position >= kTextStart && w.text_position < w.byte_count &&
           w.buffer[w.text_position] == static_cast<std::uint8_t>(c);
  };
  if (at(fido::kLineFeed)) ++w.text_position;
  if (at(fido::kControlLead)) ++w.text_position;
}

void FidoMessageBase::ParseIntlLine(std::string_view line) {
  if (!KeywordIs(line, "INTL")) return;
  work_->dest.zone = ZoneOfWord(ExtractWord(line, 2));
  work_->orig.zone = ZoneOfWord(ExtractWord(line, 3));
}

void FidoMessageBase::ParsePointLine(std::string_view line) {
  NetAddress* address = nullptr;
  if (KeywordIs(line, "TOPT")) address = &work_->dest;
  if (KeywordIs(line, "FMPT")) address = &work_->orig;
  std::int32_t point = 0;
  if (address != nullptr && ConvertNumber(ExtractWord(line, 2), &point)) {
    address->point = static_cast<std::uint16_t>(point);
  }
}

void FidoMessageBase::ParseControlLine(std::string_view line) {
  if (!line.empty() && line.front() == fido::kLineFeed) line.remove_prefix(1);
  if (!line.empty() && line.front() == fido::kControlLead) line.remove_prefix(1);
  ParseIntlLine(line);
  ParsePointLine(line);
}

bool FidoMessageBase::ParseHeaderDate() {
  const std::string t = PadRightWith(GetHeaderString(fido::kDateTextOffset, fido::kDateTextSize),
                                     ' ', fido::kDateTextSize);
  std::string date;
  std::string time;
  if (t[2] == ' ') {
    // "25 Dec 94  10:30:00", or with one blank before the time.
    time = t[10] == ' ' ? Piece(t, 12, 5) : Piece(t, 11, 5);
    date = TwoDigits(MonthNumber(Piece(t, 4, 3))) + "-" + Piece(t, 1, 2) + "-" + Piece(t, 8, 2);
  } else if (t[3] == ' ') {
    // "Sun 25 Dec 94 10:30"
    time = Piece(t, 15, 5);
    date = TwoDigits(MonthNumber(Piece(t, 8, 3))) + "-" + Piece(t, 5, 2) + "-" + Piece(t, 12, 2);
  } else if (t[2] == '-') {
    // "25-12-1994 10:30"
    time = Piece(t, 12, 5);
    date = Piece(t, 4, 3) + Piece(t, 1, 3) + Piece(t, 9, 2);
  } else {
    return false;
  }
  std::replace(date.begin(), date.end(), ' ', '0');
  std::replace(time.begin(), time.end(), ' ', '0');
  // A text that only looks like a layout ("25 Dec" without a time, or an empty one) is no
  // date either.
  if (!HasShape(date, "99-99-99") || !HasShape(time, "99:99")) return false;
  work_->post_date = date;
  work_->post_time = time;
  return true;
}

}  // namespace kvot::msg
