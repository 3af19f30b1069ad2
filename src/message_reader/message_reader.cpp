#include "message_reader/message_reader.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "msgbase/fido_base.h"
#include "msgbase/hudson_base.h"
#include "msgbase/jam_base.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_strings.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace kvot {
namespace {

using msg::MessageBase;

constexpr std::uint16_t kDisplayWidth = 80;
constexpr int kHudsonBoards = 200;

enum class Format { kHudson, kJam, kFido };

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

bool ParseNumber(const std::string& text, long minimum, long maximum, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || parsed < minimum || parsed > maximum) return false;
  *value = parsed;
  return true;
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
    long board = 0;
    if (!ParseNumber(arguments[3], 1, kHudsonBoards, &board)) {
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
               {base.IsDeleted(), "deleted"}};
  std::string text;
  for (const auto& flag : flags) {
    if (!flag.on) continue;
    if (!text.empty()) text += ',';
    text += flag.name;
  }
  return text.empty() ? "-" : text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// One open base (for Hudson: one board of the base).
struct OpenedBase {
  std::unique_ptr<MessageBase> base;
  int board = 0;  // Hudson only
};

// The base objects a request looks at: one, or for Hudson without a board one per board.
class BaseSet {
 public:
  explicit BaseSet(const Request& request) : request_(request) {}

  // Checks that the base is there and opens it; false with a message in `error` otherwise.
  bool Open(std::string* error) {
    std::string host;
    if (MapPath(request_.path, &host) != 0) {
      *error = DescribePath(request_.path);
      return false;
    }
    switch (request_.format) {
      case Format::kHudson:
        return OpenHudson(error);
      case Format::kJam:
        return OpenOne(msg::JamMessageBase::Create(), request_.path, 0, error);
      case Format::kFido:
        if (!DirectoryExists(request_.path)) {
          *error = "no *.MSG directory " + DescribePath(request_.path);
          return false;
        }
        return OpenOne(msg::FidoMessageBase::Create(), request_.path, 0, error);
    }
    return false;
  }

  std::vector<OpenedBase>& bases() { return bases_; }

  ~BaseSet() {
    for (OpenedBase& opened : bases_) opened.base->CloseBase();
  }

 private:
  bool OpenOne(std::unique_ptr<MessageBase> base, const std::string& path_text, int board,
               std::string* error) {
    if (!base) {
      *error = "not enough memory";
      return false;
    }
    base->SetBasePath(path_text);
    if (request_.format == Format::kJam && !base->BaseExists()) {
      *error = "no JAM area " + DescribePath(request_.path) + " (no .jhr file)";
      return false;
    }
    if (const std::uint16_t rc = base->OpenBase(); rc != 0) {
      *error = "cannot open " + DescribePath(request_.path) + ": error " + std::to_string(rc);
      return false;
    }
    bases_.push_back(OpenedBase{std::move(base), board});
    return true;
  }

  bool OpenHudson(std::string* error) {
    // OpenBase would create a missing base; a reader must not, so the files are checked first.
    std::unique_ptr<msg::HudsonMessageBase> probe = msg::HudsonMessageBase::Create();
    if (!probe) {
      *error = "not enough memory";
      return false;
    }
    probe->SetBasePath(msg::HudsonBasePath(1, request_.path));
    const std::uint16_t files = probe->CheckFiles();
    if (files == 1) {
      *error = "no Hudson message base in " + DescribePath(request_.path);
      return false;
    }
    if (files != 0) {
      *error = "the Hudson message base in " + DescribePath(request_.path) +
               " is damaged (files missing or of sizes that disagree)";
      return false;
    }
    const int first = request_.board.value_or(1);
    const int last = request_.board.value_or(kHudsonBoards);
    for (int board = first; board <= last; ++board) {
      const std::string path_text =
          msg::HudsonBasePath(static_cast<std::int16_t>(board), request_.path);
      if (!OpenOne(msg::HudsonMessageBase::Create(), path_text, board, error)) return false;
    }
    return true;
  }

