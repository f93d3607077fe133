// The Pimlo network: TNetwork over the qvd driver, for one slot of a
// multi-slot bus interface or for the interface itself. Operations become
// driver requests written to the data channel; every received byte goes to
// the driver's parser; a 100 ms timer on the GUI-thread services drives the
// driver's time-outs; the driver's events become the network's closures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvida/bus/Network.h"
#include "corvida/bus/qvd/QvdDriver.h"
#include "platform/GuiThread.h"

using TSlotEvent = std::function<void(TNetwork* Sender, char Event)>;

class TPimloNetwork : public TNetwork {
 public:
  // Starts the 100 ms timer; the driver is set up by the first setter or by
  // SetIsEnabled(true).
  TPimloNetwork();
  // Stops the timer. Never throws.
  ~TPimloNetwork() override;

  // false: disables and suspends the channel. true (with a channel): sets
  // the driver up for the endpoint, enables and connects the channel.
  void SetIsEnabled(bool value) override;
  // These store and then set the driver up afresh for the endpoint type. An
  // endpoint type other than a slot or a bus interface throws EBusError.
  void SetSlotId(int value) override;
  void SetSlotModel(int value) override;
  void SetBusInterfaceId(int value) override;
  void SetBusInterfaceModel(int value) override;
  void SetEndpointType(TEndpointType value) override;

  // Operations. Identifier texts must begin with 12 hexadecimal digits and a
  // domain text with 2 x length of them, else EBusError. Data texts that are
  // not hexadecimal bytes or hold fewer than `count` answer false. Each
  // answer is true when the driver accepted the request.
  void FindNodes() override;
  void WelcomeInfo() override;
  void SystemReset() override;
  bool WriteConnection(int a, int b, int c, const std::string& hex, int count) override;
  bool ExplicitMessage(const std::string& neuronIdHex, int a, int code, const std::string& hex,
                       int count) override;
  void ServicePinTrap() override;
  bool ConfigBus(int a, int b, const std::string& hex, int count) override;
  // Device and slot updates from files; false, with LastError() and a
  // debug-output line saying why, when the file is refused.
  bool UpdateDevice(const std::string& idHex, int a, const std::string& path) override;
  bool UpdateSlot(const std::string& path) override;
  void PreUpdateSlot() override;
  bool InternalDomain(int subnet, int node, int domainLength, const std::string& domainHex) override;
  bool MonitorFlag(int value) override;
  bool BindMulticast(const std::string& idHex, int a, int b, int c, int d, int e) override;
  void GetStatus(const std::string& idHex, int flag) override;
  // Leaves the previous channel and registers OnRx with `channel`.
  void SetDataChannel(TDataChannel* channel) override;

  // The receive handler: (nullptr, 0) answers whether the network can take
  // bytes (not while busy); bytes of an enabled network go to ParseChar in
  // order, those that arrive while it is busy wait behind the current ones.
  bool OnRx(const std::uint8_t* data, int count);
  // The driver's transmit routine: sends when enabled and connected, then
  // lets the GUI thread process its pending events once.
  void DoTx(const std::uint8_t* data, std::uint16_t count);
  void ParseChar(int byte);
  // The timer tick: advances Clock by 10 and, when enabled and not busy,
  // runs the driver's time step.
  void OnTimer();

  std::uint32_t GetClock() const { return Clock; }
  const std::string& LastError() const { return lastError_; }
  const TQvdDriver& Driver() const { return driver_; }

  // Raised for the driver events '1' and 'a'.
  TSlotEvent OnSlotEvent;

 private:
  void InitDriver();
  void ProcessMessage(int event);
  // Runs a driver call with Busy set, acts on the event letter it answers,
  // then parses the bytes that arrived meanwhile. False when the network was
  // destroyed during the call.
  bool RunDriver(const std::function<char()>& call);
  bool Refused(bool accepted);

  GuiThreadServices::TimerId Timer = 0;
  GuiThreadServices* timerServices_ = nullptr;
  std::uint32_t Clock = 0;
  TQvdDriver driver_;
  std::string pending_;
  std::string lastError_;
  std::shared_ptr<bool> alive_;
};
