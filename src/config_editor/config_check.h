// kvotcfg --check: the editor's checks of a configuration, made without a terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "shared/config_reading.h"

namespace kvot {

// The problems of the configuration `reading` read from `path`, one line each, naming the
// field's label (or the file) and the path concerned:
//   - the file: missing or unreadable, locked, or not exactly one 811-byte record;
//   - "BBS Software" other than 1 or 2;
//   - each of the six directory fields as the editor's directory check tests it, mapped
//     through KVOT_DRIVES: a path longer than three characters that lacks its final
//     separator, a directory that does not exist;
//   - the number fields outside the ranges their editors accept ("Hudson Area #" only when the
//     Hudson Message Base is the chosen format);
//   - the place of the chosen Old Question format: the Hudson directory, the JAM area's
//     directory or the Fido directory, which must be named, exist and be writable; a JAM
//     path that names a directory rather than an area (msgbase/jam_area_path.h); and a
//     format other than 0 to 3.
//   - what the night needs, checked as ztk checks it (shared/night_files.h): USERSIDX.BBS and
//     USERS.BBS that open, and that fit "BBS Software" (for 1 and 2 only); KVOT1.DAT and
//     KVOT2.DAT that open, KVOT1.DAT with a record; a ZTK Log Path whose log can be appended
//     to, or created in a directory that exists and takes it.  The files of a directory field
//     that has a line of its own are not looked at.  Each line ends with what ztk ends with.
// Nothing is created or written.
struct ConfigurationFindings {
  std::vector<std::string> problems;  // one line each, as above; empty when there is none
  // What fails the night only until the door's first call: a KVOT1.DAT or KVOT2.DAT that is not
  // there yet, a KVOT1.DAT without a user yet.
  std::vector<std::string> warnings;
};
ConfigurationFindings CheckConfigurationFindings(FileSystem& files, const std::string& path,
                                                 const ConfigReading& reading);

// The exit codes of --check besides 0 (nothing found).
inline constexpr int kCheckFoundProblems = 1;
inline constexpr int kCheckFoundWarningsOnly = 2;

// Reads `path` under the editor's lock, prints the problems and then the warnings (each
// "warning: " and the line) to `out`, and returns 0 when there is neither,
// kCheckFoundProblems when there is a problem (also when the lines cannot be written to `out`),
// kCheckFoundWarningsOnly otherwise.  No terminal is needed.
int CheckConfiguration(Env& env, const std::string& path, std::ostream& out);

}  // namespace kvot
