// The maintenance run's journal, KVOTZTK.JNL in DataPath, which makes the postings of Task 3
// and the pack step of Task 4 survive a stop at any instant, a power cut included.  The door
// does not know the file and leaves it alone.
//
// It begins with a header that names its layout's version, and goes on with entries, each
// flushed to disk (with the journal's name, in a journal just made) before the run goes on:
//   POSP  a question whose report is about to be posted, as it was read just before the report
//         was built, with the base's highest message number just before the save: after a stop
//         the next run looks above that number for the report, and posts it only when it is not
//         there;
//   POST  the same entry once the report is saved and the base's files are on disk (its tag's
//         last byte rewritten, and flushed with the next entry: lost before that, it leaves
//         the POSP, whose report the next run finds): the next run moves the question out
//         without a report while the question is still as reported, and reports it again when
//         it has changed;
//   PACK  the contents of KVOT1.DAT and KVOT2.DAT as the pack step read them and as it leaves
//         them, and where each record read goes, written before either file is touched;
//   DONE  written once both files hold the new contents and are flushed to disk (after the
//         door has them back: nothing it does depends on DONE).
// The journal is then removed; a finished journal that a stop leaves is removed by the next run.
// `ztk --undo` writes a journal of its own: UNDO, naming the backup pair it copies back (the
// length and CRC-32 of each backup), before either data file is touched, and DONE once both
// files hold the pair and are flushed.
//
// maintenance/pack_recovery.h reads it at the start of the next run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/run_state.h"
#include "platform/file.h"
#include "shared/config_record.h"

namespace kvot {

inline constexpr const char* kJournalFileName = "KVOTZTK.JNL";
// Where a journal goes that no stop leaves (replacing an older one): pack_recovery.h.
inline constexpr const char* kSetAsideJournalFileName = "KVOTZTK.BAD";
// The layout this program writes; a journal without a header is of layout 1, which had the
// same entries (a PACK without the maps, a DONE written before the files were flushed).
inline constexpr std::uint16_t kJournalVersion = 2;

// DataPath + the journal's name, and the name a journal is set aside under.
std::string JournalPath(const ConfigRecord& config);
std::string SetAsideJournalPath(const ConfigRecord& config);

// The contents of both data files as the pack step read them (`*_before`) and as it leaves
// them; whole records.  `question_map` has one entry per question read: the question's position
// after the pack (from 1), 0 when it is dropped.  `user_map` the same for the users read.  A
// journal of layout 1 carries no maps; they are worked out from the images (pack_plan.h).
struct PackImage {
  std::vector<std::uint8_t> users;      // KVOT1.DAT
  std::vector<std::uint8_t> questions;  // KVOT2.DAT
  std::vector<std::uint8_t> users_before;
  std::vector<std::uint8_t> questions_before;
  std::vector<std::uint16_t> question_map;
  std::vector<std::uint16_t> user_map;
  bool operator==(const PackImage&) const = default;
  // The pack changes neither file.
  bool Unchanged() const { return users == users_before && questions == questions_before; }
  // The maps have one entry for each record read.
  bool HasMaps() const;
};

struct PackEntry {
  std::uint64_t offset = 0;  // where the entry starts in the journal
  PackImage image;
};

// The backup pair an undo copies back, as its record gives it (maintenance/backup_files.h).
struct UndoEntry {
  std::uint32_t users_length = 0;
  std::uint32_t users_crc = 0;
  std::uint32_t questions_length = 0;
  std::uint32_t questions_crc = 0;
  bool operator==(const UndoEntry&) const = default;
};

struct JournalContents {
  bool exists = false;
  std::uint16_t version = 0;          // of the layout; 1 for a journal without a header
  bool unknown_version = false;       // a header of a layout this program does not know
  std::vector<MovedQuestion> posted;  // the POST entries, in order
  std::vector<Posting> pending;       // the POSP entries, in order
  // The PACK entries in order: a run that finishes a stopped pack records its own pack of the
  // files as it found them after the first one.
  std::vector<PackEntry> packs;
  bool pack_done = false;          // a DONE entry follows the last PACK entry
  std::optional<UndoEntry> undo;   // an undo's journal: its UNDO entry
  bool undo_done = false;          // a DONE entry follows the UNDO entry
  std::uint64_t sound_length = 0;  // the bytes of the header and the whole, sound entries
  std::uint64_t file_length = 0;
  // The bytes past the sound entries are not what a stop leaves of the last entry (its first
  // bytes, or its whole length with sectors of zeros, as a power cut tears a write): they hold
  // a sound entry further on, begin with no tag, or run past the entry's end.  A journal that
  // begins with no header and no entry is damaged in this way too.  No stop leaves that.
  bool damaged = false;
};

// The entries of a journal's bytes.  Reading stops at the first entry that is short, has an
// unknown tag or a wrong checksum: from there on the bytes are a torn last entry, or damage.
JournalContents DecodeJournal(std::span<const std::uint8_t> bytes);

// One entry's bytes, as the journal stores them:
//   tag (4 ASCII bytes) | length (32 bits) | payload (length bytes) | CRC-32 of length and payload
// The header's tag is JRNL and its payload the version (16 bits).  POSP and POST carry position
// (16 bits) | highest message number before the save (32 bits) | the question record (1424
// bytes); PACK carries, for the new contents and then for the contents before, users (32 bits)
// | questions (32 bits) | the user records | the question records, and then the question map
// and the user map (16 bits each); DONE carries nothing.  Numbers are little-endian; the CRC is
// the standard one (start and final value inverted).  UNDO carries users_length | users_crc |
// questions_length | questions_crc (32 bits each), and comes only first after the header.
std::vector<std::uint8_t> EncodeJournalHeader(std::uint16_t version = kJournalVersion);
std::vector<std::uint8_t> EncodePostingEntry(bool posted, const Posting& posting);
std::vector<std::uint8_t> EncodePackEntry(const PackImage& image);
std::vector<std::uint8_t> EncodeDoneEntry();
std::vector<std::uint8_t> EncodeUndoEntry(const UndoEntry& undo);

// Reads the journal at `path` of `files` without following a link; a missing journal reads as not
// existing.  Ok or the failure; a name that is not an ordinary file of its own (a symbolic
// link, say) fails with 5.
Status ReadJournal(FileSystem& files, std::string_view path, JournalContents* contents);

// Deletes the journal and flushes its directory; a missing journal is not an error.
Status RemoveJournal(FileSystem& files, std::string_view path);
// Deletes a finished journal (its last entry DONE) without flushing the directory: should the
// name come back after a power cut, the next run removes it again.
Status RemoveFinishedJournal(FileSystem& files, std::string_view path);

// JournalWriter::Open's length for a journal known to be sound: it keeps every byte.  The run
// cuts off a torn entry when it begins, and the writer cuts off a failed append at once.
inline constexpr std::uint64_t kWholeJournal = ~std::uint64_t{0};

// Appends to the journal, every entry flushed before the call returns.
class JournalWriter {
 public:
  // The journal at `path` of `files`.
  JournalWriter(FileSystem& files, std::string path) : path_(std::move(path)), file_(files) {}

