// The defaults screen and its two sub-screens: mandatory-voting flags and the format in which
// expired questions are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config_editor/editor_state.h"
#include "config_editor/entry_screen.h"
#include "platform/ui/menu.h"

namespace kvot {

// "Path Configuration" (the defaults): names, node number, time-out, security level, days to
// run, and the two sub-screens.  The caller recomputes CoSysopEnabled afterwards.
void EditDefaults(Editor& editor);

// The two sub-screens return MenuCommand::kNone, which no loop acts on, so that the Esc that
// closed a sub-screen does not close the defaults screen too.

// "Mandatory Voting Flags": the four flag sets A to D, each edited as its eight-character
// FlagText ("X" set, "-" clear).
MenuCommand EditMandatoryFlags(Editor& editor);

// "Old Question Save Format": the format (cycled None, Hudson Message Base, JAM, Fido *.MSG)
// and the one field that belongs to it: the Hudson board, the JAM area path or the Fido
// message directory (checked like the paths).
MenuCommand EditOldQuestionSettings(Editor& editor);

// The name shown for an OldQuestionFormat value.
std::string OldQuestionFormatName(std::uint8_t format);

// The keys of the defaults screen's items, in row order.
enum DefaultsItem : std::uint32_t {
  kSysopNameItem = kFirstFieldKey,
  kBbsNameItem,
  kCoSysopNameItem,
  kNodeNumberItem,
  kInactivityTimeoutItem,
  kNewQuestionSecurityItem,
  kMandatoryFlagsItem,
  kDaysToRunItem,
  kOldQuestionFormatItem,
};

// What a field of the defaults screen holds and how it is edited.
enum class FieldKind { kText, kSigned, kUnsigned, kSubScreen };
struct DefaultsField {
  EntryField entry;
  FieldKind kind;
  StringField text{};                            // kText
  NumberField<std::int16_t> signed_number{};     // kSigned
  NumberField<std::uint16_t> unsigned_number{};  // kUnsigned
  int width = 0;                                 // number fields
  long lowest = 0;                               // the range the number editor accepts
  long highest = 0;
};
// The nine items of the defaults screen in row order; rows 7 and 9 open the sub-screens.
const std::vector<DefaultsField>& DefaultsFields();

// The items of "Old Question Save Format" in row order: the format, the Hudson board, the JAM
// area path and the Fido message path.
std::vector<EntryField> OldQuestionFields();
// The range "Hudson Area # " accepts.
inline constexpr std::int16_t kHudsonBoardLowest = 1;
inline constexpr std::int16_t kHudsonBoardHighest = 200;

// "A Flags" .. "D Flags", the label of flag set 0 .. 3.
std::string FlagSetLabel(int set);

}  // namespace kvot
