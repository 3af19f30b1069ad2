// What the JAM tests share: an area in a directory in memory under a fixed clock and a sleeper
// that only counts, and helpers that look at the files byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "memory_tree.h"
#include "msgbase/jam_base.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot::msg::testing {

inline std::uint32_t Field32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  EXPECT_LE(offset + 4, bytes.size()) << "field at " << offset << " lies past the end";
  if (offset + 4 > bytes.size()) return 0;
  return static_cast<std::uint32_t>(bytes[offset]) | (bytes[offset + 1] << 8) |
         (bytes[offset + 2] << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline void SetField32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void AppendField32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Subfield {
  std::uint16_t id;
  std::string data;
  bool operator==(const Subfield&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Subfield& subfield) {
  return out << "{" << subfield.id << ", \"" << subfield.data << "\"}";
}

// The subfields of the header at `offset` of a .jhr, as its subfield length gives them.
inline std::vector<Subfield> SubfieldsAt(const std::vector<std::uint8_t>& jhr, std::size_t offset) {
  std::vector<Subfield> subfields;
  const std::size_t end = offset + jam::kFixedHeaderSize +
                          Field32(jhr, offset + jam::MessageHeader::kSubfieldLength.offset);
  std::size_t at = offset + jam::kFixedHeaderSize;
  while (at + jam::kSubfieldHeaderSize <= end && end <= jhr.size()) {
    const std::uint32_t length = Field32(jhr, at + 4);
    if (at + jam::kSubfieldHeaderSize + length > end) {
      ADD_FAILURE() << "subfield at " << at << " runs past its header";
      break;
    }
    EXPECT_EQ(jhr[at + 2] | (jhr[at + 3] << 8), 0) << "high word of the subfield at " << at;
    const auto data = jhr.begin() + static_cast<std::ptrdiff_t>(at + jam::kSubfieldHeaderSize);
    subfields.push_back({static_cast<std::uint16_t>(jhr[at] | (jhr[at + 1] << 8)),
                         std::string(data, data + length)});
    at += jam::kSubfieldHeaderSize + length;
  }
  return subfields;
}

using kvot::testing::ScopedEnvironment;

// The clock stands at 25 December 1994, 10:30:00 (788351400 seconds since 1970).
inline constexpr std::uint32_t kFixedNow = 788351400;

class JamAreaTest : public ::testing::Test {
 protected:
  JamAreaTest()
      : dir_(LocalDateTime{.year = 1994, .month = 12, .day = 25, .hour = 10, .minute = 30}) {}

  Env& env() { return dir_.env(); }
  FaultFileSystem& files() { return dir_.files(); }

  std::string BasePath() const { return dir_.File("AREA"); }
  std::string AreaFile(const std::string& extension) const { return BasePath() + extension; }

  // A new object on the area, opened; the area is created first when `create` is set.
  std::unique_ptr<JamMessageBase> Open(bool create = false) {
    std::unique_ptr<JamMessageBase> base = JamMessageBase::Create(env());
    EXPECT_NE(base, nullptr);
    if (base == nullptr) return nullptr;
    base->SetBasePath(BasePath());
    if (create) {
      EXPECT_EQ(base->CreateBase(0, 0), 0);
    }
    EXPECT_EQ(base->OpenBase(), 0);
    return base;
  }

  // Removes the area's files, for tests that start again with a new area.
  void RemoveArea() {
    for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      dir_.memory().Remove(AreaFile(extension));
    }
  }

  // Builds and saves one local message.
  std::uint16_t Post(JamMessageBase& base, const std::string& from, const std::string& to,
                     const std::string& subject, const std::string& text) {
    base.SetMailKind(kLocalMail);
    base.BeginMessage();
    base.SetFromName(from);
    base.SetToName(to);
    base.SetSubject(subject);
    base.PutText(text);
    return base.SaveMessage();
  }

  // Every file of the area's directory with its bytes.
  std::map<std::string, std::vector<std::uint8_t>> Snapshot() { return dir_.FilesIn(dir_.path()); }

  std::vector<std::uint8_t> Bytes(const std::string& extension) {
    return dir_.ReadBytes(AreaFile(extension));
  }
  // Makes the area's file with `extension` hold exactly `bytes`.
  void WriteArea(const std::string& extension, const std::vector<std::uint8_t>& bytes) {
    dir_.WriteBytes(AreaFile(extension), bytes);
  }

  MemoryTree dir_;
  kvot::testing::FakeClock& clock_ = dir_.clock();
  kvot::testing::RecordingSleeper& sleeper_ = dir_.sleeper();
};

}  // namespace kvot::msg::testing
