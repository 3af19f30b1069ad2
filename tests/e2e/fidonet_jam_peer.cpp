/*
 * Lets an independent JAM reader, run under Node.js, report the contents of an area as lines of
 * JSON. FindFidonetJam first settles which Node.js and which package directory to use, and the
 * resulting peer is then passed to the reading function, which writes a script and runs it.
 * JsonString builds expected values for comparison with the script's lines.
 */
#include "fidonet_jam_peer.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kvot::testing {
namespace {

constexpr const char* kFidonetJam = "fidonet-jam@4.0.6";

// The arguments after the script's own path are the package directory, the area and the message
// count. Each message is requested from the callback of the one before it, so the lines come out
// in message order. Exit codes 2, 3 and 4 tell a failure in the area header, a message header and
// a text apart.
constexpr const char* kReadAreaScript = R"(
const JAM = require(process.argv[2]);
const area = JAM(process.argv[3]);
const count = Number(process.argv[4]);
const options = {defaultEncoding: 'cp437'};
area.readFixedHeaderInfoStruct(function (err) {
  if (err) { console.error(String(err)); process.exit(2); }
  console.log(JSON.stringify({active: area.fixedHeader.activemsgs,
                              base: area.fixedHeader.basemsgnum}));
  let n = 1;
  const next = function () {
    if (n > count) return;
    area.readHeader(n, function (err, header) {
      if (err) { console.error(String(err)); process.exit(3); }
      const decoded = area.decodeHeader(header, options);
      area.decodeMessage(header, options, function (err, text) {
        if (err) { console.error(String(err)); process.exit(4); }
        console.log(JSON.stringify({number: header.MessageNumber, from: decoded.from,
                                    to: decoded.to, subj: decoded.subj,
                                    time: decoded.origTime, text: text}));
        n += 1;
        next();
      });
    });
  };
  next();
});
)";

// Node can load fidonet-jam 4.0.6 from the npm prefix.
bool LoadableFidonetJam(const std::string& node, const std::string& prefix) {
  const std::string module = prefix + "/node_modules/fidonet-jam";
  const std::string package = module + "/package.json";
  // The version is checked in the package file first, then Node must really load the module, so a
  // half-finished installation is not accepted.
  if (!kvot::testing::PathExists(package) ||
      ReadText(package).find("\"version\": \"4.0.6\"") == std::string::npos) {
    return false;
  }
  return RunProcess({node, "-e", "require(process.argv[1])", module}).exit_code == 0;
}

// The npm prefix that holds a loadable fidonet-jam 4.0.6, "" (with `*why`) when there is none.
// The tests never install it themselves: the CTest fixture does, once, before any of them runs.
std::string FidonetJamPrefix(const std::string& node, std::string* why) {
  // An unset or empty variable, or a cache without a loadable copy, falls through to the build
  // tree.
  if (const char* cache = std::getenv("KVOT_PEER_CACHE"); cache != nullptr && *cache != '\0') {
    const std::string prefix = std::string(cache) + "/npm";
    if (LoadableFidonetJam(node, prefix)) return prefix;
  }
  const std::string prefix = std::string(KVOT_PEER_BUILD_DIR) + "/npm";
  if (LoadableFidonetJam(node, prefix)) return prefix;
  // The reason file lies beside the prefix directory, not in it. Its trailing newlines are removed
  // so that the text fits into a one-line skip message.
  const std::string reason_file = prefix + ".why";
  if (kvot::testing::PathExists(reason_file)) {
    *why = ReadText(reason_file);
    while (!why->empty() && why->back() == '\n') why->pop_back();
  } else {
    *why = std::string(kFidonetJam) + " is not installed in " + prefix +
           " (the CTest fixture fidonet_jam_install puts it there: run the test through ctest)";
  }
  return "";
}

}  // namespace

bool FindFidonetJam(FidonetJam* peer, std::string* why) {
  peer->node = FindProgram("node");
  if (peer->node.empty()) {
    *why = "Node.js is not installed";
    return false;
  }
  // `*why` is filled by FidonetJamPrefix when it finds nothing. `peer->node` is already set by
  // then, so the peer is complete only after a true result.
  const std::string prefix = FidonetJamPrefix(peer->node, why);
  if (prefix.empty()) return false;
  peer->module = prefix + "/node_modules/fidonet-jam";
  return true;
}

ProcessResult ReadJamAreaWithFidonetJam(const FidonetJam& peer, const std::string& area, int count,
                                        const std::string& scratch_directory) {
  const std::string script = scratch_directory + "/read_area.js";
  const std::string js = kReadAreaScript;
  WriteBytes(script, std::vector<std::uint8_t>(js.begin(), js.end()));
  return RunProcess({peer.node, script, peer.module, area, std::to_string(count)});
}

// A UTF-8 text as JSON.stringify writes it.
std::string JsonString(const std::string& utf8) {
  std::string json = "\"";
  for (char c : utf8) {
    // Without the unsigned cast, UTF-8 bytes from 80h up could be negative, pass the test for
    // control characters and be escaped instead of copied.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

}  // namespace kvot::testing
