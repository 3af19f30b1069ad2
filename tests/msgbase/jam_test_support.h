// What the JAM tests share: an area in a scratch directory under a fixed clock and a sleeper
// that only counts, and helpers that look at the files byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
      : clock_(LocalDateTime{.year = 1994, .month = 12, .day = 25, .hour = 10, .minute = 30}),
        time_(&clock_, &sleeper_) {}

  std::string BasePath() const { return dir_.File("AREA"); }
  std::string AreaFile(const std::string& extension) const { return BasePath() + extension; }

  // A new object on the area, opened; the area is created first when `create` is set.
  std::unique_ptr<JamMessageBase> Open(bool create = false) {
    std::unique_ptr<JamMessageBase> base = JamMessageBase::Create(HostEnv());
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
  void RemoveArea() const {
    for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      std::filesystem::remove(AreaFile(extension));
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

  // Every file of the scratch directory with its bytes.
  std::map<std::string, std::vector<std::uint8_t>> Snapshot() const {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) {
        files[entry.path().filename().string()] = kvot::testing::ReadBytes(entry.path().string());
      }
    }
    return files;
  }

  std::vector<std::uint8_t> Bytes(const std::string& extension) const {
    return kvot::testing::ReadBytes(AreaFile(extension));
  }

  kvot::testing::TempDir dir_;
  kvot::testing::FakeClock clock_;
  kvot::testing::RecordingSleeper sleeper_;
  kvot::testing::ScopedTime time_;
};

}  // namespace kvot::msg::testing
