/*
 * Maps record numbers to byte offsets in an underlying File: the opens and creates fix the record
 * size, and seeks, positions, sizes and transfers multiply or divide by it. The position is kept
 * in the File alone, so a byte-level move made through file() shows up here too.
 */
#include "platform/record_file.h"

#include "platform/dos_error.h"
#include "platform/file_internal.h"

namespace kvot {

Status RecordFile::Open(std::string_view path, std::uint16_t record_size, std::uint8_t mode,
                        Links links) {
  // A size of 0 becomes 1, so the divisions by record_size_ cannot divide by zero. Size and name
  // are set before the open and stay set when it fails.
  record_size_ = record_size == 0 ? 1 : record_size;
  name_ = std::string(path);
  return file_.OpenExisting(path, mode, links);
}

Status RecordFile::Create(std::string_view path, std::uint16_t record_size, Links links) {
  record_size_ = record_size == 0 ? 1 : record_size;
  name_ = std::string(path);
  return file_.Create(path, links);
}

Status RecordFile::OpenOrCreate(std::string_view path, std::uint16_t record_size, Links links) {
  record_size_ = record_size == 0 ? 1 : record_size;
  name_ = std::string(path);
  return file_.OpenOrCreate(path, links);
}

Status RecordFile::CreateUnique(std::string_view directory, std::string_view prefix,
                                std::string_view extension, std::uint16_t record_size,
                                std::string* path) {
  record_size_ = record_size == 0 ? 1 : record_size;
  Status rc = file_.CreateUnique(directory, prefix, extension, path);
  name_ = *path;
  return rc;
}

Status RecordFile::SizeInRecords(std::uint32_t* count) const {
  std::uint64_t bytes = 0;
  Status rc = file_.Size(&bytes);
  *count = static_cast<std::uint32_t>(bytes / record_size_);
  return rc;
}

Status RecordFile::Seek(std::uint32_t record) {
  // Widened before multiplying: record 100000 of 50000 bytes starts at 5000000000, which 32 bits
  // cannot hold.
  return file_.Seek(static_cast<std::uint64_t>(record) * record_size_);
}

std::uint32_t RecordFile::position() const {
  return static_cast<std::uint32_t>(file_.position() / record_size_);
}

Status RecordFile::ReadRecords(void* buffer, std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  // Kept because the read may end inside a record: with 10-byte records from byte 20, 25 bytes
  // read give 2 records and a final position of 40, not 45.
  const std::uint64_t start = file_.position();
  std::size_t bytes = 0;
  Status rc = file_.Read(buffer, static_cast<std::size_t>(count) * record_size_, &bytes);
  *got = static_cast<std::uint32_t>(bytes / record_size_);
  // A partial trailing record is not a record: leave the position after the whole ones.
  file_.Seek(start + static_cast<std::uint64_t>(*got) * record_size_);
  return rc;
}

Status RecordFile::ReadExact(void* buffer, std::uint32_t count) {
  std::uint32_t got = 0;
  // A failed read goes up unchanged; only a short one becomes kReadPastEnd, with its whole records
  // already in the buffer and the position after them.
  if (Status rc = ReadRecords(buffer, count, &got); !rc.ok()) return rc;
  if (got == count) return Status();
  return Failure(FileOperation::kRead, name_, file_.host_path(), dos::kReadPastEnd, 0);
}

Status RecordFile::WriteRecords(const void* buffer, std::uint32_t count) {
  return file_.Write(buffer, static_cast<std::size_t>(count) * record_size_);
}

}  // namespace kvot
