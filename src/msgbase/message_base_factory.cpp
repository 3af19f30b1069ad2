// The one place that knows all three message base types.
#include "msgbase/fido_base.h"
#include "msgbase/hudson_base.h"
#include "msgbase/jam_base.h"
#include "msgbase/message_base.h"

namespace kvot::msg {

// Goes through MessageBaseTypeOf, as MessageBasePath does, so a format number selects the same
// type for the object and for its path. The result of the type's Create is handed on unchanged,
// and the caller owns it.
std::unique_ptr<MessageBase> CreateMessageBase(Env& env, std::uint8_t old_question_format) {
  switch (MessageBaseTypeOf(old_question_format)) {
    case MessageBaseType::kHudson:
      return HudsonMessageBase::Create(env);
    case MessageBaseType::kJam:
      return JamMessageBase::Create(env);
    case MessageBaseType::kFido:
      return FidoMessageBase::Create(env);
    case MessageBaseType::kNone:
    case MessageBaseType::kUnknown:
      break;
  }
  return nullptr;
}

}  // namespace kvot::msg
