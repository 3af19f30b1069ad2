/*
 * Runs the BBS software choice and the paths screen on the editor's working configuration. Both
 * write each choice or edit into that copy at once; nothing here saves it to disk. EditPaths takes
 * its rows from the PathFields table and sends each edited directory field through CheckDirectory.
 * That function lets DirectoryToTest split the text into the name to test and the text to keep,
 * and offers to create a missing directory. The result goes back into the configuration, which the
 * next pass of the screen's loop draws.
 */
#include "config_editor/path_screens.h"

#include "config_editor/entry_screen.h"
#include "config_editor/screen_conventions.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/text_format.h"
#include "platform/ui/next_key.h"
#include "platform/ui/pick_list.h"
#include "platform/ui/yes_no_question.h"
#include "platform/window.h"

namespace kvot {
namespace {

constexpr std::uint8_t kErrorAttr = 0x70;
// Larger than the 40 characters that can be typed, so a typed path has room for the separator the
// check adds: 40 become 41.
constexpr std::size_t kPathCapacity = 50;
constexpr int kPathLength = 40;
constexpr int kValueColumn = 27;

}  // namespace

// The trailing blank brings the second item to the 18 characters of the first, so the highlight
// bar covers the same width on both.
std::vector<std::string> BbsSoftwareItems() { return {"Remote Access 1.11", "Remote Access 2.0 "}; }

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid. Row and key rise together, from row 1 with key 201 to row 7 with key 207; EditPaths finds
// a field by its key, so the keys must stay unique.
const std::vector<PathField>& PathFields() {
  static const std::vector<PathField> fields = {
      {.entry = {.label = "BBS Path",
                 .row = 1,
                 .key = FieldKey(0),
                 .help_line1 = "Path to main BBS files."},
       .field = ConfigRecord::kBbsPath,
       .check_directory = true},
      {.entry = {.label = "Line Path",
                 .row = 2,
                 .key = FieldKey(1),
                 .help_line1 = "Path to BBS files for this node.",
                 .help_line2 = "(If running Multi-Node, this is required, otherwise leave blank.)"},
       .field = ConfigRecord::kLinePath,
       .check_directory = true},
      {.entry = {.label = "User Files Path",
                 .row = 3,
                 .key = FieldKey(2),
                 .help_line1 = "Path to USERS.BBS."},
       .field = ConfigRecord::kUserFilesPath,
       .check_directory = true},
      {.entry = {.label = "Hudson Message Base Path",
                 .row = 4,
                 .key = FieldKey(3),
                 .help_line1 = "Path to Hudson Message Base File."},
       .field = ConfigRecord::kHudsonPath,
       .check_directory = true},
      {.entry =
           {.label = "Data File Path",
            .row = 5,
            .key = FieldKey(4),
            .help_line1 = "Path to The Votaris data files.",
            .help_line2 =
                "If left blank, then data files will be stored in same directory as KVOT.EXE."},
       .field = ConfigRecord::kDataPath,
       .check_directory = true},
      {.entry = {.label = "Kvot Log Path",
                 .row = 6,
                 .key = FieldKey(5),
                 .help_line1 = "Path for The Votaris log file.",
                 .help_line2 =
                     " If left blank, then the log will be stored in same directory as KVOT.EXE."},
       .field = ConfigRecord::kDoorLogPath,
       .check_directory = true},
      {.entry = {.label = "ZTK Log Path",
                 .row = 7,
                 .key = FieldKey(6),
                 .help_line1 = "Path and name for Kvot Maintenance Utility log file.",
                 .help_line2 =
                     " If left blank, then the log will be stored in same directory as ZTK.EXE."},
       .field = ConfigRecord::kMaintLogPath,
       .check_directory = false},
  };
  return fields;
}

namespace {

// Why a directory could not be made, in the few columns of the "Error" window.
std::string CreateFailure(const Status& failure) {
  // The reason follows "Not created: ", which takes 13 of the 28 columns, so a text here may have
  // at most 15 characters. The longest ones, such as "parent missing", have 14.
  switch (failure.dos_error()) {
    case dos::kPathNotFound:
      return "parent missing";
    case dos::kAccessDenied:
      return "access denied";
    case dos::kBadDrive:
      return "drive unmapped";
    case dos::kFileExists:
      return "name in use";
    case dos::kWriteProtected:
      return "read-only disk";
    case dos::kDiskWriteError:
      return "disk full";
    default:
      return "DOS error " + Decimal(failure.dos_error());
  }
}

// The "Error" window: true when the directory exists afterwards.
bool OfferToCreate(Editor& editor, const std::string& directory) {
  Screen& screen = editor.screen;
  Window window(screen, WindowOptions{.left = 25,
                                      .top = 11,
                                      .right = 55,
                                      .bottom = 15,
                                      .window_attr = kErrorAttr,
                                      .frame_attr = kErrorAttr,
                                      .title_attr = kErrorAttr,
                                      .title = "Error",
                                      .shadow = true,
                                      .shadow_attr = kWindowShadowAttr});
  window.Open();
  window.WriteInterior(1, 1, CenterText("Directory Does Not Exist", 28), kErrorAttr);
  // The default is No, and after Ctrl-C the key source delivers Esc, which takes the default.
  // Quitting from here therefore creates no directory.
  const bool yes = AskYesNo(screen, editor.keys, window.interior_top() + 2,
                            window.interior_left() + 4, "Create it ? ", false, kErrorAttr);
  if (!yes) return false;
  // Success is what the call itself reports; the directory is not tested a second time.
  const Status rc = MakeDirectory(editor.env.files, directory);
  if (rc.ok()) return true;

  // The configuration in memory stays as it was; the user learns why nothing was made.
  window.WriteInterior(
      2, 1, PadRightWith(CenterText("Not created: " + CreateFailure(rc), 28), ' ', 29), kErrorAttr);
  // Written over the question on the third row. Padding to 29 columns fills the row between the
  // frames at columns 25 and 55, so no rest of the prompt shows.
  window.WriteInterior(3, 1, PadRightWith(CenterText("Press any key", 28), ' ', 29), kErrorAttr);
  // The shape is remembered because the cursor is hidden just for this wait, and the caller's
  // screen needs it back.
  const CursorShape shape = screen.cursor_shape();
  screen.SetCursorShape(CursorShape::kHidden);
  screen.Beep();
  NextKey(screen, editor.keys);
  screen.SetCursorShape(shape);
  return false;
}

}  // namespace

void ChooseBbsSoftware(Editor& editor) {
  Screen& screen = editor.screen;
  ConfigRecord& config = editor.config;
  const int software = config.BbsSoftware();
  // A stored value other than 1 or 2 puts the bar on item 1 but is not corrected: with 0 both
  // markers read "< Off >" until the user chooses.
  const int current = (software == 1 || software == 2) ? software : 1;

  Window outer(screen, WindowOptions{.left = 6,
                                     .top = 6,
                                     .right = 41,
                                     .bottom = 9,
                                     .window_attr = kScreenAttr,
                                     .frame_attr = kScreenAttr,
                                     .title_attr = kScreenTitleAttr,
                                     .title = "BBS Software",
                                     .shadow = true,
                                     .shadow_attr = kWindowShadowAttr,
                                     .explode = true,
                                     .explode_delay_ms = kExplodeDelayMs,
                                     .sleeper = &editor.env.sleeper});
  outer.Open();
  // The list lies inside the outer window and ends at column 31. That leaves columns 34 to 40 for
  // the seven-character markers, just before the frame at column 41.
  PickList pick(screen, editor.keys,
                PickListOptions{.left = 7,
                                .top = 7,
                                .right = 31,
                                .bottom = 8,
                                .items = BbsSoftwareItems(),
                                .colors = PickColors{.window = 0x1F,
                                                     .frame = 0x1F,
                                                     .title = 0x1B,
                                                     .selected = 0x79,
                                                     .alternate = 0x1F,
                                                     .alternate_selected = 0x79,
                                                     .unpickable = 0x0D},
                                .search = PickSearch::kChooseByFirstCharacter});
  pick.SetCurrent(current);
  // Reads the configuration afresh on each call, so after a choice the same code turns one marker
  // on and the other off. Items 1 and 2 are on screen rows 7 and 8, the rows of the list.
  auto draw_markers = [&] {
    for (int item = 1; item <= 2; ++item) {
      screen.WriteText(6 + item, 34, config.BbsSoftware() == item ? "< On  >" : "< Off >",
                       kScreenAttr);
    }
  };
  draw_markers();
  // A choice does not end the screen: it is stored, the markers are redrawn and the list waits
  // again. Leaving the list without choosing ends the loop and keeps the last choice.
  for (;;) {
    const PickList::Result result = pick.Pick();
    if (!result.chosen) break;
    // Items count from 1, as the stored values do, so the number is kept without conversion.
    config.SetBbsSoftware(static_cast<std::uint16_t>(result.item));
    draw_markers();
  }
  // Closed in the reverse of the opening order, since the list lies on top of the outer window.
  pick.Close();
  outer.Close();
}

void EditPaths(Editor& editor) {
  // A copy of the whole record, taken once. If a path goes from A to an existing B and then to a
  // missing C that is not created, the field returns to A and not to B.
  const ConfigRecord before = editor.config;
  std::vector<EntryField> entries;
  for (const PathField& field : PathFields()) entries.push_back(field.entry);
  EntryScreen screen(editor, EntryScreenOptions{.left = 6,
                                                .top = 6,
                                                .right = 76,
                                                .bottom = 14,
                                                .title = "Path Configuration",
                                                .menu_width = 20,
                                                .menu_height = 7,
                                                .label_width = 20,
                                                .fields = entries,
                                                .line_editor = {.scroll_width = 39,
                                                                .host_paths_keep_case = true}});
  for (;;) {
    // All values are drawn on each pass because the check may have changed the text after the line
    // editor showed it, by adding a separator or putting the old value back.
    for (const PathField& field : PathFields()) {
      screen.DrawValue(field.entry.row, kValueColumn, editor.config.Get(field.field), kPathLength);
    }
    const Menu::Choice choice = screen.Choose();
    if (choice.command == MenuCommand::kChoose) {
      for (const PathField& field : PathFields()) {
        if (field.entry.key != choice.key) continue;
        std::string value = editor.config.Get(field.field);
        // The edit's result is not looked at: whatever text it leaves in value is stored.
        screen.EditText(field.entry.row, kValueColumn, kPathLength, &value);
        editor.config.Set(field.field, value);
        // Must follow Set, because the check reads the new path from the configuration and not
        // from value.
        if (field.check_directory) CheckDirectory(editor, field.field, before.Get(field.field));
      }
    }
    // Commands that neither choose nor leave simply start another pass.
    if (LeavesScreen(choice.command)) break;
  }
}

// "C:" is not tested. "C:\" is tested and kept as it stands. "C:\BBS" is tested as typed and kept
// as "C:\BBS\", while "C:\BBS\" is tested without its last character and kept unchanged.
DirectoryTest DirectoryToTest(std::string_view path) {
  DirectoryTest test{
      .tested = path.size() > 2, .directory = std::string(path), .path = std::string(path)};
  if (path.size() <= 3) return test;
  if (EndsWithSeparator(path)) {
    test.directory.pop_back();
  } else {
    test.path += PathSeparatorOf(path);
    // A path already 50 characters long grows to 51 and is cut back to 50, which removes the added
    // separator again.
    if (test.path.size() > kPathCapacity) test.path.resize(kPathCapacity);
  }
  return test;
}

void CheckDirectory(Editor& editor, StringField field, const std::string& old_value) {
  const std::string old = old_value.substr(0, kPathCapacity);
  const std::string path = editor.config.Get(field);
  // An unchanged path causes no question, even if its directory has gone since. A blank path
  // passes too, through the length test below, so optional fields can be emptied.
  if (path == old) return;
  const DirectoryTest test = DirectoryToTest(path);
  if (!test.tested) return;
  // The test does not change the current directory, so there is nothing to change back.
  const bool exists =
      DirectoryExists(editor.env.files, test.directory) || OfferToCreate(editor, test.directory);
  // Either the completed path or the old value is stored, so a refused or failed creation does not
  // leave the missing directory in the field.
  editor.config.Set(field, exists ? test.path : old);
}

}  // namespace kvot
