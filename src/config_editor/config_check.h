// kvotcfg --check: the editor's checks of a configuration, made without a terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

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
// Empty when there is none.  Nothing is created or written.
std::vector<std::string> ConfigurationProblems(const std::string& path,
                                               const ConfigReading& reading);

// Reads `path` under the editor's lock, prints ConfigurationProblems to `out` and returns 0
// when there is none, 1 otherwise (also when they cannot be written to `out`).  No terminal is
// needed.
int CheckConfiguration(const std::string& path, std::ostream& out);

}  // namespace kvot
