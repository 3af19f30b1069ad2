/*
 * Runs the defaults screen and its two sub-screens on the configuration held in memory. Each
 * screen works in a loop: it draws the values from the ConfigRecord, waits for a choice, lets an
 * editor change a local copy, stores that copy back, and repeats until LeavesScreen accepts the
 * command. The defaults screen is driven by a table that gives both the layout and the record
 * accessor of each item, while the sub-screens use fixed rows. An edit goes into the record as
 * soon as its editor returns, so leaving a screen undoes nothing.
 */
#include "config_editor/default_screens.h"

#include <array>
#include <vector>

#include "config_editor/entry_screen.h"
#include "config_editor/path_screens.h"
#include "config_editor/screen_conventions.h"
#include "platform/text_format.h"
#include "platform/ui/number_editor.h"
#include "platform/ui/picture_editor.h"

namespace kvot {
namespace {

// The items of the old-question screen, in field order.
enum OldQuestionItem : std::uint32_t {
  // The order of the three fields after the format has to follow the format numbers 1 to 3,
  // because DrawOldQuestionValues finds the field's key by adding the format to kFormatItem.
  kFormatItem = kFirstFieldKey,
  kHudsonBoardItem,
  kJamPathItem,
  kFidoPathItem,
};

// The same column goes to DrawValue and, through ScreenColumn, to the number editors, so that a
// number is edited on the spot where it is drawn.
constexpr int kDefaultsValueColumn = 32;
constexpr int kDefaultsValueWidth = 40;
// The length given to EditText for all three names. It is larger than the scroll width of 35 in
// kNarrowLineEditor.
constexpr int kNameLength = 40;

}  // namespace

// Builds the table on the first call and returns the same one afterwards, so the reference stays
// valid while the program runs. `kind` tells ValueText and EditDefaults which of the three
// accessors to use; the other two stay at their defaults, so a new entry must fill in the accessor
// that matches its kind. `lowest` and `highest` matter for the number kinds only, and should agree
// with the range given in the help text.
const std::vector<DefaultsField>& DefaultsFields() {
  static const std::vector<DefaultsField> fields = {
      {.entry = {.label = "Sysop's Name",
                 .row = 1,
                 .hot_key_position = 1,
                 .key = kSysopNameItem,
                 .help_line1 = "Name of Sysop"},
       .kind = FieldKind::kText,
       .text = ConfigRecord::kSysopName},
      {.entry = {.label = "BBS Name",
                 .row = 2,
                 .hot_key_position = 1,
                 .key = kBbsNameItem,
                 .help_line1 = "Name of BBS"},
       .kind = FieldKind::kText,
       .text = ConfigRecord::kBbsName},
      {.entry = {.label = "Co-Sysop Name",
                 .row = 3,
                 .hot_key_position = 1,
                 .key = kCoSysopNameItem,
                 .help_line1 = "Name of Co-Sysop: If left blank, then this function is disabled.",
                 .help_line2 =
                     "If a name is entered, then that user is given access to Sysop functions."},
       .kind = FieldKind::kText,
       .text = ConfigRecord::kCoSysopName},
      {.entry = {.label = "Node Number",
                 .row = 4,
                 .hot_key_position = 1,
                 .key = kNodeNumberItem,
                 .help_line1 = "Node Number for which this configuration file will be used.",
                 .help_line2 = "Must be between 0 and 255."},
       .kind = FieldKind::kSigned,
       .signed_number = ConfigRecord::kNodeNumber,
       .width = 3,
       .lowest = 0,
       .highest = 255},
      {.entry = {.label = "Inactivity Timeout",
                 .row = 5,
                 .hot_key_position = 1,
                 .key = kInactivityTimeoutItem,
                 .help_line1 = "Inactivity Time before program hangs up on user.",
                 .help_line2 = "Must be between 2 and 99 minutes."},
       .kind = FieldKind::kSigned,
       .signed_number = ConfigRecord::kInactivityTimeout,
       .width = 2,
       .lowest = 2,
       .highest = 99},
      {.entry = {.label = "New Question Security Level",
                 .row = 6,
                 .hot_key_position = 1,
                 .key = kNewQuestionSecurityItem,
                 .help_line1 = "Security level required to add a new question.",
                 .help_line2 = "If set to 0, then all users will be able to add new answers."},
       .kind = FieldKind::kUnsigned,
       .unsigned_number = ConfigRecord::kNewQuestionSecurity,
       .width = 5,
       .lowest = 0,
       .highest = 65535},
      {.entry = {.label = "Set Mandatory Flags",
                 .row = 7,
                 .hot_key_position = 1,
                 .key = kMandatoryFlagsItem,
                 .help_line1 = "Change flags for mandatory voting."},
       .kind = FieldKind::kSubScreen},
      {.entry = {.label = "Days to Run Questions",
                 .row = 8,
                 .hot_key_position = 0,
                 .key = kDaysToRunItem,
                 .help_line1 = "Number of days to keep questions, 0 disables this function.",
                 .help_line2 = "Must be between 0 and 365."},
       .kind = FieldKind::kSigned,
       .signed_number = ConfigRecord::kDaysToRun,
       .width = 3,
       .lowest = 0,
       .highest = 365},
      {.entry = {.label = "Old Question Save Format ",
                 .row = 9,
                 .hot_key_position = 0,
                 .key = kOldQuestionFormatItem,
                 .help_line1 =
                     "Format to keep old questions in after the are deleted from the data file.",
                 .help_line2 = "None, Hudson Message Base, JAM, or Fido *.MSG."},
       .kind = FieldKind::kSubScreen},
  };
  return fields;
}

// Row 2 stays empty to set the format apart from its fields. The field of format n is on row n +
// 2, so the JAM path (format 2) is on row 4. DrawOldQuestionValues and EditOldQuestionItem use
// these rows as plain numbers, so a row moved here has to be moved there too.
std::vector<EntryField> OldQuestionFields() {
  return {{.label = "Save Message Format",
           .row = 1,
           .key = kFormatItem,
           .help_line1 = "Format to save old messages in.",
           .help_line2 = "None, Hudson Message Base, Fido *.MSG, or JAM."},
          {.label = "Hudson Area # ",
           .row = 3,
           .key = kHudsonBoardItem,
           .help_line1 = "Number of Hudson Message Base board to post old question in."},
          {.label = "JAM Area Path",
           .row = 4,
           .key = kJamPathItem,
           .help_line1 = "Path and name of JAM message area."},
          {.label = "Fido Message Path",
           .row = 5,
           .key = kFidoPathItem,
           .help_line1 = "Path to write Fido *.MSG files to."}};
}

// `set` must be 0 to 3, as it indexes the four letters without a check: 2 gives "C Flags".
// EditMandatoryFlags takes the first character of the result as the letter for its help line, so
// the letter has to stay in front.
std::string FlagSetLabel(int set) { return std::string(1, "ABCD"[set]) + " Flags"; }

namespace {

// Turns a field's current value into the text drawn beside its label, reading the record through
// the accessor that `kind` names. A sub-screen item has no single value, so it gets a marker
// centred over the full width of the value column.
std::string ValueText(const ConfigRecord& config, const DefaultsField& field) {
  switch (field.kind) {
    case FieldKind::kText:
      return config.Get(field.text);
    case FieldKind::kSigned:
      return Decimal(config.Get(field.signed_number));
    case FieldKind::kUnsigned:
      return Decimal(config.Get(field.unsigned_number));
    case FieldKind::kSubScreen:
      return CenterText("<SUB-MENU>", kDefaultsValueWidth);
  }
  // Reached only when `kind` holds none of the enumerators; the switch has no default and returns
  // from each case.
  return "";
}

// The line editor of the defaults and old-question screens; the paths of the latter keep the
// case of a host path.
constexpr LineEditorOptions kNarrowLineEditor{.scroll_width = 35, .extra_cursor_column = false};
constexpr LineEditorOptions kNarrowPathEditor{
    .scroll_width = 35, .extra_cursor_column = false, .host_paths_keep_case = true};

}  // namespace

// A number outside 0 to 3 is still given a text, so a record holding such a value can be drawn: 7
// gives "Unknown (7)". The numbers are the ones stored in the record, and EditOldQuestionItem
// steps through them in this order.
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

// Matches the chosen key against the table and edits the value according to its kind. A new text
// or number item therefore needs an entry in DefaultsFields and a key, but no new code here; a new
// sub-screen also needs its own branch in the kSubScreen case.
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
    // All values are drawn again on each pass, which is how an edit from the pass before reaches
    // the screen in its stored form.
    for (const DefaultsField& field : DefaultsFields()) {
      screen.DrawValue(field.entry.row, kDefaultsValueColumn, ValueText(config, field),
                       kDefaultsValueWidth);
    }
    const Menu::Choice choice = screen.Choose();
    command = choice.command;
    // In a do-while loop `continue` jumps to the condition at the bottom, so a command that leaves
    // the screen still ends the loop here.
    if (command != MenuCommand::kChoose) continue;
    for (const DefaultsField& field : DefaultsFields()) {
      // Keys are unique in the table, so at most one field gets past this line for each choice.
      if (field.entry.key != choice.key) continue;
      const int row = screen.ScreenRow(field.entry.row);
      const int column = screen.ScreenColumn(kDefaultsValueColumn);
      switch (field.kind) {
        case FieldKind::kText: {
          std::string value = config.Get(field.text);
          screen.EditText(field.entry.row, kDefaultsValueColumn, kNameLength, &value);
          config.Set(field.text, value);
          break;
        }
        case FieldKind::kSigned: {
          std::int16_t value = config.Get(field.signed_number);
          // The table keeps its limits as long, since one type has to hold both 65535 and the
          // signed ranges. The casts lose nothing as long as the limits of a kSigned entry fit 16
          // signed bits; the largest at present is 365.
          EditSignedNumber(screen.line_editor(), row, column, field.width,
                           static_cast<std::int16_t>(field.lowest),
                           static_cast<std::int16_t>(field.highest), &value);
          config.Set(field.signed_number, value);
          break;
        }
        case FieldKind::kUnsigned: {
          std::uint16_t value = config.Get(field.unsigned_number);
          // Here the upper limit may be as high as 65535, which the signed editor's type could not
          // hold; the security level uses that whole range.
          EditUnsignedNumber(screen.line_editor(), row, column, field.width,
                             static_cast<std::uint16_t>(field.lowest),
                             static_cast<std::uint16_t>(field.highest), &value);
          config.Set(field.unsigned_number, value);
          break;
        }
        case FieldKind::kSubScreen:
          // The result replaces `command`, which the loop condition tests next, so the sub-screen
          // decides whether this screen stays open. Any kSubScreen item other than the mandatory
          // flags opens the old-question settings.
          command = field.entry.key == kMandatoryFlagsItem ? EditMandatoryFlags(editor)
                                                           : EditOldQuestionSettings(editor);
          break;
      }
    }
  } while (!LeavesScreen(command));
}

