#include "config_editor/config_check.h"

#include <utility>

#include "config_editor/configuration_file.h"
#include "config_editor/default_screens.h"
#include "config_editor/path_screens.h"
#include "msgbase/jam_area_path.h"
#include "platform/cp437.h"
#include "platform/directory_access.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/text_format.h"
#include "shared/door_files.h"
#include "shared/night_files.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// The editor's own words for a directory that is not there.
constexpr std::string_view kNoDirectory = "Directory Does Not Exist";

std::string Label(std::string_view label) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return std::string(label);
}

// Why `directory` will not do, or nothing.  `writable`: files are to be created in it.
std::string DirectoryProblem(FileSystem& files, const std::string& directory, bool writable) {
  const int rc = WritableDirectory(files, directory);
  switch (rc) {
    case dos::kOk:
      return "";
    case dos::kBadDrive:
      return DosErrorDescription(rc);
    case dos::kPathNotFound:
      return FileExists(files, directory) ? "not a directory" : std::string(kNoDirectory);
    case dos::kWriteProtected:
      return writable ? "on a read-only file system" : "";
    default:
      return writable ? "not writable" : "";
  }
}

// "Label: C:\RA\ (mapped to /srv/bbs/c/RA): problem".
std::string PathLine(FileSystem& files, std::string_view label, const std::string& path,
                     const std::string& problem) {
  return Label(label) + ": " + Cp437ToUtf8(DescribePath(files, path)) + ": " + problem;
}

// A directory field as the editor's directory check tests it; true when it told a problem.
bool CheckDirectoryField(FileSystem& files, std::string_view label, const std::string& path,
                         std::vector<std::string>* problems) {
  const DirectoryTest test = DirectoryToTest(path);
  if (!test.tested) return false;
  const std::size_t before = problems->size();
  if (test.path != path) {
    problems->push_back(PathLine(files, label, path,
                                 std::string("does not end with ") + PathSeparatorOf(path) +
                                     " (file names are appended to it as it stands)"));
  }
  const std::string problem = DirectoryProblem(files, test.directory, false);
  if (!problem.empty()) problems->push_back(PathLine(files, label, test.directory, problem));
  return problems->size() != before;
}

void CheckRange(std::string_view label, long value, long lowest, long highest,
                std::vector<std::string>* problems) {
  if (value >= lowest && value <= highest) return;
  problems->push_back(Label(label) + ": " + Decimal(value) + " is not between " + Decimal(lowest) +
                      " and " + Decimal(highest));
}

// The directory a JAM area's files are in: its path up to the last separator.
std::string JamDirectory(const std::string& area) {
  const std::size_t separator = area.find_last_of("\\/");
  if (separator != std::string::npos) return area.substr(0, separator + 1);
  return HasDriveLetter(area) ? area.substr(0, 2) : std::string(".");
}

// The directory that a directory field names: as the directory check tests it, or the path
// itself when it is too short to be tested.
std::string DirectoryOf(const std::string& path) {
  const DirectoryTest test = DirectoryToTest(path);
  return test.tested ? test.directory : path;
}

// The place the chosen format posts the reports to: named, and a directory that exists (the
// checks of the directory fields have told already when the Hudson directory does not) and
// that the reports can be written to.
void CheckPostingPlace(FileSystem& files, const ConfigRecord& config,
                       std::vector<std::string>* problems) {
  const std::vector<EntryField> items = OldQuestionFields();
  const std::uint8_t format = config.OldQuestionFormat();
  if (format == 0) return;
  if (format > 3) {
    problems->push_back(Label(items[0].label) + ": " + Decimal(format) +
                        " is not one of 0 (None), 1 (Hudson Message Base), 2 (JAM), 3 (Fido "
                        "*.MSG)");
    return;
  }
  if (format == 1) {
    CheckRange(items[1].label, config.HudsonBoard(), kHudsonBoardLowest, kHudsonBoardHighest,
               problems);
  }
  const std::string label =
      format == 1 ? Label(PathFields()[3].entry.label) : Label(items[format == 2 ? 2 : 3].label);
  const std::string path = config.OldQuestionPath();
  if (path.empty()) {
    problems->push_back(label + ": empty, but \"" + Label(items[0].label) + "\" is " +
                        OldQuestionFormatName(format));
    return;
  }
  std::string directory;
  bool existence_told = false;
  if (format == 2) {
    if (const std::string problem = msg::JamAreaPathProblem(files, path); !problem.empty()) {
      problems->push_back(PathLine(files, label, path, problem));
    }
    directory = JamDirectory(path);
  } else {
    directory = DirectoryOf(path);
    if (format == 3) CheckDirectoryField(files, label, path, problems);
    existence_told = DirectoryToTest(path).tested;
  }
  const std::string problem = DirectoryProblem(files, directory, true);
  if (problem.empty()) return;
  if (existence_told && !DirectoryProblem(files, directory, false).empty()) return;
  problems->push_back(PathLine(files, label, directory, problem));
}

