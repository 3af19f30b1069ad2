/*
 * Turns a configuration record into labelled text lines and prints them for a caller that has no
 * terminal. PrintConfiguration reads the record, settles which record to show from the outcome of
 * that reading, and hands it to ConfigurationLines. That function walks the same field tables the
 * editor's screens use, so labels and order come from there and not from here. Values go to `out`
 * and notes or failures to `err`, which keeps redirected output free of messages.
 */
#include "config_editor/config_print.h"

#include "config_editor/configuration_file.h"
#include "config_editor/default_screens.h"
#include "config_editor/path_screens.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/text_format.h"
#include "shared/config_reading.h"

namespace kvot {
namespace {

// SaveConfiguration ends with the same number on a lock timeout, but from its own constant, so a
// change here has to be made there too.
constexpr int kLockTimeoutExitCode = 3;

// "Label: value"; the labels that end with a blank on the screen lose it here.
std::string Line(std::string_view label, std::string_view value) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  std::string line(label);
  line += ':';
  if (!value.empty()) {
    line += ' ';
    line += value;
  }
  return line;
}

std::string BbsSoftwareName(std::uint16_t software) {
  if (software == 1 || software == 2) {
    // Software numbers start at 1 and the items at 0, so 2 picks item 1. The range test above must
    // come first: 0 would wrap to a huge index.
    std::string name = BbsSoftwareItems()[software - 1U];
    while (name.back() == ' ') name.pop_back();
    return name;
  }
  return "Unknown (" + Decimal(software) + ")";
}

// A flag byte other than 0 or 1 still counts as set, but its number is shown as well: 255 gives
// "Yes (255)".
std::string YesNo(std::uint8_t flag) {
  if (flag == 0) return "No";
  if (flag == 1) return "Yes";
  return "Yes (" + Decimal(flag) + ")";
}

}  // namespace

std::vector<std::string> ConfigurationLines(const ConfigRecord& config) {
  std::vector<std::string> lines = {Line("BBS Software", BbsSoftwareName(config.BbsSoftware()))};
  for (const PathField& field : PathFields()) {
    lines.push_back(Line(field.entry.label, Cp437ToUtf8(config.Get(field.field))));
  }
  for (const DefaultsField& field : DefaultsFields()) {
    switch (field.kind) {
      case FieldKind::kText:
        lines.push_back(Line(field.entry.label, Cp437ToUtf8(config.Get(field.text))));
        if (field.entry.key == kCoSysopNameItem) {
          lines.push_back(Line("Co-Sysop Enabled", YesNo(config.CoSysopEnabled())));
        }
        break;
      case FieldKind::kSigned:
        lines.push_back(Line(field.entry.label, Decimal(config.Get(field.signed_number))));
        break;
      case FieldKind::kUnsigned:
        lines.push_back(Line(field.entry.label, Decimal(config.Get(field.unsigned_number))));
        break;
      // Every sub-screen other than the mandatory flags is printed as the old-question settings,
      // so a further sub-screen in the table would need its own branch here.
      case FieldKind::kSubScreen:
        if (field.entry.key == kMandatoryFlagsItem) {
          for (int set = 0; set < ConfigRecord::kFlagSets; ++set) {
            lines.push_back(Line(FlagSetLabel(set), FlagText(config.MandatoryFlags(set))));
          }
        } else {
          // The labels are taken by position: format, Hudson board, JAM path, Fido path.
          // Reordering OldQuestionFields would put labels beside the wrong values.
          const std::vector<EntryField> items = OldQuestionFields();
          lines.push_back(Line(items[0].label, OldQuestionFormatName(config.OldQuestionFormat())));
          lines.push_back(Line(items[1].label, Decimal(config.HudsonBoard())));
          lines.push_back(Line(items[2].label, Cp437ToUtf8(config.JamPath())));
          lines.push_back(Line(items[3].label, Cp437ToUtf8(config.FidoPath())));
        }
        break;
    }
  }
  return lines;
}

int PrintConfiguration(Env& env, const std::string& path, std::ostream& out, std::ostream& err) {
  const ConfigReading reading = ReadConfiguration(env.files, path, EditorLockRetry(env.sleeper));
  // A copy, because a short file has its record replaced by the defaults below.
  ConfigRecord config = reading.record;
  switch (reading.outcome) {
    case ConfigReading::Outcome::kRead:
      break;
    case ConfigReading::Outcome::kShort:
      err << "kvotcfg: " << DescribePath(env.files, path) << " holds " << reading.size
          << " bytes, less than a configuration record: these are the values of a new "
             "configuration.\n";
      config = ConfigRecord::NewConfiguration();
      break;
    case ConfigReading::Outcome::kLockTimeout:
      err << "kvotcfg: File Lock Timeout. " << DescribePath(env.files, path)
          << " is locked by another program.\n";
      return kLockTimeoutExitCode;
    case ConfigReading::Outcome::kCannotOpen:
      err << "kvotcfg: cannot open " << DescribePath(env.files, path) << ": "
          << reading.failure.DosMeaning() << "\n";
      return reading.failure.dos_error();
    case ConfigReading::Outcome::kCannotRead:
      err << "kvotcfg: cannot read " << DescribePath(env.files, path) << ": "
          << reading.failure.DosMeaning() << "\n";
      return reading.failure.dos_error();
  }
  for (const std::string& line : ConfigurationLines(config)) out << line << '\n';
  // Flushing brings out errors still hidden by buffering, and the test also catches a failure left
  // on the stream by an earlier line.
  if (!out.flush()) {
    err << "kvotcfg: cannot write to standard output: " << DosErrorDescription(dos::kDiskWriteError)
        << "\n";
    return dos::kDiskWriteError;
  }
  return 0;
}

}  // namespace kvot
