// The npm package fidonet-jam, an independent JAM reader run as a black box: found in
// $KVOT_PEER_CACHE/npm, else in <build>/peers/npm, where the CTest fixture fidonet_jam_install
// (install_fidonet_jam.sh) installs it before any peer test runs (into the cache when
// KVOT_PEER_CACHE is set, as make test and .ci/run set it).
#pragma once

#include <string>

#include "test_support.h"

namespace kvot::testing {

struct FidonetJam {
  std::string node;    // the Node.js program
  std::string module;  // the package's directory, for require()
};

// Finds Node.js and a fidonet-jam 4.0.6 that Node can load; false with `*why` (the fixture's
// reason, when it could not install the package) when the peer cannot be had.
bool FindFidonetJam(FidonetJam* peer, std::string* why);

// Reads messages 1 .. count of the JAM area at `area` (path and base name) with fidonet-jam.
// Its first output line is {"active":N,"base":N} from the area's header, then one line per
// message: {"number","from","to","subj","time","text"}, texts decoded as CP437.  The script is
// written into `scratch_directory`.
ProcessResult ReadJamAreaWithFidonetJam(const FidonetJam& peer, const std::string& area, int count,
                                        const std::string& scratch_directory);

// A UTF-8 text as JSON.stringify writes it.
std::string JsonString(const std::string& utf8);

}  // namespace kvot::testing
