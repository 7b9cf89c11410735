#include "feedwell/controllers/LineRestart.h"

LineRestart::Reading LineRestart::Read() const {
  using State = CheckMode::State;
  // A command's line is the user's, and asks for whatever it does.
  const bool command = tag_ == 0;
  switch (kind_) {
    case Kind::CheckMode:
      switch (mode_.Now) {
        case State::Off:
          return {true, After::EntersCheckMode, true};
        case State::On:
          return {true, After::Restart, command || mode_.EnteredBy == tag_};
        case State::Unknown:
          // Had the job entered check mode itself, its mode would be known.
          return {true, After::RestartOrCheckMode, command};
      }
      break;
    case Kind::RestoreSettings:
    case Kind::ClearParameters:
    case Kind::RestoreAll:
      // In check mode the firmware refuses it, and its refusal ends the wait.
      return {true, After::Restart, true};
    default:
      break;
  }
  return {};
}