// "; ztk ends with 4": what the night does about a problem.
std::string NightEnds(int code) { return "; ztk ends with " + Decimal(code); }

// The label of the path field that holds `field`.
std::string PathLabel(const StringField& field) {
  for (const PathField& path_field : PathFields()) {
    if (path_field.field.offset == field.offset) return Label(path_field.entry.label);
  }
  return "";
}

// The user files, as the night opens them and checks their fit with "BBS Software" before it
// writes anything.  Only for a BbsSoftware of 1 or 2: the night reads no user file otherwise.
void CheckUserFiles(FileSystem& files, const ConfigRecord& config,
                    ConfigurationFindings* findings) {
  if (BbsUserRecordSize(config.BbsSoftware()) == 0) return;
  const std::string label = PathLabel(ConfigRecord::kUserFilesPath);
  bool opened = true;
  for (const auto& [name, open] : {std::pair{kUserIndexFileName, &OpenUserIndexFile},
                                   std::pair{kUsersFileName, &OpenUsersFile}}) {
    RecordFile file(files);
    if (const Status rc = open(file, config); !rc.ok()) {
      findings->problems.push_back(PathLine(files, label, config.UserFilesPath() + name,
                                            "cannot open: " + rc.DosMeaning() + NightEnds(4)));
      opened = false;
    }
  }
  UserFileSizes sizes;
  if (opened && TakeUserFileSizes(files, config, &sizes) &&
      !UserFilesFit(sizes, BbsUserRecordSize(config.BbsSoftware()))) {
    findings->problems.push_back(Cp437ToUtf8(UserFilesMismatchLine(files, config, sizes)) +
                                 NightEnds(8));
  }
}

// The door's data files, as the night opens them.  The door makes each on its first call, so
// one that is missing (or a KVOT1.DAT without a user yet) is a warning: the night fails only
// until then.
void CheckDataFiles(FileSystem& files, const ConfigRecord& config,
                    ConfigurationFindings* findings) {
  const std::string label = PathLabel(ConfigRecord::kDataPath);
  const struct {
    const char* name;
    Status (*open)(RecordFile&, const ConfigRecord&);
    std::uint16_t record_size;
    bool needs_a_record;  // the night ends with 5 without one
  } data_files[] = {{kUserVoteFileName, &OpenUserVoteFile, UserVoteRecord::kSize, true},
                    {kQuestionFileName, &OpenQuestionFile, QuestionRecord::kSize, false}};
  for (const auto& file : data_files) {
    const std::string path = config.DataPath() + file.name;
    RecordFile opened(files);
    const Status rc = file.open(opened, config);
    // Without KVOT1.DAT the night ends with 5; without KVOT2.DAT with its DOS error.
    const int night_code = file.needs_a_record ? 5 : rc.dos_error();
    if (rc == dos::kFileNotFound) {
      findings->warnings.push_back(
          PathLine(files, label, path,
                   "not found; the door makes it on its first call; until then ztk "
                   "ends with " +
                       Decimal(night_code)));
      continue;
    }
    if (!rc.ok()) {
      findings->problems.push_back(
          PathLine(files, label, path, "cannot open: " + rc.DosMeaning() + NightEnds(night_code)));
      continue;
    }
    std::uint64_t size = 0;
    if (!file.needs_a_record || opened.file().Size(&size) != dos::kOk || size >= file.record_size) {
      continue;
    }
    if (size == 0) {
      findings->warnings.push_back(
          PathLine(files, label, path,
                   "holds no user yet; the door adds one on a user's first call; "
                   "until then ztk ends with 5"));
    } else {
      findings->problems.push_back(PathLine(files, label, path,
                                            Decimal(static_cast<long long>(size)) +
                                                " bytes, not one whole record of " +
                                                Decimal(file.record_size) + NightEnds(5)));
    }
  }
}

