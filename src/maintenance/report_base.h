// The message base that the reports of expired questions go to, as the configuration names it:
// the base itself, its description, what refuses a posting whatever the base holds, what a dry
// run can foresee of one, and the line that says why a posting failed.  What each type of base
// is and which files it writes, the base answers for itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "msgbase/message_base.h"
#include "platform/env.h"
#include "platform/status.h"
#include "shared/config_record.h"

namespace kvot {

// 0, or the error that refuses a posting whatever the base holds: 10 for an OldQuestionFormat
// that names no base, 3 for an empty path (it would put the base's files into whatever
// directory ztk was started in).
std::uint16_t PostingRefused(const ConfigRecord& config);

// The base that OldQuestionFormat selects, at the path the configuration gives it, working in
// `env`, not yet opened; nullptr (with `*error` set) when PostingRefused refuses, and 203 when its
// working storage cannot be had.
std::unique_ptr<msg::MessageBase> ConfiguredBase(Env& env, const ConfigRecord& config,
                                                 std::uint16_t* error);

// Where the report goes, in words: "JAM area C:\MSG\SYSOP", "Hudson Message Base C:\RA\MSG\,
// board 7", "Fido *.MSG directory C:\FIDO\NETMAIL\".
std::string BaseDescription(Env& env, const ConfigRecord& config);

// What a dry run can tell of a posting without making it: PostingRefused, then what the base
// refuses as its files stand (MessageBase::RefusedBase: a symbolic link at a file's name, a JAM
// path that names a directory, a damaged JAM area), then whether the base's files may be
// written or, where they are missing, created in a directory that exists (for Fido, the
// directory must exist and take new files).  Ok, or the failure a posting would meet: the
// Status of the file that may not be written, or the error alone.
Status ForeseePostingFailure(Env& env, const ConfigRecord& config);

// The line that follows "Error writing to message base ": the base, as configured and as
// mapped, and why the posting failed with `failure` (the operating system's reason where the
// failure names a file, else what the base's error means).  "cannot post to the JAM area
// C:\MSG\SYSOP (mapped to /srv/bbs/c/MSG/SYSOP): No such file or directory".
std::string PostingFailureLine(Env& env, const ConfigRecord& config, const Status& failure);

}  // namespace kvot
