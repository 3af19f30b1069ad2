// These bytes are written and read by this program only, but a journal written by one version
// must be read by the next: do not change the layout without raising kJournalVersion.
//
//   journal = header entry*                  (layout 1: entry*, no header)
//   entry   = tag:4 length:u32 payload[length] crc:u32      crc = CRC-32 of length and payload
//   "JRNL":         payload = version:u16
//   "POSP", "POST": payload = position:u16 high_before:i32 question[1424]
//   "PACK":         payload = contents contents maps   (the new ones, then those before)
//                   contents = users:u32 questions:u32 user[67 x users] question[1424 x questions]
//                   maps = question_map[u16 x questions before] user_map[u16 x users before]
//                   (layout 1 has no maps)
//   "DONE":         payload = (nothing)
//   "UNDO":         payload = users_length:u32 users_crc:u32 questions_length:u32 questions_crc:u32
//                   (only right after the header, in the journal of an undo)
#include "maintenance/maintenance_journal.h"

#include <algorithm>
#include <array>

#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/dos_error.h"

namespace kvot {
namespace {

using Tag = std::array<std::uint8_t, 4>;
constexpr Tag kHeaderTag = {'J', 'R', 'N', 'L'};
constexpr Tag kPendTag = {'P', 'O', 'S', 'P'};
constexpr Tag kPostTag = {'P', 'O', 'S', 'T'};
constexpr Tag kPackTag = {'P', 'A', 'C', 'K'};
constexpr Tag kDoneTag = {'D', 'O', 'N', 'E'};
constexpr Tag kUndoTag = {'U', 'N', 'D', 'O'};
constexpr std::size_t kUndoPayload = 16;
constexpr std::size_t kTagSize = 4;
constexpr std::size_t kFrameSize = kTagSize + 4 + 4;  // tag, length, CRC
constexpr std::size_t kPostingPayload = 2 + 4 + QuestionRecord::kSize;
// The longest entry there is: a PACK of full tables, with their maps.
constexpr std::size_t kLargestPayload =
    2 * (8 + std::size_t{UserTable::kPositions} * UserVoteRecord::kSize +
         std::size_t{QuestionTable::kPositions} * QuestionRecord::kSize) +
    2 * (std::size_t{UserTable::kPositions} + QuestionTable::kPositions);
constexpr std::uint64_t kSectorSize = 512;
constexpr std::array<Tag, 6> kTags = {kHeaderTag, kPendTag, kPostTag, kPackTag, kDoneTag, kUndoTag};

// ConfirmPosting rewrites the last tag byte alone, so the build must fail if the tags ever differ
// earlier.
static_assert(std::equal(kPendTag.begin(), kPendTag.end() - 1, kPostTag.begin()));

std::vector<std::uint8_t> Frame(const Tag& tag, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> entry(kFrameSize + payload.size());
  std::copy(tag.begin(), tag.end(), entry.begin());
  EncodeFixed32(&entry[kTagSize], static_cast<std::uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), entry.begin() + kTagSize + 4);
  const std::span<const std::uint8_t> covered(entry.data() + kTagSize, 4 + payload.size());
  EncodeFixed32(&entry[kTagSize + 4 + payload.size()], Crc32(covered));
  return entry;
}

// Reads four bytes without looking at the size, so the caller must have made sure of them;
// SoundEntry does so before the tag is compared.
bool TagIs(std::span<const std::uint8_t> bytes, const Tag& tag) {
  return std::equal(tag.begin(), tag.end(), bytes.begin());
}

std::optional<Posting> DecodePosting(std::span<const std::uint8_t> payload) {
  if (payload.size() != kPostingPayload) return std::nullopt;
  Posting posting;
  posting.question.position = DecodeFixed16(payload.data());
  // The value was stored as its unsigned bit pattern, so a negative number comes back unchanged:
  // -1 is written as 0xFFFFFFFF and read as -1.
  posting.high_before = static_cast<std::int32_t>(DecodeFixed32(payload.data() + 2));
  std::copy_n(payload.begin() + 6, QuestionRecord::kSize,
              posting.question.question.bytes().begin());
  return posting;
}

// One "contents" of a PACK payload, from `*at` on; false when it does not fit.
bool DecodeContents(std::span<const std::uint8_t> payload, std::size_t* at,
                    std::vector<std::uint8_t>* users, std::vector<std::uint8_t>* questions) {
  if (payload.size() - *at < 8) return false;
  // The products are taken in 64 bits because a damaged or odd count could wrap in 32 and pass the
  // size check below. Even two counts of 0xFFFFFFFF give a sum that fits.
  const std::uint64_t user_bytes =
      std::uint64_t{DecodeFixed32(&payload[*at])} * UserVoteRecord::kSize;
  const std::uint64_t question_bytes =
      std::uint64_t{DecodeFixed32(&payload[*at + 4])} * QuestionRecord::kSize;
  *at += 8;
  if (payload.size() - *at < user_bytes + question_bytes) return false;
  const auto users_start = payload.begin() + static_cast<std::ptrdiff_t>(*at);
  const auto questions_start = users_start + static_cast<std::ptrdiff_t>(user_bytes);
  users->assign(users_start, questions_start);
  questions->assign(questions_start, questions_start + static_cast<std::ptrdiff_t>(question_bytes));
  *at += user_bytes + question_bytes;
  return true;
}

void EncodeContents(const std::vector<std::uint8_t>& users,
                    const std::vector<std::uint8_t>& questions, std::vector<std::uint8_t>* out) {
  // Both vectors must hold whole records. The counts come from a division that drops a remainder,
  // while the bytes are copied in full, so a partial record would shift whatever DecodeContents
  // reads next.
  std::uint8_t counts[8];
  EncodeFixed32(counts, static_cast<std::uint32_t>(users.size() / UserVoteRecord::kSize));
  EncodeFixed32(counts + 4, static_cast<std::uint32_t>(questions.size() / QuestionRecord::kSize));
  out->insert(out->end(), std::begin(counts), std::end(counts));
  out->insert(out->end(), users.begin(), users.end());
  out->insert(out->end(), questions.begin(), questions.end());
}

void EncodeMap(const std::vector<std::uint16_t>& map, std::vector<std::uint8_t>* out) {
  for (std::uint16_t to : map) {
    std::uint8_t bytes[2];
    EncodeFixed16(bytes, to);
    out->insert(out->end(), std::begin(bytes), std::end(bytes));
  }
}

void DecodeMap(std::span<const std::uint8_t> payload, std::size_t* at, std::size_t entries,
               std::vector<std::uint16_t>* map) {
  // Does no bounds check of its own: DecodePack compares the bytes left with the size of both maps
  // before the first call.
  map->resize(entries);
  for (std::size_t i = 0; i < entries; ++i, *at += 2) (*map)[i] = DecodeFixed16(&payload[*at]);
}

std::optional<PackImage> DecodePack(std::span<const std::uint8_t> payload) {
  PackImage image;
  std::size_t at = 0;
  if (!DecodeContents(payload, &at, &image.users, &image.questions) ||
      !DecodeContents(payload, &at, &image.users_before, &image.questions_before)) {
    return std::nullopt;
  }
  // A layout 2 entry with no records before the pack also ends here; its empty maps satisfy
  // HasMaps.
  if (at == payload.size()) return image;  // layout 1: the maps are worked out
  const std::size_t questions = image.questions_before.size() / QuestionRecord::kSize;
  const std::size_t users = image.users_before.size() / UserVoteRecord::kSize;
  // The maps must fill the rest exactly: 3 questions and 10 users before the pack need 26 bytes.
  if (payload.size() - at != 2 * (questions + users)) return std::nullopt;
  DecodeMap(payload, &at, questions, &image.question_map);
  DecodeMap(payload, &at, users, &image.user_map);
  return image;
}

// The entry at the start of `rest`: its length when it is whole and sound, 0 otherwise.
std::size_t SoundEntry(std::span<const std::uint8_t> rest) {
  if (rest.size() < kFrameSize) return 0;
  const std::uint64_t length = DecodeFixed32(rest.data() + kTagSize);
  if (length > rest.size() - kFrameSize) return 0;
  const std::span<const std::uint8_t> covered = rest.subspan(kTagSize, 4 + length);
  if (DecodeFixed32(rest.data() + kTagSize + 4 + length) != Crc32(covered)) return 0;
  for (const Tag& tag : kTags) {
    if (TagIs(rest, tag)) return kFrameSize + static_cast<std::size_t>(length);
  }
  return 0;
}

// Whether `tail`, the bytes from `offset` of the journal on, past its sound entries, is what a
// stop leaves of the entry that was being appended: its first bytes (a write cut short), or
// its whole length with sectors that never reached the disk (zeros after a power cut), and
// nothing past its end.  Each append is flushed before the next begins, so a tear is only ever
// the last entry's.
bool TornEntry(std::span<const std::uint8_t> tail, std::uint64_t offset) {
  if (tail.empty()) return true;
  if (SoundEntry(tail) != 0 || tail.size() > kFrameSize + kLargestPayload) return false;
  // The part of the entry in the sector where it begins, which holds its tag and, unless the
  // entry begins in the sector's last bytes, its length.
  const std::size_t head = std::min<std::size_t>(tail.size(), kSectorSize - offset % kSectorSize);
  if (std::all_of(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(head),
                  [](std::uint8_t b) { return b == 0; })) {
    return true;  // that sector was never written: what follows it cannot be read
  }
  const std::size_t tag_bytes = std::min(head, kTagSize);
  const bool known_tag = std::any_of(kTags.begin(), kTags.end(), [&](const Tag& tag) {
    return std::equal(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tag_bytes),
                      tail.begin());
  });
  if (!known_tag) return false;
  if (head < kTagSize + 4) return true;  // its length is not in the sector read
  const std::uint64_t length = DecodeFixed32(tail.data() + kTagSize);
  return length <= kLargestPayload && kFrameSize + length >= tail.size();
}

