// What the identifier tools that read the bus share: the service-pin waits
// they open (made by the window layer, or by tests over a recording view),
// and the connection rule of a collect or scan: connect only when the plant
// is not connected, once for a plant on the serial or modem line or once per
// gateway core for a plant reached through IP gateways, and at the end close
// only a connection the command opened itself, never a modem call. GUI
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFrmSincronizzazione;
class TMainInterfaceImpl;
class TShellState;
class TWaitServicePinCore;

// The service-pin wait dialogs a collect opens, one at a time.
class TServicePinWaits {
 public:
  virtual ~TServicePinWaits() = default;
  // Makes the wait with `mode` (TWaitServicePinCore::kModeWait or kModeScan);
  // it lives until Close.
  virtual TWaitServicePinCore& Open(std::uint8_t mode) = 0;
  // Shows the wait made by Open modally; true when a device announced itself
  // (NodeId, DeviceType and ProgramId then hold it), false when the user gave up.
  virtual bool ShowModal(TWaitServicePinCore& wait) = 0;
  // Frees the wait made by Open.
  virtual void Close(TWaitServicePinCore& wait) = 0;
};

// Opens a wait and closes it on every way out of a scope.
class TOpenServicePinWait {
 public:
  TOpenServicePinWait(TServicePinWaits& waits, std::uint8_t mode) : waits_(waits), wait_(waits.Open(mode)) {}
  ~TOpenServicePinWait() { waits_.Close(wait_); }
  TOpenServicePinWait(const TOpenServicePinWait&) = delete;
  TOpenServicePinWait& operator=(const TOpenServicePinWait&) = delete;
  TWaitServicePinCore& operator*() const { return wait_; }
  TWaitServicePinCore* operator->() const { return &wait_; }

 private:
  TServicePinWaits& waits_;
  TWaitServicePinCore& wait_;
};

// The window of a collect or scan closes: under an hourglass, when `busy` is
// set it is cleared and the close waits 1000 ms, so that the running collect
// can end first.
void EndBusyWindow(TShellState& shell, bool& busy);

// The MAC address texts of the plant's gateway cores, in the order they are
// to be visited (the gateway discovery's core list, every core announced).
using TCoreListSource = std::function<std::vector<std::string>()>;

class TCollectConnection {
 public:
  // `host` tells the plant's kind, `form` connects; `cores` lists the gateway
  // cores (when empty: the program's core list, ProgramCoreList). All three
  // outlive the object.
  TCollectConnection(TMainInterfaceImpl& host, TFrmSincronizzazione& form, TCoreListSource cores);

  // Runs `pass` on the bus: for a plant on the serial or modem line once, with
  // an empty core text, when the plant is connected or connects; for a plant
  // reached through gateways once per core that connects, with the core's MAC
  // text (the connection is closed before each core, or, when
  // `closeBeforeFirstCore` is false, before each core after the first; one
  // kept open on purpose is not, and serves its own core alone:
  // TFrmSincronizzazione::Connect). `busy` is true while a pass holds the
  // connection; afterwards it is false, and the connection is closed when the
  // plant was not connected before and it is not kept (a modem call). An
  // exception of a pass closes in the same way and is passed on. Once the
  // installer cancels (BusWait.h) no further core is visited. Answers how many connections were tried (a
  // failed one is reported by the connection itself): 1 on the serial or modem line, the number of cores
  // through gateways, 0 when the plant has none.
  int ForEachCore(bool& busy, bool closeBeforeFirstCore, const std::function<void(const std::string&)>& pass);
  // Runs `pass` once when the plant is connected or connects: on the serial or
  // modem line its line, through gateways the first core of the list that
  // connects (each one that fails is reported by the connection); then closes
  // as ForEachCore does. Answers how many connections could be tried, as
  // ForEachCore does (0: a plant reached through gateways that has none).
  int Once(bool& busy, const std::function<void()>& pass);

 private:
  // ForEachCore, or with `firstOnly` Once.
  int Visit(bool& busy, bool closeBeforeFirstCore, bool firstOnly,
            const std::function<void(const std::string&)>& pass);
  // Closes what the command opened (see ForEachCore).
  void Finish(bool wasConnected, bool& busy);

  TMainInterfaceImpl& host_;
  TFrmSincronizzazione& form_;
  TCoreListSource cores_;
};
