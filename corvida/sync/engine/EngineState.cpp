// The engine's one state and the reset of its waiting states.
#include "corvida/sync/engine/EngineState.h"

namespace engine {

// The local static is built on the first call, so code that runs during static initialisation can
// already use it.
TEngineState& State() {
  static TEngineState state;
  return state;
}

void ResetRequestStates() {
  TEngineState& s = State();
  for (std::uint8_t* waiting :
       {&s.UlvanReadState, &s.RecordReadState, &s.RecordWriteAck, &s.UserRecordWriteAck, &s.ListDeletionState,
        &s.MessageAckState, &s.StatusTextState, &s.IdentityState, &s.NodeSetupState, &s.VelmarReadState,
        &s.GarvoReadState, &s.TobrinReadState, &s.FarselReadState, &s.DronikReadState, &s.CountersReadState,
        &s.IdCodeState}) {
    *waiting = 0;
  }
  s.ExpectedSource.clear();
  s.AnswerFault.clear();
  s.RecordTableAsked = -1;
  s.RecordPlaceAsked = 0;
  // The dropped preset is not entered in OwedAcks: with MessageAckState already 0, a later
  // EndAwaitedAcknowledgement owes nothing for it either.
  s.AwaitedAck = TExpectedAcknowledgement{};
}

}  // namespace engine
