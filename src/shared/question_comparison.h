// Whether two records of KVOT2.DAT are the same question, and whether they show the same votes.
// The maintenance run matches a question it reported with the record now at its position by
// these, so that whatever the door changed since is kept.
#pragma once

#include "shared/door_files.h"

namespace kvot {

// The same question: the same start day and creator (the parts that neither a vote nor its
// creator's edit of the subject or the text change).
bool SameQuestion(const QuestionRecord& a, const QuestionRecord& b);
// The same answers and vote counts: what a report of the question shows of its votes.
bool SameAnswersAndCounts(const QuestionRecord& a, const QuestionRecord& b);

}  // namespace kvot
