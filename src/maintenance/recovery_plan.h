// What the next run makes of a pack step that was stopped before its journal said DONE: it
// compares the data files, record by record and byte for byte, with the two images of the
// journal's PACK entry (the files as the pack step read them, and as it leaves them) and decides
// how each file stands:
//
//   untouched     every record read is there as it was read, or as the door has since changed
//                 it in place (a vote, a mark; its name, or its start day and creator, stay);
//                 the door may have appended records, or reused a slot it had marked;
//   packed        every record the pack writes is there, changed by the door or not; the cut
//                 may have been lost, leaving a stale tail of records read;
//   half written  some records are as read and others as packed, or torn between the two at a
//                 sector of the disk or at the point where a write stopped;
//   unexplained   anything else: the journal is not of these files (another tree, another
//                 night, damaged, edited by hand).
//
// A record that both images would explain only through changes of the door counts as the image
// the rest of its file shows.  A torn record is never read as a change of the door: torn are a
// record whose 512-byte sectors are each one image's (a power cut kept some of a write's sectors
// and lost others), and a record that is one image up to a point and the other from there on
// where the records before it are the first image's and those after it the second's (a write
// over the file that stopped there).
//
// The files the stopped pack meant to leave, with what the door wrote since the stop, are then
// worked out: the packed records, each with the door's changes (the votes a user record gained
// move to where their questions go, since the door cast them on the question file as the stop
// left it; counts the door raised are raised; marks and edits are kept), followed by the
// records the door appended or put into a reused slot.  Nothing of the pack is ever applied
// twice: a record already packed is only carried over.
#pragma once

#include <cstdint>
#include <vector>

#include "maintenance/maintenance_journal.h"
#include "shared/door_files.h"

namespace kvot {

enum class FileState { kUntouched, kPacked, kHalfWritten, kUnexplained };

struct RecoveryPlan {
  FileState users_state = FileState::kUnexplained;
  FileState questions_state = FileState::kUnexplained;
  // The files as the finished pack leaves them, and where each record of the files now goes
  // (from 1; 0 when it goes): what a PACK entry of the finishing write records.
  std::vector<UserVoteRecord> users;
  std::vector<QuestionRecord> questions;
  std::vector<std::uint16_t> user_map;
  std::vector<std::uint16_t> question_map;

  bool Explained() const {
    return users_state != FileState::kUnexplained && questions_state != FileState::kUnexplained;
  }
  bool Untouched() const {
    return users_state == FileState::kUntouched && questions_state == FileState::kUntouched;
  }
};

// The plan for the files now (their whole records) against `image`, which must carry its maps.
// The records are worked out only when both files are explained.
RecoveryPlan PlanRecovery(const PackImage& image, const std::vector<UserVoteRecord>& users_now,
                          const std::vector<QuestionRecord>& questions_now);

// Whether each 512-byte sector of the file that the record `now`, starting at `offset` of its
// file, lies in holds `a`'s bytes or `b`'s there.
bool SectorsOfEither(std::span<const std::uint8_t> now, std::span<const std::uint8_t> a,
                     std::span<const std::uint8_t> b, std::uint64_t offset);
// Whether `now` is `first` up to some point and `second` from there on.
bool CutBetween(std::span<const std::uint8_t> now, std::span<const std::uint8_t> first,
                std::span<const std::uint8_t> second);

}  // namespace kvot
