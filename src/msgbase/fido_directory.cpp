/*
 * Decides which names in a directory are messages and turns a message number back into the name
 * its file has. FidoMessageNumber is the one test of a message name, and both the full listing and
 * the single lookup rely on it, so they agree on what counts. ListFidoDirectory reads the
 * directory once and builds parallel arrays that NameOf searches without touching the disk again,
 * while FindFidoMessageFile asks the file system at each call. Nothing is cached between calls.
 */
#include "msgbase/fido_directory.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

constexpr std::string_view kExtension = ".msg";

}  // namespace

bool FidoMessageNumber(std::string_view name, std::uint16_t* number) {
  // At least one character must precede the extension, so ".msg" alone is refused; this also keeps
  // the subtraction below from wrapping.
  if (name.size() <= kExtension.size()) return false;
  const std::size_t digits = name.size() - kExtension.size();
  if (!NamesEqualIgnoringCase(name.substr(digits), kExtension)) return false;
  std::int32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value never exceeds 655359 (65535 * 10 + 9) before the return
    // and cannot overflow, however long the name is. Leading zeros leave it at 0 and pass.
    if (value > kMaxFidoMessageNumber) return false;
  }
  if (value == 0) return false;
  *number = static_cast<std::uint16_t>(value);
  return true;
}

std::string FidoMessageFileName(std::uint16_t number) {
  return std::to_string(number) + std::string(kExtension);
}

bool IsFidoSaveTemporary(std::string_view name) {
  const std::size_t digits = 4;
  // The exact length, 4 + 4 + 4 = 12, keeps the three pieces from overlapping and each substr
  // below within the name.
  if (name.size() != kFidoTemporaryPrefix.size() + digits + kFidoTemporaryExtension.size()) {
    return false;
  }
  if (!NamesEqualIgnoringCase(name.substr(0, kFidoTemporaryPrefix.size()), kFidoTemporaryPrefix) ||
      !NamesEqualIgnoringCase(name.substr(name.size() - kFidoTemporaryExtension.size()),
                              kFidoTemporaryExtension)) {
    return false;
  }
  const std::string_view hex = name.substr(kFidoTemporaryPrefix.size(), digits);
  return hex.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

const std::string* FidoListing::NameOf(std::int32_t number) const {
  if (number < 1 || number > kMaxFidoMessageNumber) return nullptr;
  // The binary search needs numbers in ascending order, and the index found is valid in names only
  // while both arrays are filled in step.
  const auto found = std::lower_bound(numbers.begin(), numbers.end(), number);
  if (found == numbers.end() || *found != number) return nullptr;
  return &names[static_cast<std::size_t>(found - numbers.begin())];
}

FidoListing ListFidoDirectory(FileSystem& files, std::string_view directory) {
  std::vector<std::string> names;
  FidoListing listing;
  // A failed listing looks the same to the caller as a directory without messages.
  if (ListFiles(files, directory, &names) != dos::kOk) return listing;
  // Each message file with the rank of its name: 0 "N.msg" as written, 1 "N.msg" in another
  // case, 2 a name with leading zeros.  The names come sorted.
  struct Entry {
    std::uint16_t number;
    int rank;
    std::size_t name;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::uint16_t number = 0;
    if (FidoMessageNumber(names[i], &number)) {
      const std::string usual = FidoMessageFileName(number);
      const int rank = names[i] == usual ? 0 : NamesEqualIgnoringCase(names[i], usual) ? 1 : 2;
      entries.push_back({number, rank, i});
    } else if (IsFidoSaveTemporary(names[i])) {
      listing.temporaries.push_back(names[i]);
    }
  }
  // Groups equal numbers with the preferred name first: "5.msg" (rank 0), "5.MSG" (1), "0005.msg"
  // (2). The loop below keeps just the first of each group, so it depends on this order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.number != b.number) return a.number < b.number;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.name < b.name;
  });
  listing.numbers.reserve(entries.size());
  listing.names.reserve(entries.size());
  for (const Entry& entry : entries) {
    if (!listing.numbers.empty() && listing.numbers.back() == entry.number) continue;
    listing.numbers.push_back(entry.number);
    // Each entry has its own index into the local list, so no name is moved from twice.
    listing.names.push_back(std::move(names[entry.name]));
  }
  return listing;
}

std::vector<std::uint16_t> ListFidoMessages(FileSystem& files, std::string_view directory) {
  return ListFidoDirectory(files, directory).numbers;
}

bool FindFidoMessageFile(FileSystem& files, std::string_view directory, std::int32_t number,
                         std::string* path) {
  path->clear();
  if (number < 1 || number > kMaxFidoMessageNumber) return false;
  const auto wanted = static_cast<std::uint16_t>(number);

  // The path mapping matches the name without regard to case, preferring the exact one.
  std::string host;
  // The last component of the mapped path is the name as it is on disk; it is put behind the
  // caller's directory text, which stays as given.
  if (MapPath(files, std::string(directory) + FidoMessageFileName(wanted), &host) == dos::kOk &&
      FileExists(files, host)) {
    *path = std::string(directory) + host.substr(host.find_last_of('/') + 1);
    return true;
  }
  // Reached for names such as "0005.msg", which the mapping of "5.msg" cannot match; comparing by
  // value finds them at the cost of a full listing.
  std::vector<std::string> names;
  if (ListFiles(files, directory, &names) != dos::kOk) return false;
  for (const std::string& name : names) {
    std::uint16_t found = 0;
    if (FidoMessageNumber(name, &found) && found == wanted) {
      *path = std::string(directory) + name;
      return true;
    }
  }
  return false;
}

}  // namespace kvot::msg