// Whether the journal's header never reached the disk: its bytes are zeros (a file the first
// entry's write made longer reads as zeros where an unflushed write was lost).  The header is
// written unflushed and goes to disk with the first entry's flush; lost, that flush never
// ended, so no entry after it was acted on, whatever of them the disk kept.
bool HeaderNeverOnDisk(std::span<const std::uint8_t> bytes) {
  const std::size_t header = EncodeJournalHeader().size();
  return bytes.size() >= header &&
         std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header),
                     [](std::uint8_t b) { return b == 0; });
}

// Whether a sound entry begins anywhere in `rest` after its first byte.
bool SoundEntryFurtherOn(std::span<const std::uint8_t> rest) {
  // Goes byte by byte, because the length field of the entry that failed may itself be wrong and
  // cannot lead to the next one.
  for (std::size_t at = 1; at + kFrameSize <= rest.size(); ++at) {
    if (SoundEntry(rest.subspan(at)) != 0) return true;
  }
  return false;
}

}  // namespace

std::string JournalPath(const ConfigRecord& config) { return config.DataPath() + kJournalFileName; }

std::string SetAsideJournalPath(const ConfigRecord& config) {
  return config.DataPath() + kSetAsideJournalFileName;
}

bool PackImage::HasMaps() const {
  return question_map.size() == questions_before.size() / QuestionRecord::kSize &&
         user_map.size() == users_before.size() / UserVoteRecord::kSize;
}

