// HudsonMessageBase: construction, the base's files and the write lock.  The header fields are
// in hudson_header_fields.cpp, the writing side in hudson_writing.cpp, the reading side in
// hudson_reading.cpp; the file layouts are written down in hudson_records.cpp.
#include "msgbase/hudson_base.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

constexpr std::size_t kMaxDirectoryLength = 50;
constexpr std::size_t kBoardDigits = 3;

// Keeps the first failure of a sequence of steps.
void KeepFirst(Status* result, const Status& status) {
  if (result->ok() && !status.ok()) *result = status;
}
void KeepFirst(Status* result, const IoResult& rc) { KeepFirst(result, rc.status()); }

}  // namespace

std::unique_ptr<HudsonMessageBase> HudsonMessageBase::Create(Env& env) {
  // The text buffer, index chunk and addressee batch live inside the object, so this one
  // allocation is all the object needs; without it there is no object.
  return std::unique_ptr<HudsonMessageBase>(new (std::nothrow) HudsonMessageBase(env));
}

HudsonMessageBase::HudsonMessageBase(Env& env)
    : MessageBase(env, ZeroBytes::kKept),
      index_file_(env.files),
      to_index_file_(env.files),
      header_file_(env.files),
      text_file_(env.files),
      info_file_(env.files) {}

HudsonMessageBase::~HudsonMessageBase() { CloseFiles(); }

void HudsonMessageBase::SetBasePath(std::string_view path) {
  board_ = StrToLong(path.substr(0, kBoardDigits));
  directory_ = std::string(path.size() > kBoardDigits ? path.substr(kBoardDigits) : "");
  if (directory_.size() > kMaxDirectoryLength) directory_.resize(kMaxDirectoryLength);
  AddBackslash(directory_);
}

std::uint16_t HudsonMessageBase::OpenBase() {
  if (opened_) return 0;
  if (std::uint16_t refused = RefusedBase(); refused != 0) return Failed(refused);
  ++own_changes_;
  switch (CheckFiles()) {
    case 0:
      break;
    case 1:
      if (std::uint16_t rc = CreateBase(0, 0); rc != 0) return rc;
      break;
    default:
      return Failed(kBaseDamaged);
  }
  std::uint16_t result = OpenFiles();
  if (result == 0) {
    HudsonInfo info;
    std::uint32_t got = 0;
    if (!ReadRecords(info_file_, info.bytes(), 1, &got).ok() || got != 1) {
      result = Failed(kInfoReadError);
    } else {
      info_ = info;
    }
  }
  if (result == 0) text_file_.SizeInRecords(&text_records_);
  opened_ = result == 0;
  if (!opened_) CloseFiles();
  return result;
}

std::uint16_t HudsonMessageBase::OpenFiles() {
  std::uint16_t result = 0;
  const auto open = [&](RecordFile& file, std::string_view name, std::size_t record_size) {
    const IoResult opened = OpenExisting(
        file, FileName(name), static_cast<std::uint16_t>(record_size), kReadWriteDenyNone);
    if (!opened.ok()) result = Failed(opened);  // a later failure replaces an earlier one
  };
  open(index_file_, kHudsonIndexFile, HudsonIndexRecord::kSize);
  open(to_index_file_, kHudsonToIndexFile, HudsonAddressee::kSize);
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
  ++own_changes_;
  Status result;
  KeepFirst(&result, index_file_.Close());
  KeepFirst(&result, to_index_file_.Close());
  KeepFirst(&result, text_file_.Close());
  KeepFirst(&result, header_file_.Close());
  KeepFirst(&result, info_file_.Close());
  opened_ = false;
  locked_ = false;  // closing MSGINFO.BBS released it
  return Failed(result);
}

