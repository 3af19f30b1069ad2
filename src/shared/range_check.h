// A position outside a fixed table of the door's data (1000 users, 30 questions, 30 answers).
//
// The maintenance run ends with run-time error 201, "Range check", when this is thrown; the
// location of the failing access is kept for the error line.
#pragma once

#include <stdexcept>

#include "platform/code_location.h"

namespace kvot {

class RangeCheckError : public std::out_of_range {
 public:
  explicit RangeCheckError(CodeLocation where)
      : std::out_of_range("position outside the table"), where_(where) {}
  const CodeLocation& where() const { return where_; }

 private:
  CodeLocation where_;
};

// Throws RangeCheckError, naming `where`, unless low <= value <= high.
inline void CheckRange(long long value, long long low, long long high,
                       CodeLocation where = CodeLocation::Current()) {
  if (value < low || value > high) throw RangeCheckError(where);
}

}  // namespace kvot
