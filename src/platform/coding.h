// Little-endian fixed-width numbers, length-prefixed strings and the fixed-size records built
// from them.
//
// Every record of the shared files is kept as its raw bytes.  A record type derives from
// `FixedRecord`, names its size and its fields (a `NumberField` or a `StringField` at an offset)
// and reads and writes them with Get and Set; reserved bytes and the tails of string fields are
// never touched, so they survive every read-modify-write.  The helpers work byte by byte with
// shifts, so they do not depend on the host's byte order or alignment.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kvot {

inline std::uint16_t DecodeFixed16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t DecodeFixed32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void EncodeFixed16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void EncodeFixed32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

// A string[capacity] field: one length byte followed by `capacity` character positions.
// Reading honours the length byte but never runs past the field: a damaged length larger than
// the capacity is read as the whole field.
std::string GetPString(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::size_t capacity);

// Writes the length byte and the characters only (the text is cut to the capacity); the tail of
// the field keeps whatever it held, as the other programs that share these files expect.
void SetPString(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t capacity,
                std::string_view text);

// A little-endian number of a record at `offset`; `T` gives its width (1, 2 or 4 bytes) and
// whether it is signed.
template <typename T>
struct NumberField {
  static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4),
                "a record number is 1, 2 or 4 bytes wide");
  using Value = T;
  static constexpr std::size_t kWidth = sizeof(T);
  std::size_t offset;
};

// A string[capacity] field of a record: the length byte at `offset`, then the characters.
struct StringField {
  std::size_t offset;
  std::size_t capacity;
};

// Element `index` (from 0) of an array of fields laid out one after another from `first`.
template <typename T>
constexpr NumberField<T> Element(NumberField<T> first, std::size_t index) {
  return NumberField<T>{first.offset + index * sizeof(T)};
}
constexpr StringField Element(StringField first, std::size_t index) {
  return StringField{first.offset + index * (first.capacity + 1), first.capacity};
}

// Reads and writes a field inside `bytes`, which must hold the whole field.
template <typename T>
T GetField(std::span<const std::uint8_t> bytes, NumberField<T> field) {
  assert(field.offset + sizeof(T) <= bytes.size());
  const std::uint8_t* p = bytes.data() + field.offset;
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(p[0]);
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(DecodeFixed16(p));
  } else {
    return static_cast<T>(DecodeFixed32(p));
  }
}

template <typename T>
void SetField(std::span<std::uint8_t> bytes, NumberField<T> field, std::type_identity_t<T> value) {
  assert(field.offset + sizeof(T) <= bytes.size());
  std::uint8_t* p = bytes.data() + field.offset;
  if constexpr (sizeof(T) == 1) {
    p[0] = static_cast<std::uint8_t>(value);
  } else if constexpr (sizeof(T) == 2) {
    EncodeFixed16(p, static_cast<std::uint16_t>(value));
  } else {
    EncodeFixed32(p, static_cast<std::uint32_t>(value));
  }
}

inline std::string GetField(std::span<const std::uint8_t> bytes, StringField field) {
  return GetPString(bytes, field.offset, field.capacity);
}

inline void SetField(std::span<std::uint8_t> bytes, StringField field, std::string_view text) {
  SetPString(bytes, field.offset, field.capacity, text);
}

// The characters of a string field as stored, at most its capacity however large the length
// byte is.
inline std::span<const std::uint8_t> StringFieldBytes(std::span<const std::uint8_t> bytes,
                                                      StringField field) {
  const std::size_t length = std::min<std::size_t>(bytes[field.offset], field.capacity);
  return bytes.subspan(field.offset + 1, length);
}

// A record of exactly `kRecordSize` bytes, all zero when made.  `Record` is the type that
// derives from it (so that Decode gives that type).
template <class Record, std::size_t kRecordSize>
class FixedRecord {
 public:
  static constexpr std::size_t kSize = kRecordSize;

  std::span<std::uint8_t, kSize> bytes() { return bytes_; }
  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }

  // The record held in the first kSize bytes of `source`, which holds at least that many.
  static Record Decode(std::span<const std::uint8_t> source) {
    assert(source.size() >= kSize);
    Record record;
    std::copy_n(source.begin(), kSize, record.bytes().begin());
    return record;
  }
  // Writes the record's kSize bytes to the start of `target`, which has room for them.
  void EncodeTo(std::span<std::uint8_t> target) const {
    assert(target.size() >= kSize);
    std::copy(bytes_.begin(), bytes_.end(), target.begin());
  }

  template <typename T>
  T Get(NumberField<T> field) const {
    return GetField(std::span<const std::uint8_t>(bytes_), field);
  }
  template <typename T>
  void Set(NumberField<T> field, std::type_identity_t<T> value) {
    SetField(std::span<std::uint8_t>(bytes_), field, value);
  }
  std::string Get(StringField field) const { return GetField(bytes_, field); }
  void Set(StringField field, std::string_view text) { SetField(bytes_, field, text); }

  // Bit `bit` (0 = lowest) of a one-byte field.
  bool Bit(NumberField<std::uint8_t> field, int bit) const { return (Get(field) >> bit) & 1; }
  void SetBit(NumberField<std::uint8_t> field, int bit, bool on) {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    const std::uint8_t value = Get(field);
    Set(field, static_cast<std::uint8_t>(on ? (value | mask) : (value & ~mask)));
  }

  bool operator==(const FixedRecord&) const = default;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// The whole records held one after another in `bytes` (a partial last record is left out), and
// the bytes of records one after another.
template <class Record>
std::vector<Record> DecodeRecords(std::span<const std::uint8_t> bytes) {
  std::vector<Record> records;
  records.reserve(bytes.size() / Record::kSize);
  for (std::size_t at = 0; at + Record::kSize <= bytes.size(); at += Record::kSize) {
    records.push_back(Record::Decode(bytes.subspan(at)));
  }
  return records;
}

template <class Record>
std::vector<std::uint8_t> EncodeRecords(const std::vector<Record>& records) {
  std::vector<std::uint8_t> bytes(records.size() * Record::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].EncodeTo(std::span<std::uint8_t>(bytes).subspan(i * Record::kSize));
  }
  return bytes;
}

}  // namespace kvot
