/*
 * Checks the plain text of the poll viewer, from a single bar through one poll to the whole
 * listing. The fixture's tree is read into a PollBoard, and the expected texts rest on its clock
 * standing at 1 May 2026: dates, "tomorrow" and "in 20 days" all follow from that day and the vote
 * counts in the tree.
 */
#include "poll_viewer/poll_text.h"

#include <gtest/gtest.h>

#include "poll_fixture.h"

namespace kvot {
namespace {

using testing::PollFixture;

// A column stands for 5 percent, and one percent is 1.6 eighths of a column. Blocks round to the
// nearest eighth, so 33 percent gives 53 eighths, six columns and five eighths. Hashes round to
// whole columns: 6.6 becomes 7, 5.4 becomes 5, and 0.2 leaves none.
TEST(BarTest, TwentyColumnsForAHundredPercent) {
  const std::string full = "\u2588";
  const struct {
    std::int32_t percent;
    std::string blocks;
    std::size_t hashes;
  } cases[] = {
      {0, "", 0},
      {-7, "", 0},
      {40, full + full + full + full + full + full + full + full, 8},
      {33, full + full + full + full + full + full + "\u258B", 7},  // 52.8 eighths: 6 and 5/8
      {27, full + full + full + full + full + "\u258D", 5},         // 43.2 eighths: 5 and 3/8
      {1, "\u258E", 0},                                             // 1.6 eighths: 2/8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bar(c.percent, true), c.blocks) << c.percent;
    EXPECT_EQ(Bar(c.percent, false), std::string(c.hashes, '#')) << c.percent;
  }
  // The full bar is the limit: 100 and 250 percent must give the same text.
  std::string twenty;
  for (int i = 0; i < kBarWidth; ++i) twenty += full;
  EXPECT_EQ(Bar(100, true), twenty);
  EXPECT_EQ(Bar(250, true), twenty);  // damaged counts never draw past the column
  EXPECT_EQ(Bar(100, false), std::string(kBarWidth, '#'));
}

class PollTextTest : public PollFixture {};

TEST_F(PollTextTest, TheListingOfTheLivePollsInFileOrder) {
  // The default style draws no bars, and the listing leaves out the question text that PollText
  // prints. Each percentage is rounded by itself: 8 of 30 votes is 26.7 and shows as 27, while
  // three answers with one vote each show 33 and add up to 99. Labels are padded to the longest in
  // their poll and votes are set to the right.
  EXPECT_EQ(ListingText(Read(), TextStyle{}),
            " 1. Modems  [mandatory]\n"
            "   by Alice Walker, started 2026-04-21, expires 2026-05-21 (in 20 days)\n"
            "   30 votes\n"
            "     2400 bps   12   40%\n"
            "     14400 bps  10   33%\n"
            "     28800 bps   8   27%\n"
            "\n"
            " 3. Caf\u00e9 M\u00fcsli\n"
            "   by J\u00f6rg \u00c4den, started 2026-04-02, expires 2026-05-02 (tomorrow)\n"
            "   3 votes\n"
            "     Ja    1   33%\n"
            "     Nein  1   33%\n"
            "     Oui   1   33%\n"
            "\n"
            " 4. Coffee or tea\n"
            "   by Carol King, started 2026-05-01, expires 2026-05-31 (in 30 days)\n"
            "   0 votes\n"
            "     Coffee  0    0%\n"
            "     Tea     0    0%\n"
            "\n"
            " 5. <script>x</script>\n"
            "   by Carol King, started 2026-05-01, expires 2026-05-31 (in 30 days)\n"
            "   2 votes\n"
            "     <i>Yes</i> & \"no\"  2  100%\n"
            "     No                 0    0%\n");
}

TEST_F(PollTextTest, BarsOnATerminal) {
  // The board holds live polls alone, so an index is not a question number: polls[2] is the
  // question numbered 4, as number 2 is deleted.
  const PollBoard board = Read();
  const std::string full = "\u2588";
  // A block takes several bytes in UTF-8, so the cuts below count in full.size(): six times that
  // keeps six whole blocks, where a plain 6 would split a character.
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += full;
  EXPECT_EQ(PollText(board.polls[0], board.today, TextStyle{.bars = true}),
            " 1. Modems  [mandatory]\n"
            "   by Alice Walker, started 2026-04-21, expires 2026-05-21 (in 20 days)\n"
            "   What is the fastest modem you own?\n"
            "   30 votes\n"
            "     2400 bps   12   40%  " +
                eight +
                "\n"
                "     14400 bps  10   33%  " +
                eight.substr(0, 6 * full.size()) + "\u258B\n" + "     28800 bps   8   27%  " +
                eight.substr(0, 5 * full.size()) + "\u258D\n");
  // Outside a UTF-8 locale, and with no votes at all (no bar, no blanks at the end).
  EXPECT_EQ(
      PollText(board.polls[2], board.today, TextStyle{.bars = true, .block_characters = false}),
      " 4. Coffee or tea\n"
      "   by Carol King, started 2026-05-01, expires 2026-05-31 (in 30 days)\n"
      "   Coffee or tea?\n"
      "   0 votes\n"
      "     Coffee  0    0%\n"
      "     Tea     0    0%\n");
  // The same 33 percent that gave six blocks and five eighths gives seven hashes here, since a
  // hash cannot be split.
  const std::string hashes =
      PollText(board.polls[0], board.today, TextStyle{.bars = true, .block_characters = false});
  EXPECT_NE(hashes.find("     2400 bps   12   40%  ########\n"
                        "     14400 bps  10   33%  #######\n"
                        "     28800 bps   8   27%  #####\n"),
            std::string::npos)
      << hashes;
}

TEST_F(PollTextTest, WhenAPollEnds) {
  PollBoard board = Read();
  // INT32_MIN less today does not fit in 32 bits, so the days left have to be worked out in a
  // wider type; otherwise the result could wrap and call a long expired poll a running one.
  const struct {
    std::optional<std::int32_t> expiry;
    std::string text;
  } cases[] = {
      {board.today + 20, "expires 2026-05-21 (in 20 days)"},
      {board.today + 1, "expires 2026-05-02 (tomorrow)"},
      {board.today, "expires 2026-05-01 (today)"},
      {board.today - 11, "expired 2026-04-20 (ztk's next run moves it out)"},
      {std::nullopt, "runs until it is removed by hand"},
      // A damaged record's days at the ends of their range.
      {INT32_MIN, "expired " + IsoDate(INT32_MIN) + " (ztk's next run moves it out)"},
      {INT32_MAX, "expires " + IsoDate(INT32_MAX) + " (in " +
                      std::to_string(std::int64_t{INT32_MAX} - board.today) + " days)"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that nothing but the expiry day differs.
    Poll poll = board.polls[0];
    poll.expiry_day = c.expiry;
    EXPECT_EQ(EndText(poll, board.today), c.text);
  }
}

TEST_F(PollTextTest, NoLivePolls) {
  // SetUp has already written the six questions of the tree, so the new list takes effect with the
  // second Write. The last argument, not zero, marks the question as deleted.
  tree_->questions = {testing::Question("Gone", 0, 1)};
  tree_->Write();
  EXPECT_EQ(ListingText(Read(), TextStyle{.bars = true}), "No live questions.\n");
}

}  // namespace
}  // namespace kvot
