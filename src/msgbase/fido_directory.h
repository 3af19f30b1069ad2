// The files of a Fido *.MSG directory: which names are messages, which numbers are present, and
// under which name a message's file is found.
//
// A message file is named by its number in decimal followed by ".msg" in any case ("5.msg",
// "5.MSG", "0005.Msg"); DOS programs write upper-case names, Linux mail programs lower case.
// Only ordinary files count.  New files are named "N.msg".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kvot::msg {

// Highest number a message file can have.
inline constexpr std::int32_t kMaxFidoMessageNumber = 65535;

// The message number that `name` stands for: decimal digits (leading zeros allowed) with a value
// from 1 to kMaxFidoMessageNumber, then ".msg" in any case.  False for every other name
// ("README.MSG", "0.msg", "7.msg.bak", "70000.msg").
bool FidoMessageNumber(std::string_view name, std::uint16_t* number);

// "N.msg", the name a new message file gets.
std::string FidoMessageFileName(std::uint16_t number);

// The name a save gives the temporary file it writes a new message into before the message gets
// its number: "kvot", four hexadecimal digits, ".tmp".  IsFidoSaveTemporary tells such a name in
// any case; no listing of messages takes it for one.
inline constexpr std::string_view kFidoTemporaryPrefix = "kvot";
inline constexpr std::string_view kFidoTemporaryExtension = ".tmp";
bool IsFidoSaveTemporary(std::string_view name);

// One listing of a directory: the numbers of its messages, ascending, each once, with the name
// of each message's file (names[i] is that of numbers[i]), and the names of the temporary files
// that saves left there.  Where two names stand for one number, the one FindFidoMessageFile
// prefers is given: "N.msg" as written, then "N.msg" in another case, then the first name with
// leading zeros.
struct FidoListing {
  std::vector<std::uint16_t> numbers;
  std::vector<std::string> names;
  std::vector<std::string> temporaries;

  // The name of message `number`'s file in this listing, or nullptr.
  const std::string* NameOf(std::int32_t number) const;
};
// Empty when the directory cannot be listed.
FidoListing ListFidoDirectory(FileSystem& files, std::string_view directory);

// The numbers of the messages in `directory` ("" is the current directory), ascending, each
// once; empty when the directory cannot be listed.
std::vector<std::uint16_t> ListFidoMessages(FileSystem& files, std::string_view directory);

// Finds the file of message `number` in `directory`: "N.msg" in any case first, then a name with
// leading zeros.  `*path` is `directory` followed by the name the file has.
bool FindFidoMessageFile(FileSystem& files, std::string_view directory, std::int32_t number,
                         std::string* path);

}  // namespace kvot::msg
