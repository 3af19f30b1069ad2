// kvotcfg --print: the whole configuration as text, for scripts and for a look without the
// editor's screens.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "shared/config_record.h"

namespace kvot {

// One line per field, "Label: value" (just "Label:" for an empty value), in the order of the
// editor's screens: the BBS software, the seven paths, then the defaults with the four flag sets
// and the old-question settings in place of their sub-screens.  Labels are the editor's (without
// the blanks some of them end with); flags show as the editor shows them ("X-------"), the
// software and the Old Question format by name, every text in UTF-8.  CoSysopEnabled, which no
// screen shows, follows the co-sysop's name as "Co-Sysop Enabled".
std::vector<std::string> ConfigurationLines(const ConfigRecord& config);

// Reads `path` under the editor's lock and prints ConfigurationLines to `out`; no terminal is
// needed and nothing is written.  A file shorter than a record is a new configuration to the
// editor: its values are printed, with a note on `err`.  Returns the exit code: 0; 3 when the
// file stayed locked; the DOS error when it cannot be opened or read, or `out` cannot be
// written (with a line on `err`).
int PrintConfiguration(Env& env, const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace kvot
