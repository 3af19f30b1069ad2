/*
 * Works out which directory trees a power cut could leave behind, from a recording of the changes
 * a program made. FileRecorder takes a snapshot of a directory and then stores each observed
 * change with paths relative to it. PowerCutStates replays those events in order into a Model,
 * which keeps what was flushed apart from the data writes and name changes still at risk. At each
 * point the choice functions list which of the pending changes survive, and BuildState turns a
 * combination into a tree. A tree not met before goes to the visitor, which can end the search by
 * returning false, and Materialize writes such a tree out for a program to run on.
 */
#include "power_cut.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "test_support.h"

namespace kvot::testing {
namespace {

namespace fs = std::filesystem;

// Works on the text alone, so symbolic links are not resolved. lexically_normal keeps a trailing
// slash, which is stripped here so that "/t/a/" and "/t/a" compare equal; "/" itself stays.
std::string Normal(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// `host` relative to `root`, or "" (with `*inside` false) when it lies outside.
std::string Relative(const std::string& root, const std::string& host, bool* inside) {
  // `root` must already have gone through Normal, as only `host` is normalized here. With root
  // "/t/a", "/t/a/x" gives "x", while "/t/ab" is outside because the character after the prefix is
  // not a slash.
  const std::string normal = Normal(host);
  if (normal == root) {
    *inside = true;
    // The root itself also gives "", so callers must tell it from an outside path by `*inside`,
    // not by the empty string.
    return "";
  }
  *inside = normal.size() > root.size() && normal.compare(0, root.size(), root) == 0 &&
            normal[root.size()] == '/';
  return *inside ? normal.substr(root.size() + 1) : std::string();
}

// The directory that holds a relative name: "" for the root.
std::string DirectoryOf(const std::string& relative) {
  const std::size_t slash = relative.find_last_of('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// A write or a cut of one file's data.
struct DataOp {
  bool truncate = false;
  std::uint64_t offset = 0;  // for a cut, the new size
  std::vector<std::uint8_t> bytes{};
};

// A write past the end fills the gap with zeros: with 10 bytes of data, 5 bytes written at offset
// 20 give 25 bytes, of which 10 to 19 are zero. A cut to a larger size grows the file with zeros
// in the same way.
void ApplyData(const DataOp& op, std::vector<std::uint8_t>* data) {
  if (op.truncate) {
    data->resize(op.offset);
    return;
  }
  if (data->size() < op.offset + op.bytes.size()) data->resize(op.offset + op.bytes.size());
  std::copy(op.bytes.begin(), op.bytes.end(), data->begin() + static_cast<long>(op.offset));
}

// A file's data apart from its names, so that a rename leaves it untouched and two linked names
// share it.
struct Inode {
  std::vector<std::uint8_t> durable{};  // as of the last flush
  std::vector<DataOp> pending{};        // since then, in order
};

// A change of names: created, removed, renamed, linked, or a directory made.
struct NameOp {
  FileEvent::Kind kind = FileEvent::Kind::kWrite;
  std::string path{};
  std::string new_path{};
  // Set only for a creation. The other changes look the file up by its path when they are applied,
  // as it depends on which earlier changes survived.
  int inode = -1;
  // A rename from "a/x" to "b/x" waits for both "a" and "b".
  std::set<std::string> unflushed{};  // the directories that must be flushed for it to be durable
  std::string text{};                 // for descriptions
};

// The names visible in a tree; each file maps to an index into the model's inodes, so two names
// may share one.
struct Names {
  std::map<std::string, int> files;
  std::set<std::string> directories;
};

void ApplyName(const NameOp& op, Names* names) {
  switch (op.kind) {
    case FileEvent::Kind::kCreate:
      names->files[op.path] = op.inode;
      break;
    case FileEvent::Kind::kDelete:
      // Erasing a name that is not there does nothing, so a deletion is harmless when the creation
      // before it was lost.
      names->files.erase(op.path);
      break;
    case FileEvent::Kind::kRename:
    case FileEvent::Kind::kLink: {
      const auto from = names->files.find(op.path);
      if (from == names->files.end()) break;  // its creation was lost
      const int inode = from->second;
      if (op.kind == FileEvent::Kind::kRename) names->files.erase(from);
      // Replaces any file that had the new name; its inode stays in the model but is no longer
      // reached by that name.
      names->files[op.new_path] = inode;
      break;
    }
    case FileEvent::Kind::kMakeDirectory:
      names->directories.insert(op.path);
      break;
    default:
      break;
  }
}

// The file system as the recorded events left it: what is durable, and what is not yet.
class Model {
 public:
  Model(const Recording& recording, const std::set<std::string>& always_kept)
      : always_kept_(always_kept) {
    // Everything in the snapshot counts as durable, so only changes made during the recording can
    // be lost.
    for (const auto& [path, bytes] : recording.files) {
      const int inode = NewInode(bytes);
      durable_.files[path] = inode;
      const auto id = recording.file_ids.find(path);
      if (id != recording.file_ids.end()) by_file_id_[id->second] = inode;
    }
    durable_.directories = recording.directories;
  }

  // Events must come in recorded order: a flush settles just the writes and name changes that came
  // before it.
  void Apply(const RecordedEvent& event) {
    switch (event.kind) {
      case FileEvent::Kind::kCreate: {
        // The inode exists at once although its name is still pending, so writes find it by file
        // id and its data can be flushed before its name is durable.
        const int inode = NewInode({});
        // Overwrites an earlier entry, so when an id is used again for a new file, later writes go
        // to the new one.
        by_file_id_[event.file_id] = inode;
        AddName({.kind = event.kind, .path = event.path, .inode = inode}, event);
        break;
      }
      case FileEvent::Kind::kWrite:
        AddData(event, {.offset = event.offset, .bytes = event.bytes});
        break;
      case FileEvent::Kind::kTruncate:
        AddData(event, {.truncate = true, .offset = event.offset});
        break;
      case FileEvent::Kind::kSync: {
        Inode& inode = Data(event);
        // Flushing a file makes its data durable but not its name; that needs a flush of the
        // directory holding it.
        for (const DataOp& op : inode.pending) ApplyData(op, &inode.durable);
        inode.pending.clear();
        break;
      }
      case FileEvent::Kind::kDelete:
      case FileEvent::Kind::kRename:
      case FileEvent::Kind::kLink:
      case FileEvent::Kind::kMakeDirectory:
        AddName({.kind = event.kind, .path = event.path, .new_path = event.new_path}, event);
        break;
      case FileEvent::Kind::kSyncDirectory:
        FlushDirectory(event.path);
        break;
    }
  }

  // The inodes with writes that are not durable, in index order.
  std::vector<int> UnflushedInodes() const {
    std::vector<int> unflushed;
    for (std::size_t i = 0; i < inodes_.size(); ++i) {
      if (!inodes_[i].pending.empty()) unflushed.push_back(static_cast<int>(i));
    }
    return unflushed;
  }
  const std::vector<Inode>& inodes() const { return inodes_; }
  const std::vector<NameOp>& pending_names() const { return pending_names_; }
  const Names& durable() const { return durable_; }

 private:
  int NewInode(std::vector<std::uint8_t> bytes) {
    inodes_.push_back({.durable = std::move(bytes), .pending = {}});
    return static_cast<int>(inodes_.size()) - 1;
  }

  // The reference lasts only until the next NewInode, which may move the vector's elements. An
  // unknown id throws, since replaying without that write would give wrong trees.
  Inode& Data(const RecordedEvent& event) {
    const auto found = by_file_id_.find(event.file_id);
    if (found == by_file_id_.end()) {
      throw std::runtime_error("power cut: " + event.Describe() +
                               " changes a file the recording does not know");
    }
    return inodes_[static_cast<std::size_t>(found->second)];
  }

  void AddData(const RecordedEvent& event, DataOp op) {
    Inode& inode = Data(event);
    // The data of these files becomes durable at once, so it is never lost or torn. Their creation
    // and renames go through AddName like those of other files and can still be lost.
    if (always_kept_.count(event.path) != 0) {
      ApplyData(op, &inode.durable);
    } else {
      inode.pending.push_back(std::move(op));
    }
  }

  void AddName(NameOp op, const RecordedEvent& event) {
    // For a made directory this is its parent: making "www" waits for a flush of the root, "".
    op.unflushed.insert(DirectoryOf(op.path));
    if (!op.new_path.empty()) op.unflushed.insert(DirectoryOf(op.new_path));
    op.text = event.Describe();
    pending_names_.push_back(std::move(op));
  }

  // The name changes of `directory` become durable, in their order.
  void FlushDirectory(const std::string& directory) {
    std::vector<NameOp> still;
    for (NameOp& op : pending_names_) {
      // A change that needs two directories stays pending after the first flush with one left in
      // its set, and is applied by the second. Those that remain keep their order.
      op.unflushed.erase(directory);
      if (op.unflushed.empty()) {
        ApplyName(op, &durable_);
      } else {
        still.push_back(std::move(op));
      }
    }
    pending_names_ = std::move(still);
  }

  // A reference, so the set passed to the constructor must outlive the model.
  const std::set<std::string>& always_kept_;
  std::vector<Inode> inodes_;
  std::map<std::uint64_t, int> by_file_id_;
  Names durable_;
  std::vector<NameOp> pending_names_;
};

// Which of a file's unflushed writes reached the disk: for each one, none of it, all of it, or
// the sectors [first_piece, end_piece) of its 512-byte pieces.
struct DataChoice {
  // Must have one entry for each pending op of the inode it is used with, as FileBytes indexes it
  // by op.
  std::vector<char> kept{};  // one per pending op: 0 lost, 1 kept, 2 torn
  std::size_t torn_op = 0;
  std::size_t first_piece = 0;
  std::size_t end_piece = 0;
  std::string text{};
};

// The pieces of a write, cut at the sector boundaries of the file.
std::vector<std::pair<std::size_t, std::size_t>> Pieces(const DataOp& op, std::size_t sector) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // [begin, end) within op.bytes
  std::size_t begin = 0;
  while (begin < op.bytes.size()) {
    // Boundaries are counted from the start of the file, not of the write. With 512-byte sectors,
    // 600 bytes at offset 500 give [0, 12), [12, 524) and [524, 600): three pieces for a write
    // barely longer than one sector. A cut has no bytes and so no pieces.
    const std::uint64_t at = op.offset + begin;
    const std::size_t to_boundary = static_cast<std::size_t>(sector - at % sector);
    const std::size_t end = std::min(op.bytes.size(), begin + to_boundary);
    pieces.emplace_back(begin, end);
    begin = end;
  }
  return pieces;
}

// Rebuilds one file from its durable bytes and the pending ops that survive, in order. A null
// `choice` keeps them all.
std::vector<std::uint8_t> FileBytes(const Inode& inode, const DataChoice* choice,
                                    std::size_t sector) {
  std::vector<std::uint8_t> data = inode.durable;
  for (std::size_t i = 0; i < inode.pending.size(); ++i) {
    const DataOp& op = inode.pending[i];
    const char kept = choice == nullptr ? 1 : choice->kept[i];
    if (kept == 1) {
      ApplyData(op, &data);
    } else if (kept == 2) {
      const auto pieces = Pieces(op, sector);
      for (std::size_t p = choice->first_piece; p < choice->end_piece; ++p) {
        // Each surviving piece is applied as a small write at its own offset. If the first piece
        // is lost beyond the old end of the file, ApplyData leaves zeros in its place.
        DataOp part{.offset = op.offset + pieces[p].first,
                    .bytes = std::vector<std::uint8_t>(
                        op.bytes.begin() + static_cast<long>(pieces[p].first),
                        op.bytes.begin() + static_cast<long>(pieces[p].second))};
        ApplyData(part, &data);
      }
    }
  }
  return data;
}

// The ways one file's unflushed writes can reach the disk, besides "all" and "none".
std::vector<DataChoice> PartialChoices(const Inode& inode, std::size_t sector) {
  const std::size_t count = inode.pending.size();
  std::vector<DataChoice> choices;
  // The cut fell between two writes. Three pending writes give the prefixes 1 and 2; keeping 0 or
  // 3 is "none" or "all", which the caller adds.
  for (std::size_t prefix = 1; prefix < count; ++prefix) {
    DataChoice choice{.kept = std::vector<char>(count, 0)};
    std::fill(choice.kept.begin(), choice.kept.begin() + static_cast<long>(prefix), 1);
    choice.text = "the first " + std::to_string(prefix) + " of " + std::to_string(count) +
                  " unflushed writes kept";
    choices.push_back(std::move(choice));
  }
  // Writes may reach the disk out of order, so one can be lost while later ones survive. With a
  // single write this would be "none" again, hence count > 1. Losing the last one repeats the
  // longest prefix, and the caller drops such equal trees.
  for (std::size_t lost = 0; count > 1 && lost < count; ++lost) {
    DataChoice choice{.kept = std::vector<char>(count, 1)};
    choice.kept[lost] = 0;
    choice.text =
        "unflushed write " + std::to_string(lost + 1) + " of " + std::to_string(count) + " lost";
    choices.push_back(std::move(choice));
  }
  for (std::size_t torn = 0; torn < count; ++torn) {
    const DataOp& op = inode.pending[torn];
    // A cut is taken as done or not done, and a write within one sector has nothing to tear.
    if (op.truncate) continue;
    const std::size_t pieces = Pieces(op, sector).size();
    if (pieces < 2) continue;
    // The first sectors written and the rest lost, at a few points; or all but the first.
    std::set<std::size_t> ends = {1, pieces / 2, pieces - 1};
    for (std::size_t end : ends) {
      if (end == 0 || end >= pieces) continue;
      DataChoice choice{.kept = std::vector<char>(count, 1)};
      choice.kept[torn] = 2;
      choice.torn_op = torn;
      choice.first_piece = 0;
      choice.end_piece = end;
      // Here the power went during this write, so the writes after it are lost and those before it
      // are kept.
      std::fill(choice.kept.begin() + static_cast<long>(torn) + 1, choice.kept.end(), 0);
      choice.text = "unflushed write " + std::to_string(torn + 1) + " torn after " +
                    std::to_string(end) + " of its " + std::to_string(pieces) + " sectors";
      choices.push_back(std::move(choice));
    }
    DataChoice choice{.kept = std::vector<char>(count, 1)};
    choice.kept[torn] = 2;
    choice.torn_op = torn;
    // The reverse order: the later sectors and all the other writes got there, the first sector
    // did not.
    choice.first_piece = 1;
    choice.end_piece = pieces;
    choice.text = "the first sector of unflushed write " + std::to_string(torn + 1) + " lost";
    choices.push_back(std::move(choice));
  }
  return choices;
}

// Which unflushed name changes reached the disk.
struct NameChoice {
  std::vector<char> kept{};
  std::string text{};
};

// Entry i, for i up to the count, keeps the first i changes, so the first entry keeps none and
// entry `count` keeps all. PowerCutStates picks those two by position, so the single losses must
// come after them.
std::vector<NameChoice> NameChoices(const std::vector<NameOp>& pending) {
  const std::size_t count = pending.size();
  std::vector<NameChoice> choices;
  for (std::size_t prefix = 0; prefix <= count; ++prefix) {
    NameChoice choice{.kept = std::vector<char>(count, 0)};
    std::fill(choice.kept.begin(), choice.kept.begin() + static_cast<long>(prefix), 1);
    // An empty text means that nothing was lost, and callers then leave it out of the description.
    choice.text = prefix == count ? std::string()
                                  : "name changes from \"" + pending[prefix].text + "\" on lost";
    choices.push_back(std::move(choice));
  }
  // Stops before the last change, since losing only that one is already the prefix count - 1.
  // Three pending changes give 4 prefixes and 2 single losses.
  for (std::size_t lost = 0; count > 1 && lost + 1 < count; ++lost) {
    NameChoice choice{.kept = std::vector<char>(count, 1)};
    choice.kept[lost] = 0;
    choice.text = "name change \"" + pending[lost].text + "\" alone lost";
    choices.push_back(std::move(choice));
  }
  return choices;
}

// The other files' writes: each one either all kept or all lost.
std::vector<std::vector<char>> OtherChoices(std::size_t others) {
  std::vector<std::vector<char>> choices;
  // Tries every combination while that is cheap: 1, 2 or 4 choices for 0, 1 or 2 files. With no
  // other files the one choice is an empty vector, so the caller's loop still runs once.
  if (others <= 2) {
    for (std::size_t mask = 0; mask < (std::size_t{1} << others); ++mask) {
      std::vector<char> kept(others);
      for (std::size_t i = 0; i < others; ++i) kept[i] = (mask >> i) & 1 ? 1 : 0;
      choices.push_back(std::move(kept));
    }
    return choices;
  }
  // Beyond two files the number grows by two a file instead of doubling: all lost, all kept, and
  // each file alone kept or alone lost. Ten files give 22 choices, not 1024.
  choices.push_back(std::vector<char>(others, 0));
  choices.push_back(std::vector<char>(others, 1));
  for (std::size_t i = 0; i < others; ++i) {
    std::vector<char> only(others, 0);
    only[i] = 1;
    choices.push_back(only);
    std::vector<char> but(others, 1);
    but[i] = 0;
    choices.push_back(but);
  }
  return choices;
}

// A hash of the names and contents alone. The description and the step are left out, so the same
// tree reached at a later step has the same value. The sorted containers give the fields a fixed
// order.
std::uint64_t Fingerprint(const PowerCutState& state) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= 1099511628211ull;
    }
    // The length follows each field so that its limits count: "ab" then "c" must not hash like "a"
    // then "bc".
    const std::uint64_t length = size;
    for (int i = 0; i < 8; ++i) {
      hash ^= (length >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  for (const auto& [path, bytes] : state.files) {
    mix(path.data(), path.size());
    mix(bytes.data(), bytes.size());
  }
  for (const std::string& directory : state.directories) mix(directory.data(), directory.size());
  return hash;
}

std::string PointText(const Recording& recording, std::size_t events_done) {
  if (events_done == 0) return "before the first change";
  return "after step " + std::to_string(events_done) + " of " +
         std::to_string(recording.events.size()) + " (" +
         recording.events[events_done - 1].Describe() + ")";
}

// Builds the tree of one combination of choices.
PowerCutState BuildState(const Model& model, const NameChoice& names,
                         const std::map<int, const DataChoice*>& partial,
                         const std::map<int, bool>& whole, std::size_t sector) {
  // Starts from the durable names and applies the surviving changes in their recorded order. A
  // rename whose creation was lost finds no source and changes nothing.
  Names visible = model.durable();
  for (std::size_t i = 0; i < model.pending_names().size(); ++i) {
    if (names.kept[i]) ApplyName(model.pending_names()[i], &visible);
  }
  PowerCutState state;
  state.directories = visible.directories;
  for (const auto& [path, inode_index] : visible.files) {
    const std::string directory = DirectoryOf(path);
    // A file cannot be there when its directory is not, so it is dropped if the making of that
    // directory was lost. The root, "", is taken to exist.
    if (!directory.empty() && visible.directories.count(directory) == 0) continue;
    const Inode& inode = model.inodes()[static_cast<std::size_t>(inode_index)];
    // A partial choice goes first, then a "false" in `whole`, which leaves just the flushed bytes.
    // An inode in neither map keeps all its pending writes, so callers list only what may be lost.
    if (const auto chosen = partial.find(inode_index); chosen != partial.end()) {
      state.files[path] = FileBytes(inode, chosen->second, sector);
    } else if (const auto all = whole.find(inode_index); all != whole.end() && !all->second) {
      state.files[path] = inode.durable;
    } else {
      state.files[path] = FileBytes(inode, nullptr, sector);
    }
  }
  return state;
}

}  // namespace

std::string RecordedEvent::Describe() const {
  switch (kind) {
    case FileEvent::Kind::kCreate:
      return "create " + path;
    case FileEvent::Kind::kWrite:
      // For example "write KVOT2.DAT @512 +128": 128 bytes at offset 512. For a cut, `offset`
      // holds the new size.
      return "write " + path + " @" + std::to_string(offset) + " +" + std::to_string(bytes.size());
    case FileEvent::Kind::kTruncate:
      return "cut " + path + " to " + std::to_string(offset);
    case FileEvent::Kind::kSync:
      return "flush " + path;
    case FileEvent::Kind::kDelete:
      return "delete " + path;
    case FileEvent::Kind::kRename:
      return "rename " + path + " to " + new_path;
    case FileEvent::Kind::kLink:
      return "link " + path + " as " + new_path;
    case FileEvent::Kind::kMakeDirectory:
      return "make directory " + path;
    case FileEvent::Kind::kSyncDirectory:
      // The root's relative path is empty, so it is shown as ".".
      return "flush directory " + (path.empty() ? std::string(".") : path);
  }
  return "?";
}

// Takes the snapshot first and starts observing afterwards. The observer holds `this`, so the
// recorder must not move, and `files` must outlive it because Stop() uses the pointer.
FileRecorder::FileRecorder(std::string root, FaultFileSystem& files) : files_(&files) {
  recording_.root = Normal(root);
  // The tree as it is now (reading is no change).
  WalkTree(files, recording_.root, [&](const std::string& path, const NameFacts& facts) {
    bool inside = false;
    const std::string relative = Relative(recording_.root, path, &inside);
    if (facts.kind == NameFacts::Kind::kDirectory) {
      recording_.directories.insert(relative);
    } else if (facts.kind == NameFacts::Kind::kRegular) {
      recording_.files[relative] = ReadBytes(files, path);
      // Later events name a file by its id, and this is how the model ties a write to a file that
      // existed before the recording.
      recording_.file_ids[relative] = facts.id();
    }
  });
  files.SetObserver([this](const FileEvent& event) { Record(event); });
}

void FileRecorder::Record(const FileEvent& event) {
  if (!recording_now_) return;
  bool inside = false;
  RecordedEvent recorded{
      .kind = event.kind,
      .path = Relative(recording_.root, event.path, &inside),
      .file_id = event.file_id,
      .offset = event.offset,
      .bytes = std::vector<std::uint8_t>(event.bytes.begin(), event.bytes.end())};
  // Stays true for an event with no second path, which is then judged by its first path alone.
  bool new_inside = true;
  if (!event.new_path.empty()) {
    recorded.new_path = Relative(recording_.root, event.new_path, &new_inside);
  }
  // A rename or link with one end outside the root counts as outside too. Such an event is listed
  // with its full paths and kept out of `events`, as the replay knows only names below the root.
  if (!inside || !new_inside) {
    recorded.path = event.path;
    recorded.new_path = event.new_path;
    recording_.outside.push_back(recorded.Describe());
    return;
  }
  recording_.events.push_back(std::move(recorded));
}

FileRecorder::~FileRecorder() { Stop(); }

void FileRecorder::Stop() {
  // A second call does nothing, so the destructor, after an explicit Stop(), does not remove an
  // observer that someone else has set in the meantime.
  if (!recording_now_) return;
  recording_now_ = false;
  files_->SetObserver(nullptr);
}

// Returns how many distinct trees were visited, counting the one at which `visit` asked to stop.
std::size_t PowerCutStates(const Recording& recording, const PowerCutOptions& options,
                           const std::function<bool(const PowerCutState&)>& visit) {
  Model model(recording, options.always_kept);
  // Shared by all the points, so a tree is offered just once, described by the earliest examined
  // point and choice that give it.
  std::set<std::uint64_t> seen;
  std::size_t visited = 0;
  const std::size_t last = std::min(options.last_event, recording.events.size());
  // `done` is the number of events already applied, so n events have n + 1 points, the first being
  // the untouched tree.
  for (std::size_t done = 0; done <= last; ++done) {
    if (done > 0) model.Apply(recording.events[done - 1]);
    // Tested after Apply, since skipped events still shape the model for the points that follow.
    if (done < options.first_event) continue;

    const std::string point = PointText(recording, done);
    const auto offer = [&](PowerCutState state, const std::string& lost) {
      state.events_done = done;
      const std::uint64_t fingerprint = Fingerprint(state);
      // A repeated tree returns true, which means "go on"; false comes only from the visitor.
      if (!seen.insert(fingerprint).second) return true;
      state.description = point + (lost.empty() ? "" : ", " + lost);
      ++visited;
      return visit(state);
    };

    const std::vector<int> unflushed = model.UnflushedInodes();
    const std::vector<NameChoice> names = NameChoices(model.pending_names());
    const NameChoice& all_names = names[model.pending_names().size()];
    const NameChoice& no_names = names[0];
    // A name for the descriptions only: a durable one if there is one, else the name the file was
    // created under. Pending renames are not followed.
    const auto path_of = [&model](int inode) {
      for (const auto& [path, index] : model.durable().files) {
        if (index == inode) return path;
      }
      for (const NameOp& op : model.pending_names()) {
        if (op.inode == inode) return op.path;
      }
      return std::string("a file");
    };

    // Every way of losing name changes, with every file's writes all kept or all lost.
    for (const NameChoice& name_choice : names) {
      for (const bool kept : {true, false}) {
        std::map<int, bool> whole;
        // With nothing unflushed both passes build the same tree, and the second is dropped as
        // already seen.
        for (int inode : unflushed) whole[inode] = kept;
        std::string lost = name_choice.text;
        if (!kept && !unflushed.empty())
          lost += std::string(lost.empty() ? "" : ", ") + "every unflushed write lost";
        if (!offer(BuildState(model, name_choice, {}, whole, options.sector_size), lost)) {
          return visited;
        }
      }
    }
    // Each file's writes lost or kept in part, the other files' all kept or all lost, with
    // the name changes all kept or all lost.
    for (std::size_t i = 0; i < unflushed.size(); ++i) {
      const int inode = unflushed[i];
      std::vector<int> others;
      for (int other : unflushed) {
        if (other != inode) others.push_back(other);
      }
      std::vector<DataChoice> choices =
          PartialChoices(model.inodes()[static_cast<std::size_t>(inode)], options.sector_size);
      const std::size_t pending_count =
          model.inodes()[static_cast<std::size_t>(inode)].pending.size();
      // PartialChoices leaves out "all" and "none"; they are added here so that this file, whole
      // or untouched, is also combined with every choice for the others.
      choices.push_back({.kept = std::vector<char>(pending_count, 1), .text = ""});
      choices.push_back(
          {.kept = std::vector<char>(pending_count, 0), .text = "every unflushed write lost"});
      for (const DataChoice& choice : choices) {
        for (const std::vector<char>& other_kept : OtherChoices(others.size())) {
          std::map<int, bool> whole;
          std::string others_text;
          for (std::size_t o = 0; o < others.size(); ++o) {
            whole[others[o]] = other_kept[o] != 0;
            if (!other_kept[o])
              others_text += ", the unflushed writes of " + path_of(others[o]) + " lost";
          }
          // Only the two extremes of the name changes are tried here, to bound the product. A file
          // with three pending one-sector writes has 5 partial choices plus these 2; with one
          // other unflushed file and both extremes that makes 7 x 2 x 2 = 28 trees before repeats
          // are dropped.
          for (const NameChoice* name_choice : {&all_names, &no_names}) {
            std::string lost = path_of(inode) + ": " +
                               (choice.text.empty() ? "every unflushed write kept" : choice.text) +
                               others_text;
            if (!name_choice->text.empty()) lost += ", " + name_choice->text;
            if (!offer(
                    BuildState(model, *name_choice, {{inode, &choice}}, whole, options.sector_size),
                    lost)) {
              return visited;
            }
          }
        }
      }
    }
  }
  return visited;
}

// The tree with no power cut: every write and name change is kept, flushed or not. The empty maps
// make BuildState keep all the data, and the sector size has no effect because nothing is torn.
PowerCutState FinalState(const Recording& recording) {
  // A named variable because the model keeps a reference to it; a temporary would be gone after
  // the constructor.
  const std::set<std::string> none;
  Model model(recording, none);
  for (const RecordedEvent& event : recording.events) model.Apply(event);
  NameChoice all{.kept = std::vector<char>(model.pending_names().size(), 1)};
  PowerCutState state = BuildState(model, all, {}, {}, 512);
  state.events_done = recording.events.size();
  state.description = "after every change";
  return state;
}

void Materialize(const PowerCutState& state, FileSystem& files, const std::string& root) {
  // Clears what an earlier state left, so that only this state's files are found. Directories come
  // before files, which need them.
  RemoveBelow(files, root);
  for (const std::string& directory : state.directories) {
    MakeDirectories(files, root + "/" + directory);
  }
  for (const auto& [path, bytes] : state.files) WriteBytes(files, root + "/" + path, bytes);
}

void Materialize(const PowerCutState& state, const std::string& root) {
  // Deletes everything in `root`, so it must be a scratch directory, and it must exist or the
  // iterator throws.
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) fs::remove_all(entry);
  for (const std::string& directory : state.directories) {
    fs::create_directories(fs::path(root) / directory);
    // Set explicitly, as the mode given at creation depends on the umask of the process.
    fs::permissions(fs::path(root) / directory, fs::perms(0755));
  }
  for (const auto& [path, bytes] : state.files) {
    const fs::path file = fs::path(root) / path;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    // Closing writes out the buffered bytes, so a full disk may show only now; the check has to
    // come after it.
    out.close();
    if (!out) throw std::runtime_error("power cut: cannot write " + file.string());
    fs::permissions(file, fs::perms(0644));
  }
}

}  // namespace kvot::testing
