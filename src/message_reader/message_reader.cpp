#include "message_reader/message_reader.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "msgbase/hudson_base.h"
#include "msgbase/message_base.h"
#include "msgbase/message_walk.h"
#include "msgbase/msg_strings.h"
#include "msgbase/msg_support.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace kvot {
namespace {

using msg::MessageBase;
using msg::MessageDamage;

constexpr std::uint16_t kDisplayWidth = 80;
// In place of the date and time of a message whose header cannot be read.
constexpr const char* kDamagedDate = "-- damaged --";
constexpr const char* kCutTextEnd = "-- the text is cut short here --";

// Numbered as the configuration's Old Question format, by which CreateMessageBase makes a base.
enum class Format : std::uint8_t { kHudson = 1, kJam = 2, kFido = 3 };

struct Request {
  std::string command;
  Format format = Format::kJam;
  std::string path;
  std::optional<int> board;  // Hudson only
  std::string operand;       // NUMBER or NAME
};

std::optional<Format> FormatNamed(const std::string& name) {
  if (name == "hudson") return Format::kHudson;
  if (name == "jam") return Format::kJam;
  if (name == "fido") return Format::kFido;
  return std::nullopt;
}

bool ParseNumber(const std::string& text, long long minimum, long long maximum, long long* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  if (text.size() > 12) return false;  // far beyond any number asked for
  const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (parsed < minimum || parsed > maximum) return false;
  *value = parsed;
  return true;
}

// Message numbers are shown as the unsigned 32-bit numbers they are (JAM's reach 4294967295).
std::string NumberText(std::int32_t number) {
  return std::to_string(static_cast<std::uint32_t>(number));
}

// Parses the arguments; an empty optional and a message in `error` when they are wrong.
std::optional<Request> ParseRequest(const std::vector<std::string>& arguments, std::string* error) {
  if (arguments.size() < 3) {
    *error = "too few arguments";
    return std::nullopt;
  }
  Request request;
  request.command = arguments[0];
  if (request.command != "list" && request.command != "read" && request.command != "to") {
    *error = "unknown command \"" + request.command + "\"";
    return std::nullopt;
  }
  const std::optional<Format> format = FormatNamed(arguments[1]);
  if (!format) {
    *error = "unknown message base type \"" + arguments[1] + "\" (hudson, jam or fido)";
    return std::nullopt;
  }
  request.format = *format;
  request.path = arguments[2];

  const bool needs_operand = request.command != "list";
  std::size_t rest = 3;
  const std::size_t with_board = needs_operand ? 5 : 4;
  if (request.format == Format::kHudson && arguments.size() == with_board) {
    long long board = 0;
    if (!ParseNumber(arguments[3], 1, msg::kHudsonBoards, &board)) {
      *error = "BOARD must be a number from 1 to 200, not \"" + arguments[3] + "\"";
      return std::nullopt;
    }
    request.board = static_cast<int>(board);
    rest = 4;
  }
  const std::size_t expected = rest + (needs_operand ? 1 : 0);
  if (arguments.size() != expected) {
    *error = arguments.size() < expected ? "too few arguments" : "too many arguments";
    return std::nullopt;
  }
  if (needs_operand) request.operand = arguments[rest];
  return request;
}

std::string Shown(const std::string& cp437) { return Cp437ToUtf8(cp437); }

std::string Flags(const MessageBase& base) {
  const struct {
    bool on;
    const char* name;
  } flags[] = {{base.IsLocal(), "local"},
               {base.IsPrivate(), "private"},
               {base.IsReceived(), "received"},
               {base.IsCrash(), "crash"},
               {base.IsKillSent(), "kill-sent"},
               {base.IsSent(), "sent"},
               {base.IsFileAttach(), "file-attach"},
               {base.IsFileRequest(), "file-request"},
               {base.IsDeleted(), "deleted"},
               {base.LoadedDamage() == MessageDamage::kHeader, "damaged"},
               {base.LoadedDamage() == MessageDamage::kText, "text-cut"}};
  std::string text;
  for (const auto& flag : flags) {
    if (!flag.on) continue;
    if (!text.empty()) text += ',';
    text += flag.name;
  }
  return text.empty() ? "-" : text;
}

// The base a request looks at.  A Hudson base without a named board is opened once and walked
// over all its boards at once.
class BaseWalk {
 public:
  // Called for each message of a walk (with its Hudson board, else 0); false stops the walk.
  using Visitor = std::function<bool(MessageBase& message, int board)>;
  // Called with the opened base (with its Hudson board, else 0).
  using BaseVisitor = std::function<void(MessageBase& base, int board)>;

  BaseWalk(Env& env, const Request& request) : env_(env), request_(request) {}