JournalContents DecodeJournal(std::span<const std::uint8_t> bytes) {
  JournalContents contents;
  contents.exists = true;
  contents.file_length = bytes.size();
  contents.version = 1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::span<const std::uint8_t> rest = bytes.subspan(at);
    const std::size_t size = SoundEntry(rest);
    if (size == 0) break;
    const std::span<const std::uint8_t> payload = rest.subspan(kTagSize + 4, size - kFrameSize);
    if (TagIs(rest, kHeaderTag)) {
      if (at != 0 || payload.size() != 2) break;
      contents.version = DecodeFixed16(payload.data());
      if (contents.version != kJournalVersion) {
        contents.unknown_version = true;
        break;
      }
    } else if (TagIs(rest, kPostTag) || TagIs(rest, kPendTag)) {
      const std::optional<Posting> posting = DecodePosting(payload);
      if (!posting) break;
      if (TagIs(rest, kPostTag)) {
        contents.posted.push_back(posting->question);
      } else {
        contents.pending.push_back(*posting);
      }
    } else if (TagIs(rest, kPackTag)) {
      std::optional<PackImage> image = DecodePack(payload);
      if (!image) break;
      contents.packs.push_back({.offset = at, .image = std::move(*image)});
      contents.pack_done = false;
    } else if (TagIs(rest, kDoneTag)) {
      if (!payload.empty() || (contents.packs.empty() && !contents.undo)) break;
      if (contents.undo) {
        contents.undo_done = true;
      } else {
        contents.pack_done = true;
      }
    } else if (TagIs(rest, kUndoTag)) {
      if (payload.size() != kUndoPayload || contents.undo || at != EncodeJournalHeader().size()) {
        break;
      }
      contents.undo = UndoEntry{.users_length = DecodeFixed32(payload.data()),
                                .users_crc = DecodeFixed32(payload.data() + 4),
                                .questions_length = DecodeFixed32(payload.data() + 8),
                                .questions_crc = DecodeFixed32(payload.data() + 12)};
    }
    at += size;
  }
  contents.sound_length = at;
  contents.damaged = !contents.unknown_version && at < bytes.size() && !HeaderNeverOnDisk(bytes) &&
                     (SoundEntryFurtherOn(bytes.subspan(at)) || !TornEntry(bytes.subspan(at), at));
  return contents;
}