  const Request& request_;
  std::vector<OpenedBase> bases_;
};

void ListLine(MessageBase& base, int board, bool hudson, std::ostream& out) {
  std::string line = Padded(std::to_string(base.GetMsgNumber()), 6);
  if (hudson) line += " " + Padded("b" + std::to_string(board), 4);
  line += " " + base.GetPostDate() + " " + base.GetPostTime() + "  " +
          Padded(Shown(base.GetFromName()), 20) + " " + Padded(Shown(base.GetToName()), 20) + " " +
          Shown(base.GetSubject()) + "  [" + Flags(base) + "]";
  out << line << '\n';
}

int List(BaseSet& set, bool hudson, std::ostream& out) {
  for (OpenedBase& opened : set.bases()) {
    MessageBase& base = *opened.base;
    for (base.SeekFrom(1); base.SeekFound(); base.SeekNext()) {
      base.LoadHeader();
      ListLine(base, opened.board, hudson, out);
    }
  }
  return kReaderOk;
}

void ShowMessage(MessageBase& base, int board, bool hudson, std::ostream& out) {
  out << "Message: " << base.GetMsgNumber();
  if (hudson) out << " (board " << board << ")";
  out << '\n'
      << "From:    " << Shown(base.GetFromName()) << '\n'
      << "To:      " << Shown(base.GetToName()) << '\n'
      << "Subject: " << Shown(base.GetSubject()) << '\n'
      << "Date:    " << base.GetPostDate() << ' ' << base.GetPostTime() << '\n'
      << "Flags:   " << Flags(base) << '\n'
      << '\n';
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
}

int Read(BaseSet& set, const std::string& number_text, bool hudson, std::ostream& out,
         std::ostream& err) {
  long number = 0;
  if (!ParseNumber(number_text, 1, 0x7FFFFFFF, &number)) {
    err << "kvotmsg: NUMBER must be a positive number, not \"" << number_text << "\"\n";
    return kReaderUsage;
  }
  for (OpenedBase& opened : set.bases()) {
    MessageBase& base = *opened.base;
    base.SeekFrom(static_cast<std::int32_t>(number));
    if (!base.SeekFound()) continue;
    base.LoadHeader();
    if (base.GetMsgNumber() != number) continue;
    ShowMessage(base, opened.board, hudson, out);
    return kReaderOk;
  }
  err << "kvotmsg: no message " << number << '\n';
  return kReaderNotFound;
}

int FindTo(BaseSet& set, const std::string& name, bool hudson, std::ostream& out,
           std::ostream& err) {
  // The Hudson scan covers every board of the base at once.
  std::vector<OpenedBase>& bases = set.bases();
  const std::size_t scans = hudson ? 1 : bases.size();
  bool found = false;
  for (std::size_t i = 0; i < scans; ++i) {
    MessageBase& base = *bases[i].base;
    for (base.FindToFirst(name, name); base.FindToFound(); base.FindToNext()) {
      base.LoadHeader();
      ListLine(base, base.GetAreaNumber(), hudson, out);
      found = true;
    }
  }
  if (!found) err << "kvotmsg: no message to " << name << '\n';
  return found ? kReaderOk : kReaderNotFound;
}

}  // namespace

int RunMessageReader(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
  std::string error;
  const std::optional<Request> request = ParseRequest(arguments, &error);
  if (!request) {
    err << "kvotmsg: " << error << '\n' << kReaderUsageText;
    return kReaderUsage;
  }
  BaseSet set(*request);
  if (!set.Open(&error)) {
    err << "kvotmsg: " << error << '\n';
    return kReaderBaseError;
  }
  const bool hudson = request->format == Format::kHudson;
  if (request->command == "list") return List(set, hudson, out);
  if (request->command == "read") return Read(set, request->operand, hudson, out, err);
  return FindTo(set, request->operand, hudson, out, err);
}

}  // namespace kvot
