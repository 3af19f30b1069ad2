// A position outside a fixed table of the door's data (1000 users, 30 questions, 30 answers).
//
// The maintenance run ends with run-time error 201, "Range check", when this is thrown; the
// location of the failing access is kept for the error line.
#pragma once

#include <source_location>
#include <stdexcept>

namespace kvot {

class RangeCheckError : public std::out_of_range {
 public:
  explicit RangeCheckError(std::source_location where)
      : std::out_of_range("position outside the table"), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

// Throws RangeCheckError, naming `where`, unless low <= value <= high.
inline void CheckRange(long long value, long long low, long long high,
                       std::source_location where = std::source_location::current()) {
  if (value < low || value > high) throw RangeCheckError(where);
}

}  // namespace kvot
