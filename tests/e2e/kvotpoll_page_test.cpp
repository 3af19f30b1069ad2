// kvotpoll's web page opened in a real browser: Debian's Chromium, headless, reads the page from
// the file and gives back its DOM.  Skipped, saying so, where Chromium is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "e2e_support.h"
#include "poll_tree.h"

namespace kvot {
namespace {

using testing::ProcessResult;

// The DOM Chromium builds from the page at `page`.
ProcessResult DumpDom(const std::string& chromium, const std::string& page) {
  testing::TempDir profile;
  std::vector<std::string> argv = {testing::FindProgram("timeout"),
                                   "120",
                                   chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.path()};
  // Chromium refuses to run as root inside its sandbox.
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back("--dump-dom");
  argv.push_back("file://" + page);
  return testing::RunProcess(argv, {"HOME=" + profile.path()});
}

// The text of the section of poll `position` in a DOM.
std::string Section(const std::string& dom, int position) {
  const std::string start = "<section class=\"poll\" id=\"poll-" + std::to_string(position) + "\">";
  const std::size_t begin = dom.find(start);
  if (begin == std::string::npos) return "";
  return dom.substr(begin, dom.find("</section>", begin) - begin);
}

TEST(KvotpollPageTest, ThePageInABrowser) {
  std::string chromium = testing::FindProgram("chromium");
  if (chromium.empty()) chromium = testing::FindProgram("chromium-browser");
  if (chromium.empty()) {
    GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the page is not "
                    "opened in a browser";
  }
  testing::PollTree tree;
  tree.Write();
  const std::string page = tree.root() + "/polls.html";
  const ProcessResult written =
      testing::RunProcess({KVOT_KVOTPOLL_PATH, "--html", page, tree.ConfigPath()});
  ASSERT_EQ(written.exit_code, 0) << written.standard_error;

  const ProcessResult browser = DumpDom(chromium, page);
  ASSERT_EQ(browser.exit_code, 0) << browser.standard_error;
  const std::string& dom = browser.standard_output;
  ASSERT_NE(dom.find("<h1>THE VOTARIS BBS: polls</h1>"), std::string::npos) << dom;

  const struct {
    int position;
    std::string subject;  // as the DOM gives the text back
    std::vector<std::string> counts;
    std::vector<std::string> percents;
    std::string total;
  } polls[] = {
      {1, "Modems", {"12", "10", "8"}, {"40%", "33%", "27%"}, "30"},
      {3, "Caf\u00e9 M\u00fcsli", {"1", "1", "1"}, {"33%", "33%", "33%"}, "3"},
      {4, "Coffee or tea", {"0", "0"}, {"0%", "0%"}, "0"},
      {5, "&lt;script&gt;x&lt;/script&gt;", {"2", "0"}, {"100%", "0%"}, "2"},
  };
  for (const auto& poll : polls) {
    SCOPED_TRACE(poll.position);
    const std::string section = Section(dom, poll.position);
    ASSERT_NE(section, "");
    EXPECT_NE(section.find("<span class=\"subject\">" + poll.subject + "</span>"),
              std::string::npos)
        << section;
    std::vector<std::string> counts;
    std::vector<std::string> percents;
    const std::regex cell("<td class=\"(votes|percent)\">([^<]*)</td>");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), cell);
         it != std::sregex_iterator(); ++it) {
      ((*it)[1] == "votes" ? counts : percents).push_back((*it)[2]);
    }
    EXPECT_EQ(counts, poll.counts);
    EXPECT_EQ(percents, poll.percents);
    EXPECT_NE(section.find("<span class=\"votes\">" + poll.total + "</span>"), std::string::npos);
  }
  EXPECT_EQ(Section(dom, 2), "");  // deleted
  // The subject and the answer that hold markup are text: the page has no element of theirs.
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_EQ(dom.find("<i>"), std::string::npos);
  EXPECT_NE(dom.find("&lt;i&gt;Yes&lt;/i&gt; &amp; \"no\""), std::string::npos);
}

}  // namespace
}  // namespace kvot
