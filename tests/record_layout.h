// Layout tables for the records of the shared files: each row names a field by the literal
// offset at which the other programs expect it, so that a wrong offset constant fails here
// even though every other test writes and reads through the same constant.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvot::testing {

template <class Record>
struct FieldLayout {
  const char* field;
  std::size_t offset;               // where the field's bytes stand in the record
  std::vector<std::uint8_t> bytes;  // what they hold for `value`
  // Stores `value` through the record's setter, and reads it back as text through its getter.
  std::function<void(Record&)> set;
  std::function<std::string(const Record&)> get;
  std::string value;
};

// The text form of a value, for the `get` functions of a table.
inline std::string Text(std::string text) { return text; }
inline std::string Text(long long number) { return std::to_string(number); }

// A row for a string[capacity] field, filled with a text one character longer than it holds:
// the length byte becomes the capacity and the characters fill the field to its end.
template <class Record>
FieldLayout<Record> StringLayout(const char* field, std::size_t offset, std::size_t capacity,
                                 std::function<void(Record&, const std::string&)> set,
                                 std::function<std::string(const Record&)> get) {
  std::string text;
  for (std::size_t i = 0; i <= capacity; ++i) text.push_back(static_cast<char>('a' + i % 26));
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(capacity)};
  bytes.insert(bytes.end(), text.begin(), text.end() - 1);
  return FieldLayout<Record>{field, offset,
                             bytes, [set, text](Record& r) { set(r, text); },
                             get,   text.substr(0, capacity)};
}

// Checks every row both ways on records whose bytes are all 0xEE: the setter writes exactly the
// row's bytes at its offset and leaves every other byte alone, and the getter reads the row's
// value from those bytes.
template <class Record>
void ExpectLayout(const std::vector<FieldLayout<Record>>& rows) {
  constexpr std::uint8_t kUntouched = 0xEE;
  for (const FieldLayout<Record>& row : rows) {
    ASSERT_LE(row.offset + row.bytes.size(), Record::kSize) << row.field;
    Record record;
    for (std::uint8_t& b : record.bytes()) b = kUntouched;
    row.set(record);
    for (std::size_t i = 0; i < Record::kSize; ++i) {
      const bool in_field = i >= row.offset && i < row.offset + row.bytes.size();
      const std::uint8_t expected = in_field ? row.bytes[i - row.offset] : kUntouched;
      if (record.bytes()[i] != expected) {
        ADD_FAILURE() << row.field << ": byte " << i << " is " << int{record.bytes()[i]}
                      << ", expected " << int{expected};
        break;
      }
    }

    Record stored;
    for (std::uint8_t& b : stored.bytes()) b = kUntouched;
    for (std::size_t i = 0; i < row.bytes.size(); ++i)
      stored.bytes()[row.offset + i] = row.bytes[i];
    EXPECT_EQ(row.get(stored), row.value) << row.field << " read from offset " << row.offset;
  }
}

}  // namespace kvot::testing