std::uint16_t HudsonMessageBase::CreateBase(std::uint16_t, std::uint16_t) {
  ++own_changes_;
  // Files of their own, so that the handles of a base already open here stay as they are.
  // MSGINFO.BBS comes last, once the names of the others are on disk, and is flushed with its
  // own name: until then the base counts as not made (CheckFiles).
  if (std::uint16_t refused = RefusedBase(); refused != 0) return Failed(refused);
  RecordFile index(files()), to_index(files()), header(files()), text(files()), info(files());
  Status result;
  const auto create = [&](RecordFile& file, std::string_view name, std::size_t record_size) {
    KeepFirst(&result, file.Create(FileName(name), static_cast<std::uint16_t>(record_size),
                                   Links::kRefused));
  };
  create(index, kHudsonIndexFile, HudsonIndexRecord::kSize);
  create(to_index, kHudsonToIndexFile, HudsonAddressee::kSize);
  create(header, kHudsonHeaderFile, HudsonHeader::kSize);
  create(text, kHudsonTextFile, kHudsonBlockSize);
  KeepFirst(&result, index.Close());
  KeepFirst(&result, to_index.Close());
  KeepFirst(&result, text.Close());
  KeepFirst(&result, header.Close());
  if (!result.ok()) return Failed(result);
  KeepFirst(&result, SyncDirectoryOf(files(), FileName(kHudsonInfoFile)));
  if (result.ok()) create(info, kHudsonInfoFile, HudsonInfo::kSize);
  info_ = HudsonInfo::NewBase();
  if (result.ok()) KeepFirst(&result, WriteRecords(info, info_.bytes(), 1));
  if (result.ok()) KeepFirst(&result, info.file().Sync());
  KeepFirst(&result, info.Close());
  if (result.ok()) KeepFirst(&result, SyncDirectoryOf(files(), FileName(kHudsonInfoFile)));
  return Failed(result);
}

std::uint16_t HudsonMessageBase::CheckFiles() {
  const std::int32_t info_size = FileSizeOf(files(), FileName(kHudsonInfoFile));
  std::uint16_t result = msg::FileExists(files(), FileName(kHudsonInfoFile)) ? 0 : 1;
  bool others_empty = true;
  for (std::string_view name :
       {kHudsonHeaderFile, kHudsonTextFile, kHudsonIndexFile, kHudsonToIndexFile}) {
    const bool exists = msg::FileExists(files(), FileName(name));
    if ((!exists && result == 0) || (exists && result == 1)) result = 2;
    if (exists && FileSizeOf(files(), FileName(name)) != 0) others_empty = false;
  }
  // A creation that was stopped before MSGINFO.BBS was whole: the base is made again.
  if (info_size < static_cast<std::int32_t>(HudsonInfo::kSize) && others_empty) return 1;
  if (result != 0) return result;
  if (info_size != static_cast<std::int32_t>(HudsonInfo::kSize)) return 2;
  const std::int32_t headers = FileSizeOf(files(), FileName(kHudsonHeaderFile)) /
                               static_cast<std::int32_t>(HudsonHeader::kSize);
  const std::int32_t indexes = FileSizeOf(files(), FileName(kHudsonIndexFile)) /
                               static_cast<std::int32_t>(HudsonIndexRecord::kSize);
  const std::int32_t addressees = FileSizeOf(files(), FileName(kHudsonToIndexFile)) /
                                  static_cast<std::int32_t>(HudsonAddressee::kSize);
  if (indexes == headers && addressees == headers) return 0;

  // Counts that disagree by the one record of a stopped save in each file, numbered above what
  // MSGINFO.BBS has given, are what the next save cuts off; anything else is damage.
  const std::int32_t agreed = std::min({headers, indexes, addressees});
  if (headers - agreed > 1 || indexes - agreed > 1 || addressees - agreed > 1) return 2;
  HudsonInfo info;
  if (ReadFileBlock(files(), FileName(kHudsonInfoFile), info.bytes()) != 0) return 2;
  const auto unsaved = [&](std::string_view name, std::size_t record_size, std::int32_t count) {
    if (count == agreed) return true;
    std::array<std::uint8_t, 2> number{};
    const auto position =
        static_cast<std::uint32_t>(agreed * static_cast<std::int32_t>(record_size));
    return ReadFileBlock(files(), FileName(name), number, position) == 0 &&
           !IsSavedNumber(DecodeFixed16(number.data()), info.HighestNumber());
  };
  return unsaved(kHudsonHeaderFile, HudsonHeader::kSize, headers) &&
                 unsaved(kHudsonIndexFile, HudsonIndexRecord::kSize, indexes)
             ? 0
             : 2;
}

