/*
 * Searches the finished page for texts that must or must not be in it. Each page test reads the
 * fixture's tree with Read and hands the board to PollPage, so a subject, question or answer
 * passes through the record files before it is escaped. EscapeHtml is also tested by itself with a
 * table.
 */
#include "poll_viewer/poll_page.h"

#include <gtest/gtest.h>

#include "poll_fixture.h"

namespace kvot {
namespace {

// An ampersand that an escape brings in must not be escaped again, or a less-than sign would show
// on the page as the letters of its entity.
TEST(EscapeHtmlTest, EveryCharacterThatMarkupGivesMeaning) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"&amp;", "&amp;amp;"},  // an entity typed by a caller stays text
      {"Caf\u00e9 \u2588", "Caf\u00e9 \u2588"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.text;
}

class PollPageTest : public testing::PollFixture {};

TEST_F(PollPageTest, TextsFromTheFilesAreNeverMarkup) {
  // The tree has a subject with a script element, an answer in italics and a question with a bold
  // word, so these marks would turn up below if one text went out unescaped.
  const std::string page = PollPage(Read());
  // The only elements are the page's own: no script, nothing that fetches.
  for (const char* markup : {"<script", "<i>", "<b>", " src=", " href=", "url("}) {
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
  }
  EXPECT_NE(page.find("<span class=\"subject\">&lt;script&gt;x&lt;/script&gt;</span>"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;i&gt;Yes&lt;/i&gt; &amp; &quot;no&quot;"), std::string::npos);
  EXPECT_NE(page.find("Is &lt;b&gt;this&lt;/b&gt; bold?"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("Caf\u00e9 M\u00fcsli"), std::string::npos);
}

TEST_F(PollPageTest, OneSectionPerLivePoll) {
  const std::string page = PollPage(Read());
  // The number in the id is the question's place in the file, counted from 1 with the deleted
  // ones, so it does not close up over 2 and 6.
  for (int position : {1, 3, 4, 5}) {
    EXPECT_NE(page.find("id=\"poll-" + std::to_string(position) + "\""), std::string::npos)
        << position;
  }
  for (int position : {2, 6}) {  // deleted
    EXPECT_EQ(page.find("id=\"poll-" + std::to_string(position) + "\""), std::string::npos)
        << position;
  }
  EXPECT_NE(page.find("<title>THE VOTARIS BBS: polls</title>"), std::string::npos);
}

TEST_F(PollPageTest, ThePageSaysWhenItWasMade) {
  // The day stays the one the tree was written for, so the polls do not change. One-digit values
  // show the padding with zeros, and the seconds appear in the datetime attribute alone.
  clock_.Set({.year = 2026, .month = 5, .day = 1, .hour = 4, .minute = 7, .second = 9});
  const std::string page = PollPage(Read());
  const std::string made =
      "<p class=\"made\">This page was made on <time datetime=\"2026-05-01T04:07:09\">"
      "2026-05-01 at 04:07</time>.</p>\n";
  const std::size_t at = page.find(made);
  ASSERT_NE(at, std::string::npos) << page;
  // Under the heading, before the first poll.
  EXPECT_EQ(page.rfind("</h1>\n", at), at - 6);
  EXPECT_LT(at, page.find("<section"));
}

}  // namespace
}  // namespace kvot
