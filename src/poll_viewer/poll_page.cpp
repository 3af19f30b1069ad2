// The page's outline (each text escaped):
//
//   <!DOCTYPE html> <html lang="en"> <head> <meta charset="utf-8">, a policy that allows no
//   script and no fetch, <title>, one <style> </head>
//   <body> <h1>BBS name: polls</h1>
//     <p class="made">This page was made on <time datetime="2026-05-01T04:30:05">2026-05-01 at
//       04:30</time>.</p>
//     <section class="poll" id="poll-3">
//       <h2><span class="position">3.</span> <span class="subject">...</span>
//           <span class="mandatory">mandatory</span></h2>
//       <p class="about">by <span class="creator">...</span>, started <time>, expires <time></p>
//       <p class="question">...</p>
//       <table class="answers"> per answer: <tr><th class="answer">text</th>
//         <td class="votes">7</td> <td class="percent">58%</td>
//         <td class="bar"><span class="track"><span class="fill" style="width: 58%"></span></span>
//         </td></tr> </table>
//       <p class="total"><span class="votes">12</span> votes</p>
//     </section> ...
//   </body> </html>
#include "poll_viewer/poll_page.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/text_format.h"
#include "poll_viewer/poll_text.h"

namespace kvot {
namespace {

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;max-width:48em;margin:1em auto;padding:0 1em;color:#222;"
    "background:#fff}"
    "h1{font-size:1.6em}"
    ".poll{border-top:1px solid #ccc;padding:.5em 0 1em}"
    ".poll h2{font-size:1.25em;margin:.4em 0}"
    ".mandatory{font-size:.7em;font-weight:normal;color:#fff;background:#a33;padding:.1em .4em;"
    "border-radius:.3em;margin-left:.5em;vertical-align:middle}"
    ".about{color:#555;margin:.2em 0}"
    ".made{color:#555}"
    ".question{font-style:italic}"
    ".answers{border-collapse:collapse}"
    ".answers th{text-align:left;font-weight:normal;padding:.2em .6em .2em 0}"
    ".answers td{padding:.2em .4em;white-space:nowrap}"
    ".answers .votes,.answers .percent{text-align:right}"
    ".track{display:block;width:16em;height:1em;background:#e6e6e6}"
    ".fill{display:block;height:1em;background:#36c}"
    ".none{color:#555}";

// UTF-8 of CP437 text, escaped.
std::string Text(std::string_view cp437) { return EscapeHtml(Cp437ToUtf8(cp437)); }

std::string Time(std::int32_t day) {
  const std::string date = IsoDate(day);
  return "<time datetime=\"" + date + "\">" + date + "</time>";
}

// When the polls were read, in the board's local time, as the door's own dates are.
std::string MadeHtml(const LocalDateTime& when) {
  const std::string date = PadLeftWith(Decimal(when.year), '0', 4) + "-" +
                           PadLeftWith(Decimal(when.month), '0', 2) + "-" +
                           PadLeftWith(Decimal(when.day), '0', 2);
  const std::string hour = PadLeftWith(Decimal(when.hour), '0', 2);
  const std::string minute = PadLeftWith(Decimal(when.minute), '0', 2);
  const std::string second = PadLeftWith(Decimal(when.second), '0', 2);
  return "<p class=\"made\">This page was made on <time datetime=\"" + date + "T" + hour + ":" +
         minute + ":" + second + "\">" + date + " at " + hour + ":" + minute + "</time>.</p>\n";
}

std::string EndHtml(const Poll& poll, std::int32_t today) {
  if (!poll.expiry_day) return "runs until it is removed by hand";
  // The words of the text listing, with the date as a <time>.
  std::string words = EscapeHtml(EndText(poll, today));
  const std::string date = IsoDate(*poll.expiry_day);
  words.replace(words.find(date), date.size(), Time(*poll.expiry_day));
  return words;
}

std::string PollSection(const Poll& poll, std::int32_t today) {
  const std::string position = Decimal(poll.position);
  std::string html = "<section class=\"poll\" id=\"poll-" + position + "\">\n";
  html += "<h2><span class=\"position\">" + position + ".</span> <span class=\"subject\">" +
          Text(poll.subject) + "</span>";
  if (poll.mandatory) html += " <span class=\"mandatory\">mandatory</span>";
  html += "</h2>\n";
  html += "<p class=\"about\">by <span class=\"creator\">" + Text(poll.creator) +
          "</span>, started " + Time(poll.start_day) + ", " + EndHtml(poll, today) + "</p>\n";
  html += "<p class=\"question\">" + Text(poll.question) + "</p>\n";
  html += "<table class=\"answers\">\n";
  for (const PollAnswer& answer : poll.answers) {
    const std::string width = Decimal(std::clamp<std::int32_t>(answer.percent, 0, 100));
    html += "<tr><th class=\"answer\" scope=\"row\">" + Text(answer.text) +
            "</th><td class=\"votes\">" + Decimal(answer.votes) + "</td><td class=\"percent\">" +
            Decimal(answer.percent) +
            "%</td><td class=\"bar\"><span class=\"track\"><span class=\"fill\" "
            "style=\"width: " +
            width + "%\"></span></span></td></tr>\n";
  }
  html += "</table>\n";
  html += "<p class=\"total\"><span class=\"votes\">" + Decimal(poll.votes) + "</span> " +
          (poll.votes == 1 ? "vote" : "votes") + "</p>\n";
  html += "</section>\n";
  return html;
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string PollPage(const PollBoard& board) {
  const std::string name = board.config.BbsName();
  const std::string title = (name.empty() ? std::string("The Votaris") : Text(name)) + ": polls";
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing runs and nothing is fetched, whatever a text might hold.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>" +
      title + "</h1>\n" + MadeHtml(board.read_at);
  if (board.polls.empty()) html += "<p class=\"none\">No live questions.</p>\n";
  for (const Poll& poll : board.polls) html += PollSection(poll, board.today);
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace kvot
