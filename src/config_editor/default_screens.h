// The defaults screen and its two sub-screens: mandatory-voting flags and the format in which
// expired questions are kept.
#pragma once

#include "config_editor/editor_state.h"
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

}  // namespace kvot
