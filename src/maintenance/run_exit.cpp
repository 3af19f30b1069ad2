/*
 * Builds the exception that ends a run early, and throws it. Every run-time error factory ends in
 * the one taking number, detail and location, so the checksum and line are set in one place.
 * RunError and CheckIo hand on the location they were given; a default taken here would name this
 * file instead of the caller's.
 */
#include "maintenance/run_exit.h"

#include <string_view>
#include <utility>

namespace kvot {
namespace {

// A checksum of the file's own name (not its directory), so that the value does not depend on
// where the tree was built.
std::uint16_t FileChecksum(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : path) {
    // Where char is signed, a byte from 0x80 up would otherwise sign-extend and alter the upper
    // hash bits.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  // Folds both halves into 16 bits: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

RunExit RunExit::Code(int code, std::string detail) {
  RunExit exit;
  exit.code_ = code;
  exit.detail_ = std::move(detail);
  return exit;
}

RunExit RunExit::RuntimeError(int number, CodeLocation where) {
  return RuntimeError(number, std::string(), where);
}

RunExit RunExit::RuntimeError(int number, std::string detail, CodeLocation where) {
  RunExit exit;
  exit.code_ = number;
  exit.runtime_error_ = true;
  exit.segment_ = FileChecksum(where.file_name());
  exit.offset_ = static_cast<std::uint16_t>(where.line());
  exit.detail_ = std::move(detail);
  return exit;
}

RunExit RunExit::RuntimeError(const Status& failure, CodeLocation where) {
  return RuntimeError(failure.dos_error(), FailedFileLine(failure), where);
}

const char* RunExit::what() const noexcept {
  // Fixed literals need no allocation, which could throw; number and detail come from the
  // accessors.
  return runtime_error_ ? "maintenance run ended by a run-time error"
                        : "maintenance run ended with an exit code";
}

void Halt(int code, std::string detail) { throw RunExit::Code(code, std::move(detail)); }

void RunError(int number, CodeLocation where) { throw RunExit::RuntimeError(number, where); }

void RunError(int number, std::string detail, CodeLocation where) {
  throw RunExit::RuntimeError(number, std::move(detail), where);
}

void RunError(const Status& failure, CodeLocation where) {
  throw RunExit::RuntimeError(failure, where);
}

void CheckIo(const Status& result, CodeLocation where) {
  if (!result.ok()) throw RunExit::RuntimeError(result, where);
}

std::string FailedFileLine(const Status& failure) {
  return failure.names_file() ? failure.ToString() : std::string();
}

}  // namespace kvot