  // Opens the journal, or creates it with the permission bits `mode` and a header, and cuts it
  // back to `sound_length`, so that a torn entry from an earlier stop goes.  The journal is
  // never reached through a link: anything at the name but an ordinary file of its own is
  // removed first, and removed_other() then tells so.  A header, and the name of a journal
  // made here, go to disk with the first entry (or FlushName).
  Status Open(std::uint64_t sound_length, std::uint32_t mode);
  // Flushes the directory when the journal's name is not known to be on disk yet.
  Status FlushName();
  // The caller has flushed the journal's directory since Open made the journal.
  void NameFlushed() { name_durable_ = true; }
  FileSystem& files() const { return file_.files(); }
  bool is_open() const { return file_.is_open(); }
  bool removed_other() const { return removed_other_; }
  // No entry but the header is left in the journal.
  bool empty() const { return end_ <= header_end_; }
  std::uint64_t end() const { return end_; }

  // Appends a POSP entry for the question; `*entry` is where it starts.
  Status ReservePosting(const Posting& posting, std::uint64_t* entry);
  // Appends a POST entry at once: for a report found in the base after a stop.
  Status AppendPosted(const Posting& posting);
  // Turns the POSP entry at `entry` into POST: one byte written in place, in room the
  // reservation already took, so that a full disk cannot refuse it and a stop cannot tear it.
  // It is flushed with the next entry, or with the next cut.
  Status ConfirmPosting(std::uint64_t entry);
  // Removes the POSP entry at `entry`, the last one, again.
  Status CancelPosting(std::uint64_t entry) { return CutTo(entry); }
  // Appends a PACK entry; `*entry` is where it starts.
  Status AppendPack(const PackImage& image, std::uint64_t* entry);
  Status AppendPackDone();
  // Appends an UNDO entry, and DONE once the undo is written.
  Status AppendUndo(const UndoEntry& undo) { return Append(EncodeUndoEntry(undo), nullptr); }
  Status AppendUndoDone() { return AppendPackDone(); }
  // Cuts the journal at `offset` (the start of an entry) and flushes it.
  Status CutTo(std::uint64_t offset);
  Status Close() { return file_.Close(); }

 private:
  Status Append(std::span<const std::uint8_t> entry, std::uint64_t* start);

  std::string path_;
  File file_;
  std::uint64_t end_ = 0;
  std::uint64_t header_end_ = 0;
  bool removed_other_ = false;
  bool name_durable_ = true;
};

// The permission bits for the journal, which holds records of both data files: those that both
// files have (read and write for the owner alone when they cannot be looked at).
std::uint32_t DataFileMode(FileSystem& files, const ConfigRecord& config);

}  // namespace kvot
