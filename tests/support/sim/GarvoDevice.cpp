// The simulated block controller (GarvoDevice.h).
#include "GarvoDevice.h"

#include "SimulatedAdapter.h"

namespace sim {

namespace {
constexpr int kConfigurationRequest = 0x83;
constexpr int kConfigurationPreset = 0x89;
constexpr int kConfigurationStatus = 0x8A;
constexpr int kMemoryBackupRequest = 0x92;
constexpr int kMemoryDataAck = 0x95;
constexpr int kListAcknowledgement = 252;
constexpr std::size_t kConfigurationBytes = 24;
constexpr std::size_t kRecordBytes = 30;
}  // namespace

GarvoDevice::GarvoDevice(const std::string& neuronIdHex, const std::string& programId)
    : RecordListDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    if (m.size() < 7 + kConfigurationBytes) return;
    Configuration.assign(m.begin() + 7, m.begin() + 7 + kConfigurationBytes);
    ++ConfigurationPresets;
  });
  SetHandler(kConfigurationRequest, [this](const Bytes&) { Send(kConfigurationStatus, Configuration); });
  SetHandler(kMemoryBackupRequest, [this](const Bytes&) {
    next_ = 0;
    table_ = ZqDevices;
    for (const SimulatedDevice* device : Served) {
      for (const Bytes& record : device->ZqRecords()) table_.push_back(record);
    }
    SendZqRecord();
  });
  SetHandler(kMemoryDataAck, [this](const Bytes&) {
    ++next_;
    SendZqRecord();
  });
}

void GarvoDevice::SendZqRecord() {
  if (Silent || Adapter() == nullptr) return;
  if (RecordsBeforeSilence >= 0 && next_ >= static_cast<std::size_t>(RecordsBeforeSilence)) return;
  if (next_ >= table_.size()) {
    Send(kListAcknowledgement, {});
    return;
  }
  // The record follows the code directly: these replies carry no source.
  // Each answers the request that asked for it, so that a fault on the bus
  // reaches it as any reply.
  Bytes message{static_cast<std::uint8_t>(ZqRecordCode)};
  Bytes record = table_[next_];
  record.resize(kRecordBytes, 0);
  message.insert(message.end(), record.begin(), record.end());
  Adapter()->DeliverDeviceMessage(*this, message, Adapter()->Handling());
}

std::string GarvoDevice::HoldsMore() const {
  return " configuration " + ToHex(Configuration) + RecordListDevice::HoldsMore();
}

}  // namespace sim