bool HudsonMessageBase::LockBase() {
  if (locked_) return true;
  ++own_changes_;  // what the lock is taken for changes the files
  last_error_ = Failed(LockRange(env().sleeper, info_file_, kLockOffset, kLockLength));
  if (last_error_ != 0) return false;
  // The counters as the last writer left them.
  HudsonInfo fresh;
  std::uint32_t got = 0;
  if (const Status sought = info_file_.Seek(0); !sought.ok()) {
    last_error_ = Failed(sought);
  } else if (const IoResult read = ReadRecords(info_file_, fresh.bytes(), 1, &got); !read.ok()) {
    last_error_ = Failed(read);
  } else if (got != 1) {
    last_error_ = Failed(dos::kReadPastEnd);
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
  if (const Status sought = info_file_.Seek(0); !sought.ok()) return Failed(sought);
  if (IoResult rc = WriteRecords(info_file_, info_.bytes(), 1); !rc.ok()) return Failed(rc);
  return Failed(info_file_.file().Sync());
}

void HudsonMessageBase::ReleaseLock() {
  if (!locked_) return;
  TryUnlockRange(info_file_, kLockOffset, kLockLength);
  locked_ = false;
}

std::int32_t HudsonMessageBase::CountMessages() const {
  HudsonInfo fresh;
  if (ReadFileBlock(files(), FileName(kHudsonInfoFile), fresh.bytes()) != 0) return 0;
  return fresh.MessageCount();
}

// --- The operations of this type ----------------------------------------------------------

std::uint16_t HudsonMessageBase::SeekFilesToEnd() {
  ++own_changes_;  // a save appends there
  Status result;
  for (RecordFile* file : {&index_file_, &to_index_file_, &text_file_, &header_file_}) {
    std::uint32_t records = 0;
    Status status = file->SizeInRecords(&records);
    if (status.ok()) status = file->Seek(records);
    KeepFirst(&result, status);
  }
  return Failed(result);
}

std::uint16_t HudsonMessageBase::SeekFilesToRecord(std::uint16_t record) {
  ++own_changes_;  // a rewrite or a deletion writes there
  return PositionFiles(record);
}

std::uint16_t HudsonMessageBase::PositionFiles(std::uint16_t record) {
  Status result;
  KeepFirst(&result, index_file_.Seek(record));
  KeepFirst(&result, to_index_file_.Seek(record));
  KeepFirst(&result, header_file_.Seek(record));
  return Failed(result);
}

std::uint16_t HudsonMessageBase::IndexRecordCount() {
  if (directory_.empty()) return 0;
  std::uint32_t records = 0;
  if (index_file_.SizeInRecords(&records) != 0) return 0;
  return static_cast<std::uint16_t>(records);
}

std::uint16_t HudsonMessageBase::GetTotalMessages() const { return info_.MessageCount(); }
std::uint16_t HudsonMessageBase::GetLowMsgNumber() const { return info_.LowestNumber(); }

std::string_view HudsonMessageBase::KindName() const { return "Hudson Message Base"; }

std::string HudsonMessageBase::PlaceNote() const { return ", board " + std::to_string(board_); }

bool HudsonMessageBase::HasBase() const {
  return msg::FileExists(files(), FileName(kHudsonInfoFile));
}

std::vector<std::string> HudsonMessageBase::FilesASaveWrites() const {
  std::vector<std::string> files;
  for (std::string_view name : {kHudsonInfoFile, kHudsonIndexFile, kHudsonToIndexFile,
                                kHudsonHeaderFile, kHudsonTextFile}) {
    files.push_back(FileName(name));
  }
  return files;
}

std::uint16_t HudsonMessageBase::RefusedBase() const {
  return FirstSymbolicLink(files(), FilesASaveWrites()).empty() ? 0 : kLinkedBaseFile;
}

std::string HudsonMessageBase::ErrorText(std::uint16_t error) const {
  switch (error) {
    case kBaseDamaged:
      return "the base's files are incomplete or their sizes disagree";
    case kCountersBehind:
      return std::string(kHudsonInfoFile) + " counts fewer messages than the base holds, and " +
             std::string(kHudsonIndexFile) +
             " cannot be counted again: its numbers do not rise or disagree with " +
             std::string(kHudsonHeaderFile) + "; nothing was changed";
    case kLinkedBaseFile:
      return LinkedBaseFileText(files(), FilesASaveWrites());
    case kTextFileFull:
      return std::string(kHudsonTextFile) + " is full";
    case kBoardOutOfRange:
      return "board " + std::to_string(board_) + " is not one of 1 to 200";
    default:
      return {};
  }
}

}  // namespace kvot::msg
