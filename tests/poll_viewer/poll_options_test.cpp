/*
 * Gives lists of words to ParsePollCommandLine and compares the request it returns, or the fact
 * that it refuses. The first test runs a table of accepted and refused lines; the second covers
 * the options that end parsing with an action of their own, whatever else the line asks for.
 */
#include "poll_viewer/poll_options.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

TEST(PollOptionsTest, CommandLines) {
  // After an optional "show" and its number, the first plain word is the configuration and later
  // ones are ignored: "show 12 other.cfg ignored" gives 12 and other.cfg. An option may be
  // shortened while one name fits, so --js means --json, but --h fits two. An empty page path
  // differs from none.
  const struct {
    std::vector<std::string> arguments;
    bool json;
    std::optional<std::string> page;
    std::optional<long> show;
    std::string config;
    bool refused;
  } cases[] = {
      {{}, false, {}, {}, "KVOT.CFG", false},
      {{"/srv/bbs/KVOT.CFG"}, false, {}, {}, "/srv/bbs/KVOT.CFG", false},
      {{"--json"}, true, {}, {}, "KVOT.CFG", false},
      {{"show", "3"}, false, {}, 3, "KVOT.CFG", false},
      {{"--json", "show", "12", "other.cfg", "ignored"}, true, {}, 12, "other.cfg", false},
      {{"--html", "/var/www/polls.html"}, false, "/var/www/polls.html", {}, "KVOT.CFG", false},
      {{"--html=polls.html", "cfg"}, false, "polls.html", {}, "cfg", false},
      // The options may come anywhere before "--".
      {{"cfg", "--html", "p.html"}, false, "p.html", {}, "cfg", false},
      {{"show", "2", "--json"}, true, {}, 2, "KVOT.CFG", false},
      {{"show", "--json", "2", "cfg", "ignored"}, true, {}, 2, "cfg", false},
      {{"cfg", "--js"}, true, {}, {}, "cfg", false},
      {{"cfg", "-x"}, false, {}, {}, "cfg", true},
      {{"cfg", "--json=yes"}, false, {}, {}, "cfg", true},
      {{"--h"}, false, {}, {}, "KVOT.CFG", true},          // --help or --html
      {{"--", "--html"}, false, {}, {}, "--html", false},  // a configuration named --html
      {{"--", "show", "1", "-x"}, false, {}, 1, "-x", false},
      {{"show"}, false, {}, {}, "KVOT.CFG", true},
      {{"show", "three"}, false, {}, {}, "KVOT.CFG", true},
      {{"show", "-1"}, false, {}, {}, "KVOT.CFG", true},  // a position is a number
      {{"--html"}, false, "", {}, "KVOT.CFG", true},
      {{"--html="}, false, "", {}, "KVOT.CFG", true},
      {{"--html", "p.html", "show", "1"}, false, "p.html", 1, "KVOT.CFG", true},
      {{"--html", "p.html", "--json"}, true, "p.html", {}, "KVOT.CFG", true},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& word : c.arguments) joined += word + " ";
    const PollCommandLine parsed = ParsePollCommandLine(c.arguments);
    // A refusal can show in two places, an error text or an action other than kRun, so both are
    // looked at.
    const bool refused =
        !parsed.error.empty() || parsed.options.action != CommandLine::Action::kRun;
    EXPECT_EQ(refused, c.refused) << joined << parsed.error;
    // The request of a refused line is not compared, so the other columns of such a row have no
    // effect.
    if (refused) continue;
    EXPECT_EQ(parsed.request.json, c.json) << joined;
    EXPECT_EQ(parsed.request.page_path, c.page) << joined;
    EXPECT_EQ(parsed.request.show, c.show) << joined;
    EXPECT_EQ(parsed.request.config_path, c.config) << joined;
  }
}

TEST(PollOptionsTest, HelpAndVersionWin) {
  EXPECT_EQ(ParsePollCommandLine({"-h", "show", "1"}).options.action, CommandLine::Action::kHelp);
  EXPECT_EQ(ParsePollCommandLine({"show", "1", "-h"}).options.action, CommandLine::Action::kHelp);
  EXPECT_EQ(ParsePollCommandLine({"--json", "-V"}).options.action, CommandLine::Action::kVersion);
  // A shortened name may leave letters off but not add them: --htmlx is unknown and not taken for
  // --html.
  EXPECT_EQ(ParsePollCommandLine({"--htmlx"}).options.action, CommandLine::Action::kUnknownOption);
}

}  // namespace
}  // namespace kvot
