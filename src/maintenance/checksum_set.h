// A set of 32-bit name checksums, as Task 1 looks door users up in the BBS index: one flat
// table with open addressing, so that a user base of 65,535 names costs no allocation per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvot {

class ChecksumSet {
 public:
  // Room for `expected` values without growing; more may be inserted.
  explicit ChecksumSet(std::size_t expected = 0);

  void Insert(std::uint32_t value);
  bool Contains(std::uint32_t value) const;
  std::size_t size() const { return size_; }

 private:
  std::size_t Home(std::uint32_t value) const;
  void Resize(std::size_t capacity);

  std::vector<std::uint32_t> values_;
  std::vector<std::uint8_t> used_;
  std::size_t mask_ = 0;
  int shift_ = 0;
  std::size_t size_ = 0;
};

}  // namespace kvot