std::vector<std::uint8_t> EncodeJournalHeader(std::uint16_t version) {
  std::uint8_t payload[2];
  EncodeFixed16(payload, version);
  return Frame(kHeaderTag, payload);
}

std::vector<std::uint8_t> EncodePostingEntry(bool posted, const Posting& posting) {
  std::vector<std::uint8_t> payload(kPostingPayload);
  EncodeFixed16(payload.data(), static_cast<std::uint16_t>(posting.question.position));
  EncodeFixed32(payload.data() + 2, static_cast<std::uint32_t>(posting.high_before));
  const auto record = posting.question.question.bytes();
  std::copy(record.begin(), record.end(), payload.begin() + 6);
  return Frame(posted ? kPostTag : kPendTag, payload);
}

std::vector<std::uint8_t> EncodePackEntry(const PackImage& image) {
  std::vector<std::uint8_t> payload;
  EncodeContents(image.users, image.questions, &payload);
  // The order of these four calls is the one DecodePack reads back. Both maps may be empty;
  // otherwise their entries together must match the number of records before, or DecodePack
  // refuses the entry.
  EncodeContents(image.users_before, image.questions_before, &payload);
  EncodeMap(image.question_map, &payload);
  EncodeMap(image.user_map, &payload);
  return Frame(kPackTag, payload);
}

std::vector<std::uint8_t> EncodeDoneEntry() { return Frame(kDoneTag, {}); }

std::vector<std::uint8_t> EncodeUndoEntry(const UndoEntry& undo) {
  std::uint8_t payload[kUndoPayload];
  EncodeFixed32(payload, undo.users_length);
  EncodeFixed32(payload + 4, undo.users_crc);
  EncodeFixed32(payload + 8, undo.questions_length);
  EncodeFixed32(payload + 12, undo.questions_crc);
  return Frame(kUndoTag, payload);
}

Status ReadJournal(FileSystem& files, std::string_view path, JournalContents* contents) {
  *contents = JournalContents{};
  if (KindOfName(files, path) == NameKind::kMissing) return Status();
  File file(files);
  if (Status rc = file.OpenNoFollow(path); !rc.ok()) return rc;
  std::uint64_t size = 0;
  if (Status rc = file.Size(&size); !rc.ok()) return rc;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (Status rc = file.Read(bytes.data(), bytes.size(), &got); !rc.ok()) return rc;
  bytes.resize(got);
  *contents = DecodeJournal(bytes);
  return file.Close();
}

Status RemoveJournal(FileSystem& files, std::string_view path) {
  if (KindOfName(files, path) == NameKind::kMissing) return Status();
  if (Status rc = DeleteFile(files, path); !rc.ok()) return rc;
  return SyncDirectoryOf(files, path);
}

