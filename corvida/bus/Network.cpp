// The network base: stored settings and operations that do nothing.
#include "corvida/bus/Network.h"

#include "corvida/bus/HexText.h"

// Provides the do-nothing base of a network: setters only record their value in the protected
// fields, requests have no effect, and those with a result answer false. No event closure is
// raised from here, so an owner sees replies only from a derived class that overrides the
// operations. On destruction the channel pointer is cleared but not deleted, because the network
// does not own it.
TNetwork::~TNetwork() {
  IsEnabled = false;
  DataChannel = nullptr;
}

void TNetwork::SetIsEnabled(bool value) { IsEnabled = value; }
void TNetwork::SetSlotId(int value) { SlotId = value; }
void TNetwork::SetSlotModel(int value) { SlotModel = value; }
void TNetwork::SetSlotSn(const std::string& value) { SlotSn = value; }
void TNetwork::SetSlotFirmware(const std::string& value) { SlotFirmware = value; }
void TNetwork::SetBusInterfaceId(int value) { BusInterfaceId = value; }
void TNetwork::SetBusInterfaceModel(int value) { BusInterfaceModel = value; }
void TNetwork::SetBusInterfaceSn(const std::string& value) { BusInterfaceSn = value; }
void TNetwork::SetBusInterfaceFirmware(const std::string& value) { BusInterfaceFirmware = value; }
void TNetwork::SetEndpointType(TEndpointType value) { EndpointType = value; }
void TNetwork::FindNodes() {}
void TNetwork::WelcomeInfo() {}
void TNetwork::SystemReset() {}
bool TNetwork::WriteConnection(int, int, int, const std::string&, int) { return false; }
bool TNetwork::ExplicitMessage(const std::string&, int, int, const std::string&, int) { return false; }
void TNetwork::ServicePinTrap() {}
void TNetwork::ReadSwitch() {}
bool TNetwork::ConfigBus(int, int, const std::string&, int) { return false; }
bool TNetwork::UpdateDevice(const std::string&, int, const std::string&) { return false; }
bool TNetwork::UpdateSlot(const std::string&) { return false; }
void TNetwork::PreUpdateSlot() {}
bool TNetwork::InternalDomain(int, int, int, const std::string&) { return false; }
bool TNetwork::MonitorFlag(int) { return false; }
bool TNetwork::BindMulticast(const std::string&, int, int, int, int, int) { return false; }
void TNetwork::GetStatus(const std::string&, int) {}
// The argument is dropped, so on a plain base object GetDataChannel stays null even after this
// call.
void TNetwork::SetDataChannel(TDataChannel*) {}

// The leading :: in these three selects the free function; without it the name would find this
// member and the call would recurse without end.
std::string TNetwork::StrToHex(std::string_view data, int count) { return ::StrToHex(data, count); }
std::string TNetwork::HexToStr(std::string_view text) { return ::HexToStr(text); }
int TNetwork::HexToInt(std::string_view text) { return ::HexToInt(text); }
