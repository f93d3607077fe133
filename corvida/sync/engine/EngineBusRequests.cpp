// The host's bus requests, answered by the engine.
#include "corvida/sync/engine/EngineBusRequests.h"

#include "corvida/bus/BusWait.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
#include "corvida/sync/engine/RecordTransfer.h"
#include "corvida/sync/engine/RequestSequences.h"

namespace engine {

// Lets the host and its plug-ins use the engine through one interface, by passing calls on to the
// engine's free functions, its shared state and its link. Requests that only send return nothing,
// while those that wait or transfer records mostly return the engine's answer. The two setters
// change flags in State(), which is not part of this object, so a setting outlasts the call and
// holds for whatever else reads that state. Time-outs are started, stopped and polled on the same
// Link().
void TEngineBusRequests::SetRouteRepliesToEngine(bool on) { State().EngineBusy = on; }
void TEngineBusRequests::SetCodeRecordWrites(bool on) { State().CodeRecordWrites = on; }

bool TEngineBusRequests::IsConnected() { return PlantConnected(); }

// The engine:: qualifier is needed in these forwarders: inside the class the plain name finds the
// member first, which would call itself. The engine's answer is dropped, so the caller does not
// learn of a refused message.
void TEngineBusRequests::SendExplicitMessage(const std::string& neuronId, int code,
                                             const std::string& hexData) {
  engine::SendExplicitMessage(neuronId, code, hexData);
}

void TEngineBusRequests::ResetRequestStates() { engine::ResetRequestStates(); }

void TEngineBusRequests::SendConnectionMessage(const std::string& hexMessage) {
  engine::SendConnectionMessage(hexMessage);
}

void TEngineBusRequests::SendWordMessage(const std::string& address, int value) {
  engine::SendWordMessage(address, value);
}

void TEngineBusRequests::Delay(int ticks) { engine::Delay(ticks); }

// Returns only after the engine's delay when the message was sent. A text over 16 characters is
// cut without notice to the caller.
void TEngineBusRequests::SendDescriptionPreset(const std::string& address,
                                               const std::string& deviceDescription) {
  engine::SendDescriptionPreset(address, deviceDescription);
}

void TEngineBusRequests::SendDescriptionRequest(const std::string& address) {
  engine::SendDescriptionRequest(address);
}

void TEngineBusRequests::SendConfigurationRequest(const std::string& address) {
  engine::SendConfigurationRequest(address);
}

// The table is an index from 0 to 15, not the byte sent. A value out of range sends nothing, and
// this call gives no sign of it.
void TEngineBusRequests::SendRecordPreset(const std::string& address, int table, int selector, int count,
                                          int length) {
  engine::SendRecordPreset(address, table, selector, count, length);
}

// At most 23 bytes fit in one message, so longer data has to be split by the caller; a longer
// piece is refused whole.
void TEngineBusRequests::SendMemoryData(const std::string& address, int count, const std::string& data) {
  engine::SendMemoryData(address, count, data);
}

void TEngineBusRequests::SendMemoryCrc(const std::string& address, int checksum) {
  engine::SendMemoryCrc(address, checksum);
}

// The subnet and node are passed on by reference, so what the engine writes into them reaches the
// caller's variables.
bool TEngineBusRequests::SetNodeAddress(const std::string& neuronId, const std::string& domainId,
                                        int domainLength, int addressByte, int& subnet, int& node) {
  return engine::SetNodeAddress(neuronId, domainId, domainLength, addressByte, subnet, node);
}

bool TEngineBusRequests::ReadNodeIdentity(const std::string& neuronId, int& subnet, int& node,
                                          std::string& programId) {
  return engine::ReadNodeIdentity(neuronId, subnet, node, programId);
}

bool TEngineBusRequests::SendMessageAndWait(const std::string& hexMessage, const TPresetAcknowledgers& from) {
  return engine::SendMessageAndWait(hexMessage, from);
}

bool TEngineBusRequests::SendMessageNoWait(const std::string& hexMessage, const TPresetAcknowledgers& from) {
  return engine::SendMessageNoWait(hexMessage, from);
}

// Uses the engine's form with a time limit, so the caller decides how many milliseconds the
// deletion may take.
bool TEngineBusRequests::DeleteDatabaseList(const std::string& address, int listKind, int timeoutMs) {
  return engine::DeleteDatabaseListWithin(address, listKind, timeoutMs);
}

bool TEngineBusRequests::WriteRecord(const std::string& address, int table, int selector,
                                     const std::string& data) {
  return engine::WriteRecord(address, table, selector, data);
}

bool TEngineBusRequests::WriteRawRecord(const std::string& address, int table, const std::string& data) {
  return engine::WriteRawRecord(address, table, data);
}

// The engine's function takes one more argument than this request offers; it is fixed at 0 here,
// so callers cannot choose it.
bool TEngineBusRequests::WriteTextRecord(const std::string& address, const std::string& text, int key,
                                         int selector) {
  return engine::WriteTextRecord(address, 0, text, key, selector);
}

bool TEngineBusRequests::DeleteUserRecord(const std::string& address, const std::string& key) {
  return engine::DeleteUserRecord(address, key);
}

bool TEngineBusRequests::WriteUserRecord(const std::string& address, int key, const std::string& text,
                                         int selector, const std::string& deviceName) {
  return engine::WriteUserRecord(address, key, text, selector, deviceName);
}

bool TEngineBusRequests::ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                                           const std::string& oldKey, int selector,
                                           const std::string& deviceName) {
  return engine::ReplaceUserRecord(address, key, text, oldKey, selector, deviceName);
}

// The record goes on as an untyped pointer, so the compiler cannot check it: the caller must
// supply the structure that belongs to the table. With next set, the engine's continuing read is
// used in place of the first one.
bool TEngineBusRequests::ReadTableRecord(const std::string& address, int table, void* record, bool next) {
  return next ? engine::ReadTableRecordNext(address, table, record)
              : engine::ReadTableRecord(address, table, record);
}

bool TEngineBusRequests::ReadUserRecord(const std::string& address, void* record, bool next) {
  // The cast is unchecked. The pointer must be non-null and lead to a TUserRecordReadResult that
  // lives until the call returns; the signature hides this from the compiler.
  auto& result = *static_cast<TUserRecordReadResult*>(record);
  return next ? engine::ReadUserRecordNext(address, result) : engine::ReadUserRecord(address, result);
}

bool TEngineBusRequests::ReadMemoryBackup(const std::string& address, std::string& reply) {
  return engine::ReadMemoryBackup(address, reply);
}

bool TEngineBusRequests::ReadMemoryDataAck(const std::string& address, std::string& reply) {
  return engine::ReadMemoryDataAck(address, reply);
}

// Callers start the time-out here and then poll TimedOut, which asks the same link.
void TEngineBusRequests::StartTimeout(int milliseconds) { Link().StartTimeout(milliseconds); }

// Stopping the time-out does not by itself make TimedOut false, because that also answers true
// while a cancel is requested.
void TEngineBusRequests::StopTimeout() { Link().StopTimeout(); }

// A cancelled command's waits end as their time-out would: the plug-ins'
// own waits included.
bool TEngineBusRequests::TimedOut() { return Link().TimedOut() || BusCancelRequested(); }

}  // namespace engine
