#include "maintenance/report_base.h"

#include <string_view>

#include "msgbase/hudson_base.h"
#include "msgbase/hudson_records.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_failure.h"

namespace kvot {
namespace {

// The files of a JAM area that a posting writes, after the area's path and base name.
constexpr std::string_view kJamExtensions[] = {".jhr", ".jdt", ".jdx"};
// The files of a Hudson base that a posting writes (a missing one is created).
constexpr std::string_view kHudsonFiles[] = {msg::kHudsonInfoFile, msg::kHudsonIndexFile,
                                             msg::kHudsonToIndexFile, msg::kHudsonHeaderFile,
                                             msg::kHudsonTextFile};

std::string BaseKind(msg::MessageBaseType type) {
  switch (type) {
    case msg::MessageBaseType::kHudson:
      return "Hudson Message Base";
    case msg::MessageBaseType::kJam:
      return "JAM area";
    case msg::MessageBaseType::kFido:
      return "Fido *.MSG directory";
    case msg::MessageBaseType::kNone:
    case msg::MessageBaseType::kUnknown:
      break;
  }
  return {};
}

// The base in words, with the host path its path maps to (when that is another text).
std::string Described(const ConfigRecord& config, std::string_view host) {
  const msg::MessageBaseType type = msg::MessageBaseTypeOf(config.OldQuestionFormat());
  if (type == msg::MessageBaseType::kNone || type == msg::MessageBaseType::kUnknown) return {};
  std::string text = BaseKind(type) + " " + DescribeNamedFile(BasePathSetting(config, type), host);
  if (type == msg::MessageBaseType::kHudson) text += ", board " + Decimal(config.HudsonBoard());
  return text;
}

// What a message base's own error means, where no file failure tells more.
std::string BaseErrorText(std::uint16_t error, const ConfigRecord& config) {
  switch (error) {
    case dos::kAccessDenied:
      return "another program kept the base locked";
    case msg::kNoMessageNumberLeft:
      return "the base has no message number left";
    case msg::HudsonMessageBase::kBaseDamaged:
      return "the base's files are incomplete or their sizes disagree";
    case msg::HudsonMessageBase::kTextFileFull:
      return "MSGTXT.BBS is full";
    case msg::HudsonMessageBase::kBoardOutOfRange:
      return "board " + Decimal(config.HudsonBoard()) + " is not one of 1 to 200";
    default:
      return error < 256 ? DosErrorDescription(error) : "error " + Decimal(error);
  }
}

std::string WithSeparator(std::string path) {
  if (!EndsWithSeparator(path)) path += PathSeparatorOf(path);
  return path;
}

}  // namespace

std::string BasePathSetting(const ConfigRecord& config, msg::MessageBaseType type) {
  switch (type) {
    case msg::MessageBaseType::kHudson:
      return config.HudsonPath();
    case msg::MessageBaseType::kJam:
      return config.JamPath();
    case msg::MessageBaseType::kFido:
      return config.FidoPath();
    case msg::MessageBaseType::kNone:
    case msg::MessageBaseType::kUnknown:
      break;
  }
  return {};
}

std::uint16_t PostingRefused(const ConfigRecord& config) {
  const msg::MessageBaseType type = msg::MessageBaseTypeOf(config.OldQuestionFormat());
  if (type == msg::MessageBaseType::kUnknown) return msg::kUnknownFormatError;
  if (BasePathSetting(config, type).empty()) return dos::kPathNotFound;
  return 0;
}

std::string BaseDescription(const ConfigRecord& config) { return Described(config, ""); }

std::uint16_t ForeseePostingFailure(const ConfigRecord& config) {
  if (const std::uint16_t refused = PostingRefused(config); refused != 0) return refused;
  const msg::MessageBaseType type = msg::MessageBaseTypeOf(config.OldQuestionFormat());
  auto may_write = [](const std::string& path) {
    return static_cast<std::uint16_t>(MayWrite(path));
  };
  switch (type) {
    case msg::MessageBaseType::kHudson:
      for (std::string_view name : kHudsonFiles) {
        if (const std::uint16_t error = may_write(config.HudsonPath() + std::string(name))) {
          return error;
        }
      }
      return 0;
    case msg::MessageBaseType::kJam:
      for (std::string_view extension : kJamExtensions) {
        if (const std::uint16_t error = may_write(config.JamPath() + std::string(extension))) {
          return error;
        }
      }
      return 0;
    case msg::MessageBaseType::kFido:
      return may_write(WithSeparator(config.FidoPath()));
    case msg::MessageBaseType::kNone:
    case msg::MessageBaseType::kUnknown:
      break;
  }
  return 0;
}

std::string PostingFailureLine(const ConfigRecord& config, std::uint16_t error) {
  const msg::MessageBaseType type = msg::MessageBaseTypeOf(config.OldQuestionFormat());
  if (type == msg::MessageBaseType::kUnknown) {
    return "Old Question Save Format " + Decimal(config.OldQuestionFormat()) +
           " names no message base (0 keeps no report, 1 Hudson, 2 JAM, 3 Fido *.MSG)";
  }
  const std::string path = BasePathSetting(config, type);
  if (path.empty()) {
    return "cannot post to the " + BaseKind(type) + ": its path in the configuration is empty";
  }

  std::string host;
  const bool mapped = MapPath(path, &host) == dos::kOk;
  std::string line = "cannot post to the " + Described(config, host);
  if (!mapped) return line + ": " + UnmappedDriveReason(path);
  const FileFailure& failure = LastFileFailure();
  if (failure.dos_error != error) return line + ": " + BaseErrorText(error, config);
  return line + ": " + FailureReason(failure);
}

}  // namespace kvot