Status RemoveFinishedJournal(FileSystem& files, std::string_view path) {
  if (KindOfName(files, path) == NameKind::kMissing) return Status();
  return DeleteFile(files, path);
}

Status JournalWriter::Open(std::uint64_t sound_length, std::uint32_t mode) {
  removed_other_ = false;
  const NameKind kind = KindOfName(file_.files(), path_);
  bool created = kind != NameKind::kOrdinaryFile;
  Status rc =
      created ? file_.CreateNoFollow(path_, mode, &removed_other_) : file_.OpenNoFollow(path_);
  if (rc == dos::kAccessDenied && !created) {
    // Replaced by something else since it was looked at.
    created = true;
    rc = file_.CreateNoFollow(path_, mode, &removed_other_);
  }
  if (!rc.ok()) return rc;
  std::uint64_t size = 0;
  if (Status rc = file_.Size(&size); !rc.ok()) return rc;
  end_ = std::min(size, sound_length);
  if (size > end_) {
    if (Status rc = CutTo(end_); !rc.ok()) return rc;
  }
  const std::vector<std::uint8_t> header = EncodeJournalHeader();
  if (end_ == 0) {
    // Flushed with the first entry: a header alone tells the next run nothing.
    if (Status rc = file_.Seek(0); !rc.ok()) return rc;
    if (Status rc = file_.Write(header.data(), header.size()); !rc.ok()) return rc;
    end_ = header.size();
  }
  header_end_ = header.size();
  name_durable_ = !created;
  return Status();
}

Status JournalWriter::FlushName() {
  if (name_durable_) return Status();
  if (Status rc = SyncDirectoryOf(file_.files(), path_); !rc.ok()) return rc;
  name_durable_ = true;
  return Status();
}

Status JournalWriter::Append(std::span<const std::uint8_t> entry, std::uint64_t* start) {
  if (start != nullptr) *start = end_;
  if (Status rc = file_.Seek(end_); !rc.ok()) return rc;
  if (Status rc = file_.Write(entry.data(), entry.size()); !rc.ok()) {
    // A torn entry is cut off again where that is still possible; a reader ignores it anyway.
    file_.Seek(end_);
    file_.Truncate();
    return rc;
  }
  if (Status rc = file_.Sync(); !rc.ok()) return rc;
  if (Status rc = FlushName(); !rc.ok()) return rc;
  end_ += entry.size();
  return Status();
}

Status JournalWriter::ReservePosting(const Posting& posting, std::uint64_t* entry) {
  return Append(EncodePostingEntry(false, posting), entry);
}

Status JournalWriter::AppendPosted(const Posting& posting) {
  return Append(EncodePostingEntry(true, posting), nullptr);
}

Status JournalWriter::ConfirmPosting(std::uint64_t entry) {
  // The two tags differ in their last byte only: one byte written cannot be torn.  It goes to
  // disk with the journal's next flush; a confirmation lost before that leaves the reservation,
  // whose report the next run finds in the base.
  if (Status rc = file_.Seek(entry + kTagSize - 1); !rc.ok()) return rc;
  return file_.Write(&kPostTag[kTagSize - 1], 1);
}

Status JournalWriter::AppendPack(const PackImage& image, std::uint64_t* entry) {
  return Append(EncodePackEntry(image), entry);
}

Status JournalWriter::AppendPackDone() { return Append(EncodeDoneEntry(), nullptr); }

Status JournalWriter::CutTo(std::uint64_t offset) {
  if (Status rc = file_.Seek(offset); !rc.ok()) return rc;
  if (Status rc = file_.Truncate(); !rc.ok()) return rc;
  end_ = offset;
  return file_.Sync();
}

std::uint32_t DataFileMode(FileSystem& files, const ConfigRecord& config) {
  std::uint32_t users = 0;
  std::uint32_t questions = 0;
  if (FileMode(files, config.DataPath() + kUserVoteFileName, &users) != dos::kOk ||
      FileMode(files, config.DataPath() + kQuestionFileName, &questions) != dos::kOk) {
    return 0600;
  }
  return users & questions & 0777;
}

}  // namespace kvot
