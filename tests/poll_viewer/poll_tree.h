// The small BBS tree of the poll viewer's tests: KVOT.CFG with "Days to Run" 30 and a KVOT2.DAT
// of six questions, dated from the day it is given (today by the host's clock by default):
//   1  "Modems", mandatory, 12 / 10 / 8 votes, started 10 days ago (ends in 20 days);
//   2  "Old news", deleted;
//   3  a CP437 subject and creator, 1 / 1 / 1 votes, ending tomorrow;
//   4  "Coffee or tea", no votes at all;
//   5  a subject and an answer holding markup;
//   6  "Weather", deleted.
#pragma once

#include <cstdint>
#include <string>

#include "bbs_tree.h"
#include "platform/clock.h"

namespace kvot::testing {

inline constexpr std::int16_t kPollDaysToRun = 30;
inline constexpr const char* kCp437Subject = "Caf\x82 M\x81sli";  // Café Müsli
inline constexpr const char* kCp437Creator =
    "J\x94rg \x8E"
    "den";  // Jörg Äden
inline constexpr const char* kMarkupSubject = "<script>x</script>";

// Today's day number by `clock`, or by the host's clock.
std::int32_t Today(Clock& clock);
std::int32_t Today();

class PollTree : public BbsTree {
 public:
  // Fills the configuration and the questions, started on days counted from `today`; Write()
  // puts them in a fresh directory on disk, or in the directory `root` of `files`.
  explicit PollTree(std::int32_t today);
  PollTree(FileSystem& files, std::string root, std::int32_t today);
  PollTree() : PollTree(Today()) {}  // today by the host's clock, as the programs run on it

 private:
  void Fill(std::int32_t today);
};

}  // namespace kvot::testing
