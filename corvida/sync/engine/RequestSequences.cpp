// The request sequences.
#include "corvida/sync/engine/RequestSequences.h"

#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/PresetAcknowledgement.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
#include "platform/Translation.h"

namespace engine {

namespace {

// Starts a request to `target`: the waiting states are cleared and replies
// are taken only from that device.
void BeginRequest(const std::string& target) {
  // This must run before the caller sets its own waiting state, since the clearing would wipe that
  // state too. Each sequence therefore calls BeginRequest first, then sets the state, then sends.
  ResetRequestStates();
  State().ExpectedSource = UpperHex(target);
}

// Its result goes straight back as the caller's own failure.
bool NoAnswer(const char* step, const std::string& target) { return StepFailed(step, target, "no answer"); }

// RefuseValue runs only when the identifier is not valid, and its result then becomes the caller's
// failure.
bool CheckTarget(const std::string& target) {
  return IsNeuronId(target) || RefuseValue("Invalid device identifier", target);
}

}  // namespace

// Runs two exchanges on IdentityState: 1 must become 2 for the domain entry, then 5 must become 6
// for the program identifier. Each wait also ends on 0, so a request that has already failed does
// not hold the caller for the full 5000 ms.
bool ReadNodeIdentity(const std::string& target, int& subnet, int& node, std::string& programId) {
  if (!CheckTarget(target)) return false;
  TEngineState& s = State();
  BeginRequest(target);
  // Set before the send, so that an answer arriving at once already finds the state that expects
  // it.
  s.IdentityState = 1;
  if (!SendQueryDomain(target)) return false;
  if (WaitForState(s.IdentityState, {2, 0}, kExplicitReplyTimeout) != 2) {
    return NoAnswer("Domain query of", target);
  }
  // The domain entry: domain identifier (digits 1-12), subnet, node byte.
  const std::string entry = s.ExplicitReplyData;
  // In the entry "0102030405060A85" digits 13-14 give subnet 0A = 10, and digits 15-16 give 85,
  // which is node 5 once the top bit is cleared. The size tests keep substr from throwing on an
  // answer shorter than 12 digits.
  subnet = HexDigitsToInt(entry.size() >= 14 ? entry.substr(12, 2) : std::string());
  node = HexToNodeNumber(entry.size() >= 16 ? entry.substr(14, 2) : std::string());
  // Outside a TPlantReadScope a zero address is passed on to the caller. The flag is set before
  // failing, so that FoundNoNodeAddress can tell this case from a device that did not answer.
  if (s.ReadingIntoPlant && (subnet == 0 || node == 0)) {
    s.NoNodeAddressFound = true;
    return StepFailed("Domain query of", target, "the device has no node address: it was never programmed");
  }

  s.IdentityState = 5;
  if (!SendReadProgramId(target)) return false;
  if (WaitForState(s.IdentityState, {6, 0}, kExplicitReplyTimeout) != 6) {
    return NoAnswer("Program identifier read of", target);
  }
  // Keeps at most 8 bytes; a shorter answer gives a shorter identifier and is not treated as a
  // failure.
  programId = HexToBytes(s.ExplicitReplyData).substr(0, 8);
  return true;
}

// The earlier value is saved so that a scope ending inside another one leaves the outer one in
// force. NoNodeAddressFound is cleared here but not restored at the end, so an inner scope wipes
// what the outer one had found.
TPlantReadScope::TPlantReadScope() : previous_(State().ReadingIntoPlant) {
  State().ReadingIntoPlant = true;
  State().NoNodeAddressFound = false;
}

TPlantReadScope::~TPlantReadScope() { State().ReadingIntoPlant = previous_; }

bool TPlantReadScope::FoundNoNodeAddress() const { return State().NoNodeAddressFound; }

// Three exchanges in a fixed order: domain update (NodeSetupState 3 to 4), group update (5 to 6),
// then the read back (IdentityState 3 to 4). A failure in a later step does not undo the earlier
// ones, so the node may keep its new domain with its old group.
bool SetNodeAddress(const std::string& target, const std::string& domain, int domainLength, int group,
                    int subnet, int node) {
  // Every value is checked before the first request goes out.
  if (!CheckTarget(target)) return false;
  // The range test comes first, so the cast never sees a negative length. A length of 3 needs
  // exactly 6 digits, and a length of 0 needs an empty text.
  if (domainLength < 0 || domainLength > 6 || domain.size() != 2 * static_cast<std::size_t>(domainLength) ||
      !IsHexText(domain)) {
    return RefuseValue("Invalid domain", domain);
  }
  if (subnet < 1 || subnet > 255) return RefuseValue("Invalid subnet", std::to_string(subnet));
  // The upper limit is what fits in seven bits; ReadNodeIdentity likewise drops the top bit of the
  // node byte.
  if (node < 1 || node > 127) return RefuseValue("Invalid node", std::to_string(node));
  if (group < 0 || group > 255) return RefuseValue("Invalid group", std::to_string(group));

  TEngineState& s = State();
  BeginRequest(target);
  s.NodeSetupState = 3;
  if (!SendUpdateDomain(target, domain, domainLength, subnet, node)) return false;
  if (WaitForState(s.NodeSetupState, {4, 0}, kExplicitReplyTimeout) != 4) {
    return NoAnswer("Domain update of", target);
  }
  s.NodeSetupState = 5;
  if (!SendUpdateAddress(target, group)) return false;
  if (WaitForState(s.NodeSetupState, {6, 0}, kExplicitReplyTimeout) != 6) {
    return NoAnswer("Address update of", target);
  }
  // The update's success carries nothing that tells it from an earlier
  // one: the entry it wrote is read back and compared.
  s.IdentityState = 3;
  if (!SendQueryGroupEntry(target)) return false;
  if (WaitForState(s.IdentityState, {4, 0}, kExplicitReplyTimeout) != 4) {
    return NoAnswer("Address read of", target);
  }
  const std::string written = GroupAddressEntry(group);
  // Only as many digits as the expected entry has are compared. A shorter answer cannot match, so
  // it fails here as well.
  if (UpperHex(s.ExplicitReplyData.substr(0, written.size())) != written) {
    return StepFailed("Address read of", target, "the group read back differs from the one written");
  }
  return true;
}

bool SetNodeConfigured(const std::string& target) {
  if (!CheckTarget(target)) return false;
  TEngineState& s = State();
  BeginRequest(target);
  s.NodeSetupState = 7;
  if (!SendNodeModeConfigured(target)) return false;
  return WaitForState(s.NodeSetupState, {8, 0}, kExplicitReplyTimeout) == 8 ||
         NoAnswer("Configuration of", target);
}

bool SetNodeUnconfigured(const std::string& target) {
  if (!CheckTarget(target)) return false;
  TEngineState& s = State();
  BeginRequest(target);
  s.NodeSetupState = 1;
  if (!SendNodeModeUnconfigured(target)) return false;
  return WaitForState(s.NodeSetupState, {2, 0}, kExplicitReplyTimeout) == 2 ||
         NoAnswer("Unconfiguration of", target);
}

void ResetNode(const std::string& target) {
  if (!SendNodeReset(target)) return;
  // Delay counts in units of 10 ms, so 3000 / 10 = 300 units.
  Delay(kNodeResetWait / 10);
}

bool SendMessageAndWait(const std::string& message, const TPresetAcknowledgers& from) {
  const int seconds = DeviceProgramTimeout();
  TEngineState& s = State();
  // The other waiting states are left as they are.
  AwaitAcknowledgement(message, AcknowledgersOf(message, from));
  // A refused message will get no acknowledgement, so the expectation set up just before is taken
  // back by hand.
  if (!SendConnectionMessage(message)) {
    s.MessageAckState = 0;
    s.AwaitedAck = TExpectedAcknowledgement{};
    return false;
  }
  // No failure value ends this wait: without an acknowledgement it lasts the whole time-out, 10 s
  // by default.
  const bool acknowledged = WaitForState(s.MessageAckState, {2}, seconds * 1000) == 2;
  // Ends the expectation on both outcomes, before the result is looked at.
  EndAwaitedAcknowledgement();
  if (acknowledged) return true;
  return Fail(Translate("No acknowledgement of the message within") + " " + std::to_string(seconds) + " s");
}

bool SendMessageNoWait(const std::string& message, const TPresetAcknowledgers& from) {
  if (!SendConnectionMessage(message)) return false;
  // Noted only after the send went through, so a refused message leaves nothing owed.
  OweAcknowledgement(message, AcknowledgersOf(message, from));
  return true;
}

bool RequestStatusText(const std::string& target, int code, std::string& text) {
  if (!CheckTarget(target)) return false;
  TEngineState& s = State();
  BeginRequest(target);
  s.StatusTextState = 1;
  if (!SendAddressedMessage(code, target)) return false;
  // 2 means the text has arrived and 3 that the device refused; any other result is reported as no
  // answer.
  const std::uint8_t result = WaitForState(s.StatusTextState, {2, 3}, kStatusReplyTimeout);
  if (result == 2) {
    text = s.RecordBuffer;
    return true;
  }
  if (result == 3) return Fail(Translate("The device refused the status request") + " " + UpperHex(target));
  return NoAnswer("Status request to", target);
}

bool ReadMemoryBackup(const std::string& target, std::string& text) {
  return RunConnected("ReadMemoryBackup",
                      [&] { return RequestStatusText(target, mcMemoryBackupRequest, text); });
}

bool ReadMemoryDataAck(const std::string& target, std::string& text) {
  return RunConnected("ReadMemoryDataAck", [&] { return RequestStatusText(target, mcMemoryDataAck, text); });
}

bool ReadUlvanConfiguration(const std::string& target, TUlvanConfiguration& configuration) {
  return RunConnected("ReadUlvanConfiguration", [&] {
    if (!CheckTarget(target)) return false;
    TEngineState& s = State();
    BeginRequest(target);
    s.UlvanReadState = 1;
    if (!SendDescriptionRequest(target)) return false;
    if (WaitForState(s.UlvanReadState, {2}, kStatusReplyTimeout) != 2) {
      return NoAnswer("Description request to", target);
    }
    s.UlvanReadState = 3;
    if (!SendConfigurationRequest(target)) return false;
    // Only 6 ends this wait, so no other value the state passes through is taken for the complete
    // configuration.
    if (WaitForState(s.UlvanReadState, {6}, kStatusReplyTimeout) != 6) {
      return NoAnswer("Configuration request to", target);
    }
    // Copied only after both exchanges succeeded, so a failure leaves the caller's record as it
    // was.
    configuration = s.Ulvan;
    return true;
  });
}

bool SetPlantClock(int year, int month, int day, int hour, int minute, int second, bool legal) {
  return RunConnected("SetPlantClock", [&] {
    if (!SendClockPreset(year, month, day, hour, minute, second, legal)) return false;
    // 9 units of 10 ms. No answer is awaited, so true means that the preset was sent, not that the
    // plant took it.
    Delay(9);
    return true;
  });
}

bool ResetPlant() { return SendPlantReset(); }

}  // namespace engine
