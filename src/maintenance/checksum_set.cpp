/*
 * Keeps the values in one array and the occupied marks in a parallel one, so that zero can be a
 * member. Insert and Contains start at Home and step on, wrapping at the end, until they meet the
 * value or a free slot. Insert doubles the table before it would be more than half full, so a free
 * slot ends a search for an absent value.
 */
#include "maintenance/checksum_set.h"

namespace kvot {
namespace {

constexpr std::size_t kMinimumCapacity = 16;

}  // namespace

ChecksumSet::ChecksumSet(std::size_t expected) {
  std::size_t capacity = kMinimumCapacity;
  while (capacity < 2 * expected) capacity *= 2;
  Resize(capacity);
}

std::size_t ChecksumSet::Home(std::uint32_t value) const {
  // Fibonacci hashing: the top bits of the product spread neighbouring values apart.
  return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ull) >> shift_);
}

void ChecksumSet::Resize(std::size_t capacity) {
  std::vector<std::uint32_t> old_values = std::move(values_);
  std::vector<std::uint8_t> old_used = std::move(used_);
  values_.assign(capacity, 0);
  used_.assign(capacity, 0);
  mask_ = capacity - 1;
  shift_ = 64;
  // Leaves 64 minus log2 of the capacity: 16 slots give 60, and Home then yields 0 to 15.
  for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
  size_ = 0;
  for (std::size_t i = 0; i < old_values.size(); ++i) {
    if (old_used[i] != 0) Insert(old_values[i]);
  }
}

void ChecksumSet::Insert(std::uint32_t value) {
  if (2 * (size_ + 1) > values_.size()) Resize(2 * values_.size());
  for (std::size_t slot = Home(value);; slot = (slot + 1) & mask_) {
    if (used_[slot] == 0) {
      used_[slot] = 1;
      values_[slot] = value;
      ++size_;
      return;
    }
    if (values_[slot] == value) return;
  }
}

bool ChecksumSet::Contains(std::uint32_t value) const {
  for (std::size_t slot = Home(value);; slot = (slot + 1) & mask_) {
    if (used_[slot] == 0) return false;
    if (values_[slot] == value) return true;
  }
}

}  // namespace kvot
