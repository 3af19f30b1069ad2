// The maintenance run's journal, KVOTZTK.JNL in DataPath, which makes the postings of Task 3
// and the pack step of Task 4 survive a stop at any instant.  The door does not know the file
// and leaves it alone.
//
// It is a sequence of entries, each flushed to disk before the run goes on:
//   POSP  a question whose report is about to be posted, with the base's highest message
//         number just before the save: after a stop the next run looks above that number for
//         the report, and posts it only when it is not there;
//   POST  the same entry once the report is saved (its tag's last byte rewritten): the question is
//   never posted again, and
//         the next run moves it out without a report;
//   PACK  the complete new contents of KVOT1.DAT and KVOT2.DAT, and what they held when the
//         pack step read them, written before either file is touched;
//   DONE  written once both files hold the new contents, before they are flushed.
// The files are then flushed and the journal is removed.
//
// A run that finds a PACK entry finishes that pack first.  With DONE (and the files laid out as
// packed) only the journal is left to go.  Without DONE, files still laid out as the pack step
// read them were not touched: the PACK entry goes, and what the door wrote since is kept for
// this run's own pack.  Anything else was stopped half way: the new contents are written
// again.  A run that finds no PACK entry keeps the POST entries and cuts off a torn last
// entry, because the data files were not touched yet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/run_state.h"
#include "platform/file.h"

namespace kvot {

inline constexpr const char* kJournalFileName = "KVOTZTK.JNL";

// The new contents of both data files, and what they held when the pack step read them; whole
// records.
struct PackImage {
  std::vector<std::uint8_t> users;      // KVOT1.DAT
  std::vector<std::uint8_t> questions;  // KVOT2.DAT
  std::vector<std::uint8_t> users_before;
  std::vector<std::uint8_t> questions_before;
  bool operator==(const PackImage&) const = default;
  // The pack changes neither file.
  bool Unchanged() const { return users == users_before && questions == questions_before; }
};

struct JournalContents {
  std::vector<MovedQuestion> posted;  // the POST entries, in order
  std::vector<Posting> pending;       // the POSP entries, in order
  std::optional<PackImage> pack;
  std::uint64_t pack_offset = 0;   // where the PACK entry starts
  bool pack_done = false;          // a DONE entry follows it
  std::uint64_t sound_length = 0;  // the bytes of whole, sound entries
  std::uint64_t file_length = 0;   // 0 when there is no journal
  bool exists = false;
};

// The entries of a journal's bytes.  Reading stops at the first entry that is short, has an
// unknown tag or a wrong checksum: from there on the bytes are a torn tail.
JournalContents DecodeJournal(std::span<const std::uint8_t> bytes);

// One entry's bytes, as the journal stores them:
//   tag (4 ASCII bytes) | length (32 bits) | payload (length bytes) | CRC-32 of length and payload
// POSP and POST carry position (16 bits) | highest message number before the save (32 bits) |
// the question record (1424 bytes); PACK carries, for the new contents and then for the
// contents before, users (32 bits) | questions (32 bits) | the user records | the question
// records; DONE carries nothing.  Numbers are little-endian; the CRC is the standard one (start
// and final value inverted).
std::vector<std::uint8_t> EncodePostingEntry(bool posted, const Posting& posting);
std::vector<std::uint8_t> EncodePackEntry(const PackImage& image);

// Reads the journal at `path`; a missing journal reads as empty.  0 or the DOS error.
int ReadJournal(std::string_view path, JournalContents* contents);

// Deletes the journal and flushes its directory; a missing journal is not an error.
int RemoveJournal(std::string_view path);

// JournalWriter::Open's length for a journal known to be sound: it keeps every byte.  The run
// cuts off a torn entry when it begins, and the writer cuts off a failed append at once.
inline constexpr std::uint64_t kWholeJournal = ~std::uint64_t{0};

// Appends to the journal, every entry flushed before the call returns.
class JournalWriter {
 public:
  explicit JournalWriter(std::string path) : path_(std::move(path)) {}

  // Opens the journal, creating it when missing, and cuts it back to `sound_length`, so that a
  // torn entry from an earlier stop goes.
  int Open(std::uint64_t sound_length);
  bool is_open() const { return file_.is_open(); }
  // No entry is left in the journal.
  bool empty() const { return end_ == 0; }

  // Appends a POSP entry for the question; `*entry` is where it starts.
  int ReservePosting(const Posting& posting, std::uint64_t* entry);
  // Appends a POST entry at once: for a report found in the base after a stop.
  int AppendPosted(const Posting& posting);
  // Turns the POSP entry at `entry` into POST: one byte written in place, in room the
  // reservation already took, so that a full disk cannot refuse it and a stop cannot tear it.
  int ConfirmPosting(std::uint64_t entry);
  // Removes the POSP entry at `entry`, the last one, again.
  int CancelPosting(std::uint64_t entry);
  int AppendPack(const PackImage& image);
  // Appends the DONE entry without flushing it; Sync flushes it with whatever came before.
  int AppendPackDone();
  int Sync() { return file_.Sync(); }
  int Close() { return file_.Close(); }

 private:
  int Append(std::span<const std::uint8_t> entry, std::uint64_t* start, bool flush = true);

  std::string path_;
  File file_;
  std::uint64_t end_ = 0;
};

}  // namespace kvot
