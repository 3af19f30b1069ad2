/*
 * Turns the configured old-question format and paths into a message base object, and puts its
 * place and its failures into words. ConfiguredBase is the gate: PostingRefused runs first and a
 * base is built only when it passes, so BaseDescription and ForeseePostingFailure judge a
 * configuration alike. PostingFailureLine goes round that gate and calls BaseOf itself, because it
 * must also describe the configurations the gate refuses. No state is kept between calls.
 */
#include "maintenance/report_base.h"

#include <string_view>

#include "msgbase/msg_support.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/status.h"
#include "platform/text_format.h"

namespace kvot {
namespace {

constexpr std::uint16_t kNoMemoryError = 203;

// The base that OldQuestionFormat selects, at the path the configuration gives it; nullptr for a
// format that names none, and when its working storage cannot be had.
std::unique_ptr<msg::MessageBase> BaseOf(Env& env, const ConfigRecord& config) {
  const std::uint8_t format = config.OldQuestionFormat();
  std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(env, format);
  if (base) {
    base->SetBasePath(msg::MessageBasePath(format, config.HudsonBoard(), config.HudsonPath(),
                                           config.JamPath(), config.FidoPath()));
  }
  return base;
}

// The base in words, with the host path its path maps to (when that is another text).
std::string Described(const ConfigRecord& config, const msg::MessageBase& base,
                      std::string_view host) {
  return std::string(base.KindName()) + " " + DescribeNamedFile(config.OldQuestionPath(), host) +
         base.PlaceNote();
}

// What a message base's error means, where the failure names no file.
std::string BaseErrorText(std::uint16_t error, const msg::MessageBase& base) {
  // The base's own wording comes first; the cases below serve only the codes it returns an empty
  // text for.
  if (std::string text = base.ErrorText(error); !text.empty()) return text;
  switch (error) {
    case dos::kAccessDenied:
      return "another program kept the base locked";
    case msg::kNoMessageNumberLeft:
      return "the base has no message number left";
    default:
      // Codes under 256 are looked up as DOS errors. A larger one that nothing above claims is
      // shown as its number, so 300 reads "error 300".
      return error < 256 ? DosErrorDescription(error) : "error " + Decimal(error);
  }
}

}  // namespace

std::uint16_t PostingRefused(const ConfigRecord& config) {
  const msg::MessageBaseType type = msg::MessageBaseTypeOf(config.OldQuestionFormat());
  // The format is tested before the path, so a configuration with both wrong reports the format.
  if (type == msg::MessageBaseType::kUnknown) return msg::kUnknownFormatError;
  if (config.OldQuestionPath().empty()) return dos::kPathNotFound;
  return 0;
}

std::unique_ptr<msg::MessageBase> ConfiguredBase(Env& env, const ConfigRecord& config,
                                                 std::uint16_t* error) {
  *error = PostingRefused(config);
  if (*error != 0) return nullptr;
  std::unique_ptr<msg::MessageBase> base = BaseOf(env, config);
  // PostingRefused has already ruled out an unknown format, so a null base can only mean missing
  // storage here.
  if (!base) *error = kNoMemoryError;
  return base;
}

std::string BaseDescription(Env& env, const ConfigRecord& config) {
  std::uint16_t error = 0;
  const std::unique_ptr<msg::MessageBase> base = ConfiguredBase(env, config, &error);
  return base ? Described(config, *base, "") : std::string();
}

Status ForeseePostingFailure(Env& env, const ConfigRecord& config) {
  std::uint16_t error = 0;
  const std::unique_ptr<msg::MessageBase> base = ConfiguredBase(env, config, &error);
  if (!base) return Status::Error(error);
  if (const std::uint16_t refused = base->RefusedBase(); refused != 0) {
    return Status::Error(refused);
  }
  // The first file that may not be written ends the loop, and its Status is returned whole so that
  // PostingFailureLine can give that file's reason.
  for (const std::string& path : base->FilesASaveWrites()) {
    if (Status refused = MayWrite(env.files, path); !refused.ok()) return refused;
  }
  return Status::Ok();
}

std::string PostingFailureLine(Env& env, const ConfigRecord& config, const Status& failure) {
  const msg::MessageBaseType type = msg::MessageBaseTypeOf(config.OldQuestionFormat());
  // This must return before BaseOf is called: the null test below reads a null base as lack of
  // memory.
  if (type == msg::MessageBaseType::kUnknown) {
    return "Old Question Save Format " + Decimal(config.OldQuestionFormat()) +
           " names no message base (0 keeps no report, 1 Hudson, 2 JAM, 3 Fido *.MSG)";
  }
  const std::unique_ptr<msg::MessageBase> base = BaseOf(env, config);
  if (!base) return "cannot post to the message base: not enough memory";
  const std::string path = config.OldQuestionPath();
  if (path.empty()) {
    return "cannot post to the " + std::string(base->KindName()) +
           ": its path in the configuration is empty";
  }

  std::string host;
  const bool mapped = MapPath(env.files, path, &host) == dos::kOk;
  std::string line = "cannot post to the " + Described(config, *base, host);
  // A path that maps to no host path is itself the cause, so it is named ahead of whatever
  // `failure` holds.
  if (!mapped) return line + ": " + UnmappedDriveReason(path);
  if (failure.names_file()) return line + ": " + failure.Reason();
  return line + ": " + BaseErrorText(msg::ErrorWord(failure), *base);
}

}  // namespace kvot