  // Checks that the base is there, without creating anything; false with a message otherwise.
  bool Check(std::string* error) const {
    std::string host;
    if (MapPath(env_.files, request_.path, &host) != 0) {
      *error = DescribePath(env_.files, request_.path);
      return false;
    }
    switch (request_.format) {
      case Format::kHudson:
        return CheckHudson(error);
      case Format::kJam: {
        std::unique_ptr<MessageBase> base = Create();
        if (!base) {
          *error = "not enough memory";
          return false;
        }
        base->SetBasePath(request_.path);
        if (base->BaseExists()) return true;
        *error = "no JAM area " + DescribePath(env_.files, request_.path) + " (no .jhr file)";
        return false;
      }
      case Format::kFido:
        if (DirectoryExists(env_.files, request_.path)) return true;
        *error = "no *.MSG directory " + DescribePath(env_.files, request_.path);
        return false;
    }
    return false;
  }

  // A Hudson base without a named board.
  bool EveryBoard() const { return request_.format == Format::kHudson && !request_.board; }

  // Opens the base, calls `visit` for its messages from number `first` on, in the order of the
  // walk (message_walk.h; on every board of a Hudson base unless one was named, board by board),
  // each with its header loaded and its Hudson board (else 0), and closes it; `visit` returns
  // false to end the walk.  With `first_of_each_board` a Hudson base gives only the first
  // message of each board.  False with a message when the base cannot be opened.
  bool Walk(std::uint32_t first, bool first_of_each_board, const Visitor& visit,
            std::string* error) const {
    if (EveryBoard()) {
      return Visit(
          [&](MessageBase& base, int) {
            static_cast<msg::HudsonMessageBase&>(base).ForEachMessageOfEveryBoard(
                first, first_of_each_board,
                [&](msg::HudsonMessageBase& message, int board) { return visit(message, board); });
          },
          error);
    }
    return Visit(
        [&](MessageBase& base, int board) {
          msg::ForEachMessage(base, first,
                              [&](MessageBase& message) { return visit(message, board); });
        },
        error);
  }

  // Opens the base (a Hudson base at its named board, else at board 1), visits it and closes
  // it.  False with a message when the base cannot be opened.
  bool Visit(const BaseVisitor& visit, std::string* error) const {
    const int board = request_.format == Format::kHudson ? request_.board.value_or(1) : 0;
    std::unique_ptr<MessageBase> base = Create();
    if (!base) {
      *error = "not enough memory";
      return false;
    }
    base->SetBasePath(request_.format == Format::kHudson
                          ? msg::HudsonBasePath(static_cast<std::int16_t>(board), request_.path)
                          : request_.path);
    if (base->OpenBase() != 0) {
      *error = "cannot open " + DescribePath(env_.files, request_.path) + ": " + OpenFailure(*base);
      return false;
    }
    visit(*base, board);
    base->CloseBase();
    return true;
  }

 private:
  // Why OpenBase failed, from the Status the base kept: the type's own refusals (a damaged area,
  // a linked file) in its words, any other failure by its error number.
  static std::string OpenFailure(const MessageBase& base) {
    const std::uint16_t word = msg::ErrorWord(base.LastFailure());
    const std::string text = base.ErrorText(word);
    return text.empty() ? "error " + std::to_string(word) : text;
  }

  std::unique_ptr<MessageBase> Create() const {
    return msg::CreateMessageBase(env_, static_cast<std::uint8_t>(request_.format));
  }

  bool CheckHudson(std::string* error) const {
    // OpenBase would create a missing base; a reader must not, so the files are checked first.
    std::unique_ptr<msg::HudsonMessageBase> probe = msg::HudsonMessageBase::Create(env_);
    if (!probe) {
      *error = "not enough memory";
      return false;
    }
    probe->SetBasePath(msg::HudsonBasePath(1, request_.path));
    const std::uint16_t files = probe->CheckFiles();
    if (files == 0) return true;
    *error = files == 1 ? "no Hudson message base in " + DescribePath(env_.files, request_.path)
                        : "the Hudson message base in " + DescribePath(env_.files, request_.path) +
                              " is damaged (files missing or of sizes that disagree)";
    return false;
  }

