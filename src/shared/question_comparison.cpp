/*
 * Compares two question records by parts, so that a change outside those parts does not make them
 * differ.
 */
#include "shared/question_comparison.h"

#include <algorithm>
#include <cstddef>

namespace kvot {
namespace {

// Bytes from .. to of both records are equal.
bool SameBytes(const QuestionRecord& a, const QuestionRecord& b, std::size_t from, std::size_t to) {
  return std::equal(a.bytes().begin() + static_cast<std::ptrdiff_t>(from),
                    a.bytes().begin() + static_cast<std::ptrdiff_t>(to),
                    b.bytes().begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

bool SameQuestion(const QuestionRecord& a, const QuestionRecord& b) {
  return a.StartDate() == b.StartDate() && a.CreatedBy() == b.CreatedBy();
}

bool SameAnswersAndCounts(const QuestionRecord& a, const QuestionRecord& b) {
  // The count is a two-byte field, hence the + 2. The second range runs from the first answer to
  // the end of the record, so it also compares answers past the count and bytes left behind a
  // shorter string.
  constexpr std::size_t kAnswerCountEnd = QuestionRecord::kAnswerCount.offset + 2;
  return SameBytes(a, b, QuestionRecord::kAnswerCount.offset, kAnswerCountEnd) &&
         SameBytes(a, b, QuestionRecord::kAnswers.offset, QuestionRecord::kSize);
}

}  // namespace kvot
