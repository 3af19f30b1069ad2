#include "config_editor/default_screens.h"

#include <array>
#include <vector>

#include "config_editor/entry_screen.h"
#include "config_editor/path_screens.h"
#include "config_editor/screen_conventions.h"
#include "platform/date_picture.h"
#include "platform/ui/number_editor.h"
#include "platform/ui/picture_editor.h"

namespace kvot {
namespace {

enum class FieldKind { kText, kSigned, kUnsigned, kSubScreen };

struct DefaultsField {
  EntryField entry;
  FieldKind kind;
  StringField text{0, 0};  // kText
  std::size_t offset = 0;  // kSigned, kUnsigned
  int width = 0;           // number fields
  long lowest = 0;
  long highest = 0;
};

constexpr int kDefaultsValueColumn = 32;
constexpr int kDefaultsValueWidth = 40;
constexpr int kNameLength = 40;

const std::vector<DefaultsField>& DefaultsFields() {
  static const std::vector<DefaultsField> fields = {
      {{"Sysop's Name", 1, 1, 201, "Name of Sysop"}, FieldKind::kText, ConfigRecord::kSysopName},
      {{"BBS Name", 2, 1, 202, "Name of BBS"}, FieldKind::kText, ConfigRecord::kBbsName},
      {{"Co-Sysop Name", 3, 1, 203,
        "Name of Co-Sysop: If left blank, then this function is disabled.",
        "If a name is entered, then that user is given access to Sysop functions."},
       FieldKind::kText,
       ConfigRecord::kCoSysopName},
      {{"Node Number", 4, 1, 204, "Node Number for which this configuration file will be used.",
        "Must be between 0 and 255."},
       FieldKind::kSigned,
       {0, 0},
       ConfigRecord::kNodeNumberOffset,
       3,
       0,
       255},
      {{"Inactivity Timeout", 5, 1, 205, "Inactivity Time before program hangs up on user.",
        "Must be between 2 and 99 minutes."},
       FieldKind::kSigned,
       {0, 0},
       ConfigRecord::kInactivityTimeoutOffset,
       2,
       2,
       99},
      {{"New Question Security Level", 6, 1, 206, "Security level required to add a new question.",
        "If set to 0, then all users will be able to add new answers."},
       FieldKind::kUnsigned,
       {0, 0},
       ConfigRecord::kNewQuestionSecurityOffset,
       5,
       0,
       65535},
      {{"Set Mandatory Flags", 7, 1, 207, "Change flags for mandatory voting."},
       FieldKind::kSubScreen},
      {{"Days to Run Questions", 8, 0, 208,
        "Number of days to keep questions, 0 disables this function.",
        "Must be between 0 and 365."},
       FieldKind::kSigned,
       {0, 0},
       ConfigRecord::kDaysToRunOffset,
       3,
       0,
       365},
      {{"Old Question Save Format ", 9, 0, 209,
        "Format to keep old questions in after the are deleted from the data file.",
        "None, Hudson Message Base, JAM, or Fido *.MSG."},
       FieldKind::kSubScreen},
  };
  return fields;
}

std::string ValueText(const ConfigRecord& config, const DefaultsField& field) {
  switch (field.kind) {
    case FieldKind::kText:
      return config.String(field.text);
    case FieldKind::kSigned:
      return Decimal(config.SignedWord(field.offset));
    case FieldKind::kUnsigned:
      return Decimal(config.Word(field.offset));
    case FieldKind::kSubScreen:
      return CenterText("<SUB-MENU>", kDefaultsValueWidth);
  }
  return "";
}

// The line editor of the defaults and old-question screens; the paths of the latter keep the
// case of a host path.
constexpr LineEditorOptions kNarrowLineEditor{.scroll_width = 35, .extra_cursor_column = false};
constexpr LineEditorOptions kNarrowPathEditor{
    .scroll_width = 35, .extra_cursor_column = false, .host_paths_keep_case = true};

}  // namespace

std::string OldQuestionFormatName(std::uint8_t format) {
  switch (format) {
    case 0:
      return "None";
    case 1:
      return "Hudson Message Base";
    case 2:
      return "JAM";
    case 3:
      return "Fido *.MSG";
    default:
      return "Unknown (" + Decimal(format) + ")";
  }
}

void EditDefaults(Editor& editor) {
  ConfigRecord& config = editor.config;
  std::vector<EntryField> entries;
  for (const DefaultsField& field : DefaultsFields()) entries.push_back(field.entry);
  EntryScreen screen(editor, EntryScreenOptions{.left = 2,
                                                .top = 6,
                                                .right = 76,
                                                .bottom = 16,
                                                .title = "Path Configuration",
                                                .menu_width = 20,
                                                .menu_height = 9,
                                                .label_width = 30,
                                                .fields = entries,
                                                .line_editor = kNarrowLineEditor});
  MenuCommand command = MenuCommand::kNone;
  do {
    for (const DefaultsField& field : DefaultsFields()) {
      screen.DrawValue(field.entry.row, kDefaultsValueColumn, ValueText(config, field),
                       kDefaultsValueWidth);
    }
    const Menu::Choice choice = screen.Choose();
    command = choice.command;
    if (command != MenuCommand::kChoose) continue;
    for (const DefaultsField& field : DefaultsFields()) {
      if (field.entry.key != choice.key) continue;
      const int row = screen.ScreenRow(field.entry.row);
      const int column = screen.ScreenColumn(kDefaultsValueColumn);
      switch (field.kind) {
        case FieldKind::kText: {
          std::string value = config.String(field.text);
          screen.EditText(field.entry.row, kDefaultsValueColumn, kNameLength, &value);
          config.SetString(field.text, value);
          break;
        }
        case FieldKind::kSigned: {
          std::int16_t value = config.SignedWord(field.offset);
          EditSignedNumber(screen.line_editor(), row, column, field.width,
                           static_cast<std::int16_t>(field.lowest),
                           static_cast<std::int16_t>(field.highest), &value);
          config.SetWord(field.offset, static_cast<std::uint16_t>(value));
          break;
        }
        case FieldKind::kUnsigned: {
          std::uint16_t value = config.Word(field.offset);
          EditUnsignedNumber(screen.line_editor(), row, column, field.width,
                             static_cast<std::uint16_t>(field.lowest),
                             static_cast<std::uint16_t>(field.highest), &value);
          config.SetWord(field.offset, value);
          break;
        }
        case FieldKind::kSubScreen:
          command =
              field.entry.key == 207 ? EditMandatoryFlags(editor) : EditOldQuestionSettings(editor);
          break;
      }
    }
  } while (!LeavesScreen(command));
}

MenuCommand EditMandatoryFlags(Editor& editor) {
  ConfigRecord& config = editor.config;
  static constexpr const char* kSets = "ABCD";
  std::vector<EntryField> entries;
  for (int set = 0; set < 4; ++set) {
    const std::string letter(1, kSets[set]);
    entries.push_back(EntryField{letter + " Flags", set + 1, 1,
                                 static_cast<std::uint32_t>(201 + set),
                                 "Modify " + letter + " flags for mandatory voting."});
  }
  EntryScreen screen(editor, EntryScreenOptions{.left = 10,
                                                .top = 8,
                                                .right = 70,
                                                .bottom = 13,
                                                .title = "Mandatory Voting Flags",
                                                .menu_width = 20,
                                                .menu_height = 4,
                                                .label_width = 20,
                                                .fields = entries});
  PictureEditorOptions picture{.attribute = kFieldAttr};
  picture.sets[0] = PictureCharacterSet{.accepted = "-X", .upper_case = true};

  MenuCommand command;
  do {
    std::array<std::string, 4> texts;
    for (int set = 0; set < 4; ++set) {
      texts[static_cast<std::size_t>(set)] = FlagText(config.MandatoryFlags(set));
      screen.DrawValue(set + 1, 27, texts[static_cast<std::size_t>(set)], 20);
    }
    const Menu::Choice choice = screen.Choose();
    command = choice.command;
    if (command == MenuCommand::kChoose && choice.key >= 201 && choice.key <= 204) {
      const int set = static_cast<int>(choice.key - 201);
      EditPicture(editor.screen, editor.keys, picture, screen.ScreenRow(set + 1),
                  screen.ScreenColumn(27), "11111111", &texts[static_cast<std::size_t>(set)]);
    }
    for (int set = 0; set < 4; ++set) {
      config.SetMandatoryFlags(set, FlagTextToByte(texts[static_cast<std::size_t>(set)]));
    }
  } while (!LeavesScreen(command));
  return kNoMenuCommand;
}

MenuCommand EditOldQuestionSettings(Editor& editor) {
  ConfigRecord& config = editor.config;
  // The group as it was when the screen opened; the Fido path's check falls back to it.
  const ConfigRecord copy = config;
  EntryScreen screen(
      editor,
      EntryScreenOptions{
          .left = 10,
          .top = 8,
          .right = 70,
          .bottom = 14,
          .title = "Old Question Save Format",
          .menu_width = 20,
          .menu_height = 5,
          .label_width = 20,
          .fields = {{"Save Message Format", 1, 0, 201, "Format to save old messages in.",
                      "None, Hudson Message Base, Fido *.MSG, or JAM."},
                     {"Hudson Area # ", 3, 0, 202,
                      "Number of Hudson Message Base board to post old question in."},
                     {"JAM Area Path", 4, 0, 203, "Path and name of JAM message area."},
                     {"Fido Message Path", 5, 0, 204, "Path to write Fido *.MSG files to."}},
          .line_editor = kNarrowPathEditor});
  Menu& menu = screen.menu();
  constexpr int kFieldColumn = 25;
  constexpr int kFieldWidth = 35;
  constexpr int kPathLength = 50;

  MenuCommand command;
  do {
    const std::uint8_t format = config.OldQuestionFormat();
    screen.DrawValue(1, 27, OldQuestionFormatName(format), 30);
    for (int row = 3; row <= 5; ++row) screen.DrawValue(row, kFieldColumn, "", kFieldWidth);
    // Only the field of the format can be chosen; each item is set once, so that the
    // highlight stays where it is.
    const std::uint32_t field_key = (format >= 1 && format <= 3) ? 201u + format : 0u;
    for (std::uint32_t key : {202u, 203u, 204u}) menu.SetItemEnabled(key, key == field_key);
    switch (format) {
      case 1:
        screen.DrawValue(3, kFieldColumn, Decimal(config.HudsonBoard()), kFieldWidth);
        break;
      case 2:
        screen.DrawValue(4, kFieldColumn, config.JamPath(), kFieldWidth);
        break;
      case 3:
        screen.DrawValue(5, kFieldColumn, config.FidoPath(), kFieldWidth);
        break;
      default:
        break;
    }
    const Menu::Choice choice = screen.Choose();
    command = choice.command;
    if (command != MenuCommand::kChoose) continue;
    switch (choice.key) {
      case 201:
        config.SetOldQuestionFormat(format >= 3 ? 0 : static_cast<std::uint8_t>(format + 1));
        break;
      case 202: {
        std::int16_t board = config.HudsonBoard();
        EditSignedNumber(screen.line_editor(), screen.ScreenRow(3),
                         screen.ScreenColumn(kFieldColumn), 3, 1, 200, &board);
        config.SetHudsonBoard(board);
        break;
      }
      case 203: {
        std::string path = config.JamPath();
        screen.EditText(4, kFieldColumn, kPathLength, &path);
        config.SetString(ConfigRecord::kJamPath, path);
        break;
      }
      case 204: {
        std::string path = config.FidoPath();
        screen.EditText(5, kFieldColumn, kPathLength, &path);
        config.SetString(ConfigRecord::kFidoPath, path);
        CheckDirectory(editor, ConfigRecord::kFidoPath, copy.FidoPath());
        break;
      }
      default:
        break;
    }
  } while (!LeavesScreen(command));
  return kNoMenuCommand;
}

}  // namespace kvot