  Env& env_;
  const Request& request_;
};

// The date and time of the loaded message, or the mark of one whose header is damaged: its
// bytes would only give a date that never was.
std::string DateText(const MessageBase& base) {
  if (base.LoadedDamage() == MessageDamage::kHeader) return kDamagedDate;
  return Shown(base.GetPostDate()) + " " + Shown(base.GetPostTime());
}

// Appends `text` to `*line`, filled with blanks to `width` characters.
void AppendPadded(std::string* line, std::string_view text, std::size_t width) {
  line->append(text);
  if (text.size() < width) line->append(width - text.size(), ' ');
}

void ListLine(MessageBase& base, int board, bool hudson, std::ostream& out) {
  // Made in one string and written at once: a listing writes thousands of these.
  std::string line;
  line.reserve(160);
  AppendPadded(&line, NumberText(base.GetMsgNumber()), 6);
  if (hudson) {
    line += " b";
    AppendPadded(&line, std::to_string(board), 3);
  }
  line += ' ';
  AppendPadded(&line, DateText(base), 14);
  line += "  ";
  AppendPadded(&line, Shown(base.GetFromName()), 20);
  line += ' ';
  AppendPadded(&line, Shown(base.GetToName()), 20);
  line += ' ';
  line += Shown(base.GetSubject());
  line += "  [";
  line += Flags(base);
  line += "]\n";
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

bool List(const BaseWalk& walk, bool hudson, std::ostream& out, std::string* error) {
  // One walk from the base's first message; a Fido directory is listed once.
  return walk.Walk(
      1, false,
      [&](MessageBase& message, int board) {
        ListLine(message, board, hudson, out);
        return true;
      },
      error);
}

void ShowMessage(MessageBase& base, int board, bool hudson, std::ostream& out) {
  out << "Message: " << NumberText(base.GetMsgNumber());
  if (hudson) out << " (board " << board << ")";
  out << '\n'
      << "From:    " << Shown(base.GetFromName()) << '\n'
      << "To:      " << Shown(base.GetToName()) << '\n'
      << "Subject: " << Shown(base.GetSubject()) << '\n'
      << "Date:    " << DateText(base) << '\n'
      << "Flags:   " << Flags(base) << '\n'
      << '\n';
  // What a damaged header says of the text cannot be trusted either.
  if (base.LoadedDamage() == MessageDamage::kHeader) return;
  base.LoadText();
  std::vector<std::string> lines;
  bool last_wrapped = false;
  bool full_line_wrapped = false;
  while (!base.AtTextEnd()) {
    std::string line = base.NextTextLine(kDisplayWidth);
    const bool wrapped = base.LastLineWrapped();
    // A line of exactly the display width is cut before its CR, which then comes back as an
    // empty line of its own; it is the end of the line before.
    const bool stray_line_end = full_line_wrapped && line.empty() && !wrapped;
    full_line_wrapped = wrapped && line.size() == kDisplayWidth;
    last_wrapped = wrapped;
    if (!stray_line_end) lines.push_back(std::move(line));
  }
  // A base that learns of the end only by reading past it gives one empty, unended line last.
  if (!lines.empty() && lines.back().empty() && last_wrapped) lines.pop_back();
  for (std::string& line : lines) {
    if (!line.empty() && line.front() == '\x01') line = "^A" + line.substr(1);
    out << Shown(line) << '\n';
  }
  if (base.LoadedDamage() == MessageDamage::kText) out << kCutTextEnd << '\n';
}

// Shows message `number`; `*found` tells whether there is one.
bool Read(const BaseWalk& walk, std::uint32_t number, bool hudson, std::ostream& out, bool* found,
          std::string* error) {
  *found = false;
  if (walk.EveryBoard()) {
    // The first message of each board from that number on; the one that has it is shown.
    return walk.Walk(
        number, true,
        [&](MessageBase& base, int board) {
          if (static_cast<std::uint32_t>(base.GetMsgNumber()) != number) return true;
          ShowMessage(base, board, hudson, out);
          *found = true;
          return false;
        },
        error);
  }
  return walk.Visit(
      [&](MessageBase& base, int board) {
        base.SeekFrom(static_cast<std::int32_t>(number));
        if (!base.SeekFound()) return;
        base.LoadHeader();
        if (static_cast<std::uint32_t>(base.GetMsgNumber()) != number) return;
        ShowMessage(base, board, hudson, out);
        *found = true;
      },
      error);
}

// Lists the messages addressed to `name`; `*found` tells whether there was one.
bool FindTo(const BaseWalk& walk, const std::string& name, bool hudson, std::ostream& out,
            bool* found, std::string* error) {
  *found = false;
  // The Hudson scan covers every board of the base at once, so one board's object does.
  return walk.Visit(
      [&](MessageBase& base, int) {
        for (base.FindToFirst(name, name); base.FindToFound(); base.FindToNext()) {
          base.LoadHeader();
          ListLine(base, base.GetAreaNumber(), hudson, out);
          *found = true;
        }
      },
      error);
}

}  // namespace

int RunMessageReader(Env& env, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
  std::string error;
  const std::optional<Request> request = ParseRequest(arguments, &error);
  if (!request) {
    err << "kvotmsg: " << error << '\n' << kReaderUsageText;
    return kReaderUsage;
  }
  long long number = 0;
  if (request->command == "read" && !ParseNumber(request->operand, 1, 0xFFFFFFFF, &number)) {
    err << "kvotmsg: NUMBER must be a positive number, not \"" << request->operand << "\"\n";
    return kReaderUsage;
  }
  const BaseWalk walk(env, *request);
  const bool hudson = request->format == Format::kHudson;
  bool found = true;
  bool opened = walk.Check(&error);
  if (opened && request->command == "list") opened = List(walk, hudson, out, &error);
  if (opened && request->command == "read") {
    opened = Read(walk, static_cast<std::uint32_t>(number), hudson, out, &found, &error);
    if (opened && !found) err << "kvotmsg: no message " << number << '\n';
  }
  if (opened && request->command == "to") {
    opened = FindTo(walk, request->operand, hudson, out, &found, &error);
    if (opened && !found) err << "kvotmsg: no message to " << request->operand << '\n';
  }
  if (!opened) {
    err << "kvotmsg: " << error << '\n';
    return kReaderBaseError;
  }
  return found ? kReaderOk : kReaderNotFound;
}

}  // namespace kvot