// Shows each flag byte as text, lets one text be edited, and turns the texts back into bytes. Each
// pass starts again from the record, so the texts live for one pass only.
MenuCommand EditMandatoryFlags(Editor& editor) {
  ConfigRecord& config = editor.config;
  std::vector<EntryField> entries;
  // Set n gets row n + 1 and key FieldKey(n). The loop below relies on both: it draws and edits at
  // set + 1 and gets the set back from the key with FieldIndex.
  for (int set = 0; set < ConfigRecord::kFlagSets; ++set) {
    const std::string letter = FlagSetLabel(set).substr(0, 1);
    entries.push_back(
        EntryField{.label = FlagSetLabel(set),
                   .row = set + 1,
                   .hot_key_position = 1,
                   .key = FieldKey(set),
                   .help_line1 = "Modify " + letter + " flags for mandatory voting."});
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
  // The accepted characters are the two that FlagText writes, "-" for clear and "X" for set, so
  // the edited text can be turned back by FlagTextToByte.
  picture.sets[0] = PictureCharacterSet{.accepted = "-X", .upper_case = true};

  MenuCommand command;
  do {
    std::array<std::string, ConfigRecord::kFlagSets> texts;
    for (int set = 0; set < ConfigRecord::kFlagSets; ++set) {
      texts[static_cast<std::size_t>(set)] = FlagText(config.MandatoryFlags(set));
      screen.DrawValue(set + 1, 27, texts[static_cast<std::size_t>(set)], 20);
    }
    const Menu::Choice choice = screen.Choose();
    command = choice.command;
    // The index is worked out for every command, also one that chooses nothing, so the condition
    // below tests both the command and the range before the index is used on `texts`.
    const int set = FieldIndex(choice.key);
    if (command == MenuCommand::kChoose && set >= 0 && set < ConfigRecord::kFlagSets) {
      // The picture has eight positions, one for each flag of the byte. The text is edited in
      // place in `texts` and reaches the record in the loop below.
      EditPicture(editor.screen, editor.keys, picture, screen.ScreenRow(set + 1),
                  screen.ScreenColumn(27), "11111111", &texts[static_cast<std::size_t>(set)]);
    }
    // All four sets are written back on each pass, including the one that leaves the screen. Sets
    // that were not edited go back as the text made from them at the top of the same pass. This
    // `set` hides the chosen index above.
    for (int set = 0; set < ConfigRecord::kFlagSets; ++set) {
      config.SetMandatoryFlags(set, FlagTextToByte(texts[static_cast<std::size_t>(set)]));
    }
  } while (!LeavesScreen(command));
  return MenuCommand::kNone;
}

namespace {

// Where the old-question screen shows the field of the chosen format, and how long a path is.
constexpr int kOldQuestionColumn = 25;
constexpr int kOldQuestionWidth = 35;
// The length given to EditText for both paths; it is larger than the 35 columns in which a stored
// path is drawn.
constexpr int kPathLength = 50;

// Draws the format and the one field of it, and makes only that field choosable; each item is
// set once, so that the highlight stays where it is.
void DrawOldQuestionValues(EntryScreen& screen, const ConfigRecord& config) {
  // The format read here decides the name shown, the item that can be chosen and the row that gets
  // a value, so the three agree within one call.
  const std::uint8_t format = config.OldQuestionFormat();
  screen.DrawValue(1, 27, OldQuestionFormatName(format), 30);
  // All three rows are blanked first, because the format may have changed since the last call.
  // Stepping from JAM to Fido would otherwise leave the JAM path standing on row 4.
  for (int row = 3; row <= 5; ++row) {
    screen.DrawValue(row, kOldQuestionColumn, "", kOldQuestionWidth);
  }
  // Format 2 gives kFormatItem + 2, which is kJamPathItem. "None" and unknown formats give 0,
  // which equals none of the three keys, so all three fields are disabled and only the format can
  // be chosen.
  const std::uint32_t field_key = (format >= 1 && format <= 3) ? kFormatItem + format : 0u;
  for (std::uint32_t key : {kHudsonBoardItem, kJamPathItem, kFidoPathItem}) {
    screen.menu().SetItemEnabled(key, key == field_key);
  }
  switch (format) {
    case 1:
      screen.DrawValue(3, kOldQuestionColumn, Decimal(config.HudsonBoard()), kOldQuestionWidth);
      break;
    case 2:
      screen.DrawValue(4, kOldQuestionColumn, config.JamPath(), kOldQuestionWidth);
      break;
    case 3:
      screen.DrawValue(5, kOldQuestionColumn, config.FidoPath(), kOldQuestionWidth);
      break;
    default:
      break;
  }
}

// Edits the chosen item of the old-question screen: the format steps to the next one, a field
// is edited in place; `opened` is the group as it was when the screen opened, which the Fido
// path's check falls back to.
void EditOldQuestionItem(Editor& editor, EntryScreen& screen, std::uint32_t key,
                         const ConfigRecord& opened) {
  ConfigRecord& config = editor.config;
  switch (key) {
    case kFormatItem: {
      const std::uint8_t format = config.OldQuestionFormat();
      // The steps are 0, 1, 2, 3 and back to 0; an unknown value such as 7 also goes to 0. Only
      // the format number changes, so the board and paths entered for other formats stay in the
      // record and show again when their format comes round.
      config.SetOldQuestionFormat(format >= 3 ? 0 : static_cast<std::uint8_t>(format + 1));
      break;
    }
    case kHudsonBoardItem: {
      std::int16_t board = config.HudsonBoard();
      // The editor changes the local copy within kHudsonBoardLowest to kHudsonBoardHighest; the
      // width of 3 is enough for the largest board, 200.
      EditSignedNumber(screen.line_editor(), screen.ScreenRow(3),
                       screen.ScreenColumn(kOldQuestionColumn), 3, kHudsonBoardLowest,
                       kHudsonBoardHighest, &board);
      config.SetHudsonBoard(board);
      break;
    }
    case kJamPathItem: {
      std::string path = config.JamPath();
      screen.EditText(4, kOldQuestionColumn, kPathLength, &path);
      config.Set(ConfigRecord::kJamPath, path);
      break;
    }
    case kFidoPathItem: {
      std::string path = config.FidoPath();
      screen.EditText(5, kOldQuestionColumn, kPathLength, &path);
      config.Set(ConfigRecord::kFidoPath, path);
      // The path is stored before the check because CheckDirectory is given the field and the
      // fallback, not the new text. The JAM path above is stored without this check.
      CheckDirectory(editor, ConfigRecord::kFidoPath, opened.FidoPath());
      break;
    }
    default:
      break;
  }
}

}  // namespace

MenuCommand EditOldQuestionSettings(Editor& editor) {
  // The group as it was when the screen opened; the Fido path's check falls back to it.
  const ConfigRecord opened = editor.config;
  EntryScreen screen(editor, EntryScreenOptions{.left = 10,
                                                .top = 8,
                                                .right = 70,
                                                .bottom = 14,
                                                .title = "Old Question Save Format",
                                                .menu_width = 20,
                                                .menu_height = 5,
                                                .label_width = 20,
                                                .fields = OldQuestionFields(),
                                                .line_editor = kNarrowPathEditor});
  MenuCommand command;
  do {
    // Drawn before each choice and not just once, since stepping the format also changes which
    // field can be chosen next.
    DrawOldQuestionValues(screen, editor.config);
    const Menu::Choice choice = screen.Choose();
    command = choice.command;
    if (command == MenuCommand::kChoose) EditOldQuestionItem(editor, screen, choice.key, opened);
  } while (!LeavesScreen(command));
  return MenuCommand::kNone;
}

}  // namespace kvot
