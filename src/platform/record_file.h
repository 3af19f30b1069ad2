// A file of fixed-size records, as the DOS run time's typed files: record numbers count from 0,
// the position moves on by the records read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace kvot {

class RecordFile {
 public:
  explicit RecordFile(FileSystem& files) : file_(files) {}

  // Opens an existing file in open `mode` (platform/file.h); `links` as File's opens take it.
  Status Open(std::string_view path, std::uint16_t record_size, std::uint8_t mode,
              Links links = Links::kFollowed);
  // Creates (truncates) the file for reading and writing.
  Status Create(std::string_view path, std::uint16_t record_size, Links links = Links::kFollowed);
  // Opens the file for reading and writing, creating it empty when missing (never truncated).
  Status OpenOrCreate(std::string_view path, std::uint16_t record_size,
                      Links links = Links::kFollowed);
  // Creates a new file under a name that did not exist, as File::CreateUnique does.
  Status CreateUnique(std::string_view directory, std::string_view prefix,
                      std::string_view extension, std::uint16_t record_size, std::string* path);
  Status Close() { return file_.Close(); }

  bool is_open() const { return file_.is_open(); }
  std::uint16_t record_size() const { return record_size_; }
  const std::string& name() const { return name_; }
  File& file() { return file_; }
  const File& file() const { return file_; }

  // Whole records in the file; an incomplete last record is not counted.
  Status SizeInRecords(std::uint32_t* count) const;
  Status Seek(std::uint32_t record);
  std::uint32_t position() const;

  // Reads up to `count` records; `*got` whole records were read (a short read is not an error).
  Status ReadRecords(void* buffer, std::uint32_t count, std::uint32_t* got);
  // Reads exactly `count` records; fewer is error 100, as a typed-file read past the end.
  Status ReadExact(void* buffer, std::uint32_t count);
  Status WriteRecords(const void* buffer, std::uint32_t count);
  // Cuts the file at the current position.
  Status Truncate() { return file_.Truncate(); }

 private:
  File file_;
  std::uint16_t record_size_ = 1;
  std::string name_;
};

}  // namespace kvot
