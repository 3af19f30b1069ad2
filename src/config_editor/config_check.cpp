#include "config_editor/config_check.h"

#include "config_editor/configuration_file.h"
#include "config_editor/default_screens.h"
#include "config_editor/path_screens.h"
#include "msgbase/jam_area_path.h"
#include "platform/cp437.h"
#include "platform/date_picture.h"
#include "platform/directory_access.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace kvot {
namespace {

// The editor's own words for a directory that is not there.
constexpr std::string_view kNoDirectory = "Directory Does Not Exist";

std::string Label(std::string_view label) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return std::string(label);
}

// Why `directory` will not do, or nothing.  `writable`: files are to be created in it.
std::string DirectoryProblem(const std::string& directory, bool writable) {
  const int rc = WritableDirectory(directory);
  switch (rc) {
    case dos::kOk:
      return "";
    case dos::kBadDrive:
      return DosErrorDescription(rc);
    case dos::kPathNotFound:
      return FileExists(directory) ? "not a directory" : std::string(kNoDirectory);
    case dos::kWriteProtected:
      return writable ? "on a read-only file system" : "";
    default:
      return writable ? "not writable" : "";
  }
}

// "Label: C:\RA\ (mapped to /srv/bbs/c/RA): problem".
std::string PathLine(std::string_view label, const std::string& path, const std::string& problem) {
  return Label(label) + ": " + Cp437ToUtf8(DescribePath(path)) + ": " + problem;
}

// A directory field as the editor's directory check tests it.
void CheckDirectoryField(std::string_view label, const std::string& path,
                         std::vector<std::string>* problems) {
  const DirectoryTest test = DirectoryToTest(path);
  if (!test.tested) return;
  if (test.path != path) {
    problems->push_back(PathLine(label, path,
                                 std::string("does not end with ") + PathSeparatorOf(path) +
                                     " (file names are appended to it as it stands)"));
  }
  const std::string problem = DirectoryProblem(test.directory, false);
  if (!problem.empty()) problems->push_back(PathLine(label, test.directory, problem));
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
void CheckPostingPlace(const ConfigRecord& config, std::vector<std::string>* problems) {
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
    if (const std::string problem = msg::JamAreaPathProblem(path); !problem.empty()) {
      problems->push_back(PathLine(label, path, problem));
    }
    directory = JamDirectory(path);
  } else {
    directory = DirectoryOf(path);
    if (format == 3) CheckDirectoryField(label, path, problems);
    existence_told = DirectoryToTest(path).tested;
  }
  const std::string problem = DirectoryProblem(directory, true);
  if (problem.empty()) return;
  if (existence_told && !DirectoryProblem(directory, false).empty()) return;
  problems->push_back(PathLine(label, directory, problem));
}

}  // namespace

std::vector<std::string> ConfigurationProblems(const std::string& path,
                                               const ConfigReading& reading) {
  const std::string file = DescribePath(path);  // named on the command line: not CP437
  switch (reading.outcome) {
    case ConfigReading::Outcome::kRead:
      break;
    case ConfigReading::Outcome::kCannotOpen:
      return {file + ": cannot open: " + DosErrorDescription(reading.error)};
    case ConfigReading::Outcome::kCannotRead:
      return {file + ": cannot read: " + DosErrorDescription(reading.error)};
    case ConfigReading::Outcome::kLockTimeout:
      return {file + ": File Lock Timeout: locked by another program"};
    case ConfigReading::Outcome::kShort:
      return {file + ": " + Decimal(static_cast<long long>(reading.size)) +
              " bytes, less than one configuration record of " + Decimal(ConfigRecord::kSize)};
  }

  std::vector<std::string> problems;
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
  for (const PathField& field : PathFields()) {
    if (field.check_directory) {
      CheckDirectoryField(field.entry.label, config.Get(field.field), &problems);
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
  CheckPostingPlace(config, &problems);
  return problems;
}

int CheckConfiguration(const std::string& path, std::ostream& out) {
  const std::vector<std::string> problems =
      ConfigurationProblems(path, ReadConfiguration(path, EditorLockRetry()));
  for (const std::string& problem : problems) out << problem << '\n';
  return problems.empty() && out.flush() ? 0 : 1;
}

}  // namespace kvot
