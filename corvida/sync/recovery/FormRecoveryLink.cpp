// The recovery's bus side over the connection form (FormRecoveryLink.h).
#include "corvida/sync/recovery/FormRecoveryLink.h"

#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/identify/WaitServicePin.h"

namespace recovery {

// Passes the recovery's calls on to the connection form, the scan core and the programming engine,
// and keeps no state of its own, so each answer holds only for the moment of asking.
bool TFormRecoveryLink::IsConnected() { return form_.PlantConnected(); }
bool TFormRecoveryLink::Connect() { return form_.Connect(""); }
void TFormRecoveryLink::Disconnect() { form_.Disconnect(); }
// A modem call stays up after the recovery; a gateway's connection does not.
bool TFormRecoveryLink::IsModemInterface() { return form_.OpenLine().ModemCall; }
void TFormRecoveryLink::ResetPlant() { engine::ResetPlant(); }

bool TFormRecoveryLink::NextFoundNode(TFoundNode& node) {
  if (scan_.Cancelled) return false;
  std::string type;
  // On false, ProgramId keeps its earlier value, so a caller reads the node only after true.
  if (!scan_.GetNextNodeWithAddress(node.Id, type, node.Description, node.Subnet, node.Node)) return false;
  node.ProgramId = type;
  return true;
}

bool TFormRecoveryLink::CancelRequested() { return scan_.Cancelled; }

bool TFormRecoveryLink::TableEndAcknowledged() {
  constexpr std::uint8_t kRefused = 3;  // the status request's list acknowledgement
  // The state is shared with the engine, so ask before another status request replaces it.
  return engine::State().StatusTextState == kRefused;
}

TScanOutcome TFormRecoveryLink::ScanOutcome() {
  using End = TWaitServicePinCore::TScanEnd;
  // Cancel wins over the other ends: pressed after a time-out, Cancelled is set while ScanEnd is
  // still TimedOut, and the outcome is Cancelled.
  if (scan_.Cancelled || scan_.ScanEnd == End::Cancelled) return TScanOutcome::Cancelled;
  if (scan_.ScanEnd == End::TimedOut) return TScanOutcome::TimedOut;
  if (scan_.ScanEnd == End::Failed) return TScanOutcome::Failed;
  // An end that is none of the three above counts as complete.
  return TScanOutcome::Complete;
}

}  // namespace recovery
