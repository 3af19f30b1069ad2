// The message that the base fuzz targets save after the fuzzed bytes, as their walk of the
// messages that read whole gives each: "NUMBER SUBJECT FIRST-LINE".
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

inline const std::string kSavedMessageTail = " Fuzzed Saved after the fuzzed bytes";

// The messages, numbered anything, with the saved message's subject and first line.
inline std::ptrdiff_t CountLikeSaved(const std::vector<std::string>& messages) {
  return std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
    const std::size_t digits = message.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos &&
           message.substr(digits) == kSavedMessageTail;
  });
}
