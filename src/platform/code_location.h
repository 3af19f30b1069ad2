// Where in the source a run-time error arose: the file and line of the caller, taken as a
// default argument.  (std::source_location is not in every standard library this builds
// with; the compilers' __builtin_FILE and __builtin_LINE are, in g++ and clang++ alike.)
#pragma once

namespace kvot {

class CodeLocation {
 public:
  static constexpr CodeLocation Current(const char* file = __builtin_FILE(),
                                        unsigned line = __builtin_LINE()) {
    return CodeLocation(file, line);
  }

  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr CodeLocation(const char* file, unsigned line) : file_(file), line_(line) {}

  const char* file_;
  unsigned line_;
};

}  // namespace kvot
