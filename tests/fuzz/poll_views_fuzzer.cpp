// Any question record (a damaged one included) on any day, under any "Days to Run", through
// kvotpoll's three views: they end, the JSON document parses back with the record's texts and
// the answers in use, and no byte of the record becomes markup of the web page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/cp437.h"
#include "poll_viewer/poll.h"
#include "poll_viewer/poll_json.h"
#include "poll_viewer/poll_page.h"
#include "poll_viewer/poll_text.h"
#include "shared/question_arithmetic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kvot;
  if (size < 4) return 0;
  // Today between 1995 and about 2104, as a clock gives it.
  const std::int32_t today = 144271 + (data[0] | (data[1] << 8)) % 40000;
  const auto days_to_run = static_cast<std::int16_t>(data[2] | (data[3] << 8));
  QuestionRecord record;
  std::memcpy(record.bytes().data(), data + 4, std::min(size - 4, QuestionRecord::kSize));

  PollBoard board;
  board.today = today;
  board.polls.push_back(PollOf(3, record, today, days_to_run));
  const Poll& poll = board.polls.front();
  FUZZ_CHECK(poll.answers.size() == static_cast<std::size_t>(AnswersInUse(record)));

  const nlohmann::json json = nlohmann::json::parse(PollJson(poll));
  FUZZ_CHECK(json.at("subject") == Cp437ToUtf8(record.Subject()));
  FUZZ_CHECK(json.at("creator") == Cp437ToUtf8(record.CreatedBy()));
  FUZZ_CHECK(json.at("question") == Cp437ToUtf8(record.QuestionText()));
  FUZZ_CHECK(json.at("answers").size() == poll.answers.size());
  FUZZ_CHECK(json.at("expires").is_null() == (days_to_run <= 0));

  // The page holds the escaped texts only: markup characters come from the page itself.
  const std::string page = PollPage(board);
  std::string texts;
  for (const std::string& text : {record.Subject(), record.CreatedBy(), record.QuestionText()}) {
    texts += Cp437ToUtf8(text);
  }
  const std::string escaped = EscapeHtml(texts);
  FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos);
  FUZZ_CHECK(page.find(EscapeHtml(Cp437ToUtf8(record.Subject()))) != std::string::npos);
  FUZZ_CHECK(page.find("<script") == std::string::npos);

  for (bool bars : {false, true}) {
    const std::string text = PollText(poll, today, TextStyle{.bars = bars});
    FUZZ_CHECK(text.find(Cp437ToUtf8(record.Subject())) != std::string::npos);
  }
  return 0;
}
