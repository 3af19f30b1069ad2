/*
 * Builds the JSON documents from finished polls: PollObject makes the object of one poll, which
 * PollJson prints alone and ListingJson gathers into an array, both through Document.
 */
#include "poll_viewer/poll_json.h"

#include <nlohmann/json.hpp>

#include "platform/cp437.h"

namespace kvot {
namespace {

// Fields in the documented order.
using Json = nlohmann::ordered_json;

Json PollObject(const Poll& poll) {
  // Made an array explicitly, since a default Json is null and a poll without answers has to give
  // [].
  Json answers = Json::array();
  for (const PollAnswer& answer : poll.answers) {
    answers.push_back(
        {{"text", Cp437ToUtf8(answer.text)}, {"votes", answer.votes}, {"percent", answer.percent}});
  }
  return {{"position", poll.position},
          {"subject", Cp437ToUtf8(poll.subject)},
          {"creator", Cp437ToUtf8(poll.creator)},
          {"question", Cp437ToUtf8(poll.question)},
          {"started", IsoDate(poll.start_day)},
          {"expires", poll.expiry_day ? Json(IsoDate(*poll.expiry_day)) : Json(nullptr)},
          {"mandatory", poll.mandatory},
          {"votes", poll.votes},
          {"answers", std::move(answers)}};
}

// dump throws on text that is not valid UTF-8, so CP437 texts must be converted before they get
// here.
std::string Document(const Json& json) { return json.dump(2) + "\n"; }

}  // namespace

std::string ListingJson(const PollBoard& board) {
  Json questions = Json::array();
  for (const Poll& poll : board.polls) questions.push_back(PollObject(poll));
  return Document(Json{{"questions", std::move(questions)}});
}

std::string PollJson(const Poll& poll) { return Document(PollObject(poll)); }

}  // namespace kvot
