// A read-only view of part of an open file, mapped into memory, for passes that look at a few
// bytes of each of many records: only the pages are touched, nothing is copied whole.
//
// Reading a mapped page that another program has cut off the file would end the process with
// SIGBUS; every read of a view is therefore guarded and reports that case as a failed read
// instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace kvot {

class FileView {
 public:
  FileView() = default;
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Maps bytes [offset, offset + length) of the open file; the file may be closed afterwards.
  // Ok or the failure.
  Status Map(const File& file, std::uint64_t offset, std::size_t length);
  void Unmap();

  // Copies `count` fields of `field_size` bytes, one every `stride` bytes from file offset
  // `first`, one after the other into `out`.  False when the file no longer holds them.
  bool Gather(std::uint64_t first, std::size_t stride, std::size_t field_size, std::size_t count,
              std::uint8_t* out) const;
  // The same for the fields of the chosen records only: field i of `out` is that of record
  // `chosen[i]`, the records counted from `first`.
  bool GatherChosen(std::uint64_t first, std::size_t stride, std::size_t field_size,
                    const std::uint32_t* chosen, std::size_t count, std::uint8_t* out) const;
  // Copies `size` bytes from file offset `offset` into `out`.  False as Gather.
  bool Copy(std::uint64_t offset, std::size_t size, std::uint8_t* out) const {
    return Gather(offset, size, size, 1, out);
  }

 private:
  const std::uint8_t* map_ = nullptr;
  std::size_t map_length_ = 0;
  std::uint64_t map_offset_ = 0;  // the file offset of map_[0], a multiple of the page size
  std::uint64_t begin_ = 0;       // the file offsets asked for: [begin_, end_)
  std::uint64_t end_ = 0;
  std::vector<std::uint8_t> copy_;  // the bytes of a file that cannot be mapped
};

}  // namespace kvot