// The maintenance log: its directory must exist and take the log, or the log must be one the
// night can append to.
void CheckMaintenanceLog(FileSystem& files, const ConfigRecord& config,
                         ConfigurationFindings* findings) {
  const std::string label = PathLabel(ConfigRecord::kMaintLogPath);
  const std::string path = config.MaintLogPath();
  if (path.empty()) {
    findings->problems.push_back(label + ": empty, but ztk writes its log there");
    return;
  }
  if (DirectoryExists(files, path)) {
    findings->problems.push_back(PathLine(
        files, label, path, "names a directory, not the log file; ztk cannot append to it"));
    return;
  }
  const Status rc = MayWriteMaintenanceLog(files, config);
  if (rc.ok()) return;
  const std::string reason = rc == dos::kPathNotFound ? std::string("its directory does not exist")
                             : rc == dos::kBadDrive   ? rc.DosMeaning()
                                                      : "cannot be written: " + rc.DosMeaning();
  findings->problems.push_back(PathLine(files, label, path, reason + NightEnds(rc.dos_error())));
}

}  // namespace

ConfigurationFindings CheckConfigurationFindings(FileSystem& files, const std::string& path,
                                                 const ConfigReading& reading) {
  const std::string file = DescribePath(files, path);  // named on the command line: not CP437
  switch (reading.outcome) {
    case ConfigReading::Outcome::kRead:
      break;
    case ConfigReading::Outcome::kCannotOpen:
      return {{file + ": cannot open: " + reading.failure.DosMeaning()}, {}};
    case ConfigReading::Outcome::kCannotRead:
      return {{file + ": cannot read: " + reading.failure.DosMeaning()}, {}};
    case ConfigReading::Outcome::kLockTimeout:
      return {{file + ": File Lock Timeout: locked by another program"}, {}};
    case ConfigReading::Outcome::kShort:
      return {{file + ": " + Decimal(static_cast<long long>(reading.size)) +
               " bytes, less than one configuration record of " + Decimal(ConfigRecord::kSize)},
              {}};
  }

  ConfigurationFindings findings;
  std::vector<std::string>& problems = findings.problems;
  if (reading.size != ConfigRecord::kSize) {
    problems.push_back(file + ": " + Decimal(static_cast<long long>(reading.size)) +
                       " bytes, not one configuration record of " + Decimal(ConfigRecord::kSize) +
                       " (the editor's save cuts the rest)");
  }
  const ConfigRecord& config = reading.record;
  const std::uint16_t software = config.BbsSoftware();
  if (software != 1 && software != 2) {
    problems.push_back("BBS Software: " + Decimal(software) +
                       " is neither 1 (Remote Access 1.11) nor 2 (Remote Access 2.0)");
  }
  bool user_files_told = false;
  bool data_files_told = false;
  for (const PathField& field : PathFields()) {
    if (field.check_directory &&
        CheckDirectoryField(files, field.entry.label, config.Get(field.field), &problems)) {
      user_files_told =
          user_files_told || field.field.offset == ConfigRecord::kUserFilesPath.offset;
      data_files_told = data_files_told || field.field.offset == ConfigRecord::kDataPath.offset;
    }
  }
  for (const DefaultsField& field : DefaultsFields()) {
    if (field.kind == FieldKind::kSigned) {
      CheckRange(field.entry.label, config.Get(field.signed_number), field.lowest, field.highest,
                 &problems);
    } else if (field.kind == FieldKind::kUnsigned) {
      CheckRange(field.entry.label, config.Get(field.unsigned_number), field.lowest, field.highest,
                 &problems);
    }
  }
  CheckPostingPlace(files, config, &problems);
  // What the night needs, unless the directory's own line has told why it will fail.
  if (!user_files_told) CheckUserFiles(files, config, &findings);
  if (!data_files_told) CheckDataFiles(files, config, &findings);
  CheckMaintenanceLog(files, config, &findings);
  return findings;
}

int CheckConfiguration(Env& env, const std::string& path, std::ostream& out) {
  const ConfigurationFindings findings = CheckConfigurationFindings(
      env.files, path, ReadConfiguration(env.files, path, EditorLockRetry(env.sleeper)));
  for (const std::string& problem : findings.problems) out << problem << '\n';
  for (const std::string& warning : findings.warnings) out << "warning: " << warning << '\n';
  if (!out.flush() || !findings.problems.empty()) return kCheckFoundProblems;
  return findings.warnings.empty() ? 0 : kCheckFoundWarningsOnly;
}

}  // namespace kvot
