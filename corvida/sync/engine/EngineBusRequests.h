// The programming engine behind the bus requests of the service object: the
// host's TBusRequestEngine answered by the engine's sequences and builders,
// with the routing flag EngineBusy and the engine link's time-out.
#pragma once

#include "corvida/plant/MainInterfaceImpl.h"

namespace engine {

// Stateless: every call goes to the one engine state and the link in force.
// The host installs one with TMainInterfaceImpl::SetBusEngine.
class TEngineBusRequests final : public TBusRequestEngine {
 public:
  void SetRouteRepliesToEngine(bool on) override;
  void SetCodeRecordWrites(bool on) override;
  bool IsConnected() override;

  void SendExplicitMessage(const std::string& neuronId, int code, const std::string& hexData) override;
  void ResetRequestStates() override;
  void SendConnectionMessage(const std::string& hexMessage) override;
  void SendWordMessage(const std::string& address, int value) override;
  void Delay(int ticks) override;
  void SendDescriptionPreset(const std::string& address, const std::string& deviceDescription) override;
  void SendDescriptionRequest(const std::string& address) override;
  void SendConfigurationRequest(const std::string& address) override;
  void SendRecordPreset(const std::string& address, int table, int selector, int count, int length) override;
  void SendMemoryData(const std::string& address, int count, const std::string& data) override;
  void SendMemoryCrc(const std::string& address, int checksum) override;

  [[nodiscard]] bool SetNodeAddress(const std::string& neuronId, const std::string& domainId, int domainLength,
                      int addressByte, int& subnet, int& node) override;
  [[nodiscard]] bool ReadNodeIdentity(const std::string& neuronId, int& subnet, int& node, std::string& programId) override;

  [[nodiscard]] bool SendMessageAndWait(const std::string& hexMessage, const TPresetAcknowledgers& from) override;
  [[nodiscard]] bool SendMessageNoWait(const std::string& hexMessage, const TPresetAcknowledgers& from) override;
  [[nodiscard]] bool DeleteDatabaseList(const std::string& address, int listKind, int timeoutMs) override;
  [[nodiscard]] bool WriteRecord(const std::string& address, int table, int selector, const std::string& data) override;
  [[nodiscard]] bool WriteRawRecord(const std::string& address, int table, const std::string& data) override;
  [[nodiscard]] bool WriteTextRecord(const std::string& address, const std::string& text, int key, int selector) override;
  [[nodiscard]] bool DeleteUserRecord(const std::string& address, const std::string& key) override;
  [[nodiscard]] bool WriteUserRecord(const std::string& address, int key, const std::string& text, int selector,
                       const std::string& deviceName) override;
  [[nodiscard]] bool ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                         const std::string& oldKey, int selector, const std::string& deviceName) override;
  // `record` is the caller's result of the table's layout (RecordResults.h).
  [[nodiscard]] bool ReadTableRecord(const std::string& address, int table, void* record, bool next) override;
  // `record` is the caller's TUserRecordReadResult.
  [[nodiscard]] bool ReadUserRecord(const std::string& address, void* record, bool next) override;
  [[nodiscard]] bool ReadMemoryBackup(const std::string& address, std::string& reply) override;
  [[nodiscard]] bool ReadMemoryDataAck(const std::string& address, std::string& reply) override;

  void StartTimeout(int milliseconds) override;
  void StopTimeout() override;
  bool TimedOut() override;
};

}  // namespace engine
