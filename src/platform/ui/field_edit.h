// What the field editors share: the outcome of one key, and the loop that shows a field's state,
// waits for a key and applies it.
//
// Each editor keeps what an edit has made so far in a value (its state) and works out the state
// after a key by a pure step, Apply(field, state, key), which neither draws nor waits: the
// loop shows the state, beeps when the step refuses the key, and ends on Enter (once the caller
// accepts the state) or on Esc.
#pragma once

#include <utility>

#include "platform/key_source.h"
#include "platform/screen.h"
#include "platform/ui/next_key.h"

namespace kvot {

enum class EditResult { kAccepted, kAbandoned };

enum class KeyOutcome {
  kGoOn,     // editing goes on
  kRefused,  // the key does nothing but beep; editing goes on
  kAccept,   // Enter: the edit ends with the state if the caller takes it, else it beeps
  kAbandon,  // Esc: the edit ends and the field gets back the value it had
};

template <class State>
struct EditStep {
  State state;
  KeyOutcome outcome = KeyOutcome::kGoOn;
};

// Edits `*state` of `field` until Enter is taken or Esc: show(state) draws the field and places
// the cursor, Apply(field, state, key) gives the next state, and acceptable(state) decides
// whether Enter takes it (a refusal beeps and editing goes on).  `*state` ends as the last
// step left it; the caller draws what the field keeps.
template <class Field, class State, class Show, class Acceptable>
EditResult RunFieldEdit(Screen& screen, KeySource& keys, const Field& field, State* state,
                        const Show& show, const Acceptable& acceptable) {
  for (;;) {
    show(*state);
    EditStep<State> step = Apply(field, std::move(*state), NextKey(screen, keys));
    *state = std::move(step.state);
    switch (step.outcome) {
      case KeyOutcome::kGoOn:
        break;
      case KeyOutcome::kRefused:
        screen.Beep();
        break;
      case KeyOutcome::kAccept:
        if (acceptable(*state)) return EditResult::kAccepted;
        screen.Beep();
        break;
      case KeyOutcome::kAbandon:
        return EditResult::kAbandoned;
    }
  }
}

}  // namespace kvot
