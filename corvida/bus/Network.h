// The bus-network interface: the object through which the connection and
// programming layer speaks to one bus interface. Operations become requests
// for the interface; the interface's replies become events, raised through
// closures that the owner sets directly. The base implements no protocol: its
// setters store, its operations do nothing and answer false. The order of the
// virtual operations is part of the class's layout and is pinned by a test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TDataChannel;
class TNetwork;

// Which kind of endpoint a network talks to.
enum class TEndpointType : std::uint8_t {
  Slot = 0,          // a slot of a bus interface
  BusInterface = 1,  // a bus interface (the gateway path)
  SerialPath = 2,    // the serial-port path
};

// Event closures. Every one gets the network that raised it first; "Hex"
// texts are hexadecimal text (corvida/bus/HexText.h); ProgramId is the 8 raw
// bytes of the program identifier as a text.
using TExplicitMessageEvent = std::function<void(TNetwork* Sender, const std::string& SourceIdHex, int Status,
                                                 int ResponseCode, int Length, const std::string& DataHex)>;
using TNodeFoundEvent =
    std::function<void(TNetwork* Sender, const std::string& ProgramId, const std::string& ProgramIdHex,
                       const std::string& NeuronIdHex, int State, int Subnet, int Node)>;
using TNoMoreNodesEvent = std::function<void(TNetwork* Sender, int Count)>;
using TServicePinEvent =
    std::function<void(TNetwork* Sender, const std::string& ProgramId, const std::string& ProgramIdHex,
                       const std::string& NeuronIdHex, int State, int Subnet, int Node, int DomainLength,
                       const std::string& DomainHex)>;
using TUpdateEvent = std::function<void(TNetwork* Sender, int Header0, int Header1, int Header2, int Length,
                                        const std::string& MessageHex)>;
using TWelcomeInfoEvent =
    std::function<void(TNetwork* Sender, const std::string& ProgramId, bool Configured, int Subnet, int Node,
                       int DomainLength, const std::string& DomainHex)>;
using TSwitchEvent = std::function<void(TNetwork* Sender, int Value)>;
// A node's status. State: 0 unconfigured, 1 configured, 2 configured and off
// line, 3 any other node state.
using TStatusEvent =
    std::function<void(TNetwork* Sender, const std::string& IdHex, int State, int TransmitErrors,
                       int TransactionTimeouts, int ReceiveTransactionFull, int LostMessages,
                       int MissedMessages, int ResetCause, int Version, int ErrorLog, int Model)>;
// A transfer's progress: bytes done of the data's size.
using TProgressEvent = std::function<void(TNetwork* Sender, int Position, int Total)>;
// A transfer's end or failure, as the driver's event letter.
using TTransferEvent = std::function<void(TNetwork* Sender, char Event)>;

class TNetwork {
 public:
  TNetwork() = default;
  // Clears IsEnabled and DataChannel; never throws.
  virtual ~TNetwork();

  TNetwork(const TNetwork&) = delete;
  TNetwork& operator=(const TNetwork&) = delete;

  // The 26 operations, in their fixed order.
  virtual void SetIsEnabled(bool value);
  virtual void SetSlotId(int value);
  virtual void SetSlotModel(int value);
  virtual void SetSlotSn(const std::string& value);
  virtual void SetSlotFirmware(const std::string& value);
  virtual void SetBusInterfaceId(int value);
  virtual void SetBusInterfaceModel(int value);
  virtual void SetBusInterfaceSn(const std::string& value);
  virtual void SetBusInterfaceFirmware(const std::string& value);
  virtual void SetEndpointType(TEndpointType value);
  // Starts a scan of the nodes on the bus: OnNodeFound per node, then
  // OnNoMoreNodes.
  virtual void FindNodes();
  // Asks the interface for its own node: OnWelcomeInfo.
  virtual void WelcomeInfo();
  virtual void SystemReset();
  // Sends a connection message of `count` bytes given as hexadecimal text.
  // True when the request went out.
  virtual bool WriteConnection(int a, int b, int c, const std::string& hex, int count);
  // Sends an explicit message with `code` to the node `neuronIdHex` (12
  // hexadecimal digits); the reply raises OnExplicitMessage. True when the
  // request went out.
  virtual bool ExplicitMessage(const std::string& neuronIdHex, int a, int code, const std::string& hex,
                               int count);
  // Arms the interface to report service-pin messages: OnServicePin.
  virtual void ServicePinTrap();
  // Asks for the switch value: OnSwitch.
  virtual void ReadSwitch();
  virtual bool ConfigBus(int a, int b, const std::string& data, int count);
  virtual bool UpdateDevice(const std::string& a, int b, const std::string& c);
  virtual bool UpdateSlot(const std::string& a);
  virtual void PreUpdateSlot();
  // Gives the interface's own node this subnet, node and domain.
  virtual bool InternalDomain(int subnet, int node, int domainLength, const std::string& domainHex);
  // Switches the interface's forwarding of bus traffic (0 off, 1 on).
  virtual bool MonitorFlag(int value);
  virtual bool BindMulticast(const std::string& idHex, int a, int b, int c, int d, int e);
  virtual void GetStatus(const std::string& idHex, int a);
  // Base: nothing. A derived class stores the channel (not owned) and
  // registers its receive handler there.
  virtual void SetDataChannel(TDataChannel* channel);

  TDataChannel* GetDataChannel() const { return DataChannel; }
  bool GetIsEnabled() const { return IsEnabled; }
  bool GetBusy() const { return Busy; }
  int GetRxHandlerId() const { return RxHandlerId; }
  TEndpointType GetEndpointType() const { return EndpointType; }

  // The hexadecimal-text conversions (corvida/bus/HexText.h).
  static std::string StrToHex(std::string_view data, int count);
  static std::string HexToStr(std::string_view text);
  static int HexToInt(std::string_view text);

  // Event closures, written directly by the owner; a network calls one only
  // when it is set.
  TExplicitMessageEvent OnExplicitMessage;
  TNodeFoundEvent OnNodeFound;
  TNoMoreNodesEvent OnNoMoreNodes;
  TServicePinEvent OnServicePin;
  TUpdateEvent OnUpdate;
  TWelcomeInfoEvent OnWelcomeInfo;
  TSwitchEvent OnSwitch;
  // Raised only by networks over a multi-slot bus interface.
  TStatusEvent OnStatus;
  TProgressEvent OnProgress;
  TTransferEvent OnTransferEvent;

 protected:
  bool IsEnabled = true;
  bool Busy = false;  // set while the network processes received bytes
  TDataChannel* DataChannel = nullptr;
  int RxHandlerId = 0;
  int SlotId = 0;
  int SlotModel = 0;
  std::string SlotSn;
  std::string SlotFirmware;
  int BusInterfaceId = 0;
  int BusInterfaceModel = 0;
  std::string BusInterfaceSn;
  std::string BusInterfaceFirmware;
  TEndpointType EndpointType = TEndpointType::Slot;
};
