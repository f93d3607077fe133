// The links the plant-programming tests put between the programming engine,
// the editor's device commands and a connection form of their own: the
// form's calls, with the simulated adapter's threads given real grace while
// the form connects and while a reply is awaited (otherwise virtual time
// moves on at once). Header only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "corvida/bus/SerialDataChannel.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/Settings.h"

namespace form_links {

using Millis = GuiThreadServices::Millis;

// The line between the program's serial channel and the simulated adapter,
// watched exactly (sim::SerialLineQuiet): while it watches, a virtual clock
// needs no real grace: time stands still exactly as long as bytes are on
// their way, and moves on at once when none are. It watches the serial
// channel to the adapter the form holds, whenever it holds one.
class TAdapterLineQuiet {
 public:
  TAdapterLineQuiet(sim::SimulatedAdapter& adapter, TFrmSincronizzazione& form)
      : adapter_(adapter), form_(form) {}

  // Whether a connection to `host` opens the line to the adapter: the local
  // serial line the settings name.
  bool Counts(const std::string& host) const {
    return host.empty() && ReadIniString("Interface") == "SERIAL" &&
           ReadIniString("DataChannelConfiguration") == adapter_.ChannelConfiguration();
  }
  // Whether the form holds the serial channel to the adapter.
  bool Watching() const { return Channel() != nullptr; }

  // Whether nothing is on its way (sim::SerialLineQuiet).
  bool Quiet() const { return sim::SerialLineQuiet(adapter_, Channel()); }

 private:
  const TSerialDataChannel* Channel() const { return sim::FormChannelTo(form_, adapter_); }

  sim::SimulatedAdapter& adapter_;
  TFrmSincronizzazione& form_;
};

// The form as the engine's link, with the threads' grace while a reply is
// awaited (none while the line is counted exactly); calls `OnMessage` with
// the count, and `OnMessageText` with the message, before each connection
// message.
class GraceEngineLink : public engine::TEngineLink {
 public:
  GraceEngineLink(TFrmSincronizzazione& form, VirtualGuiThread& gui, const TAdapterLineQuiet* quiet = nullptr)
      : form_(form), gui_(gui), quiet_(quiet) {}
  bool PlantConnected() override { return form_.PlantConnected(); }
  void WriteConnectionOnAllNetworks(const std::string& hex) override {
    if (OnMessage) OnMessage(++messages_);
    if (OnMessageText) OnMessageText(hex);
    form_.WriteConnectionOnAllNetworks(hex);
  }
  void ExplicitMessageOnAllNetworks(const std::string& id, int a, int code, const std::string& hex,
                                    int count) override {
    form_.ExplicitMessageOnAllNetworks(id, a, code, hex, count);
  }
  void StartTimeout(int milliseconds) override {
    gui_.SetRealGrace(quiet_ && (quiet_->Watching() || quiet_->Counts("")) ? Millis(0) : Millis(250));
    form_.StartTimeout(milliseconds);
  }
  void StopTimeout() override {
    form_.StopTimeout();
    gui_.SetRealGrace(Millis(0));
  }
  bool TimedOut() override { return form_.TimedOut(); }
  std::function<void(int)> OnMessage;
  std::function<void(const std::string&)> OnMessageText;

 private:
  TFrmSincronizzazione& form_;
  VirtualGuiThread& gui_;
  const TAdapterLineQuiet* quiet_;
  int messages_ = 0;
};

// The editor's link over the form, as ConnectionFormLink() is; with `quiet`,
// the line to the adapter is counted while connected.
class FormCommandsLink : public TDeviceCommandsLink {
 public:
  FormCommandsLink(TFrmSincronizzazione& form, VirtualGuiThread& gui, TAdapterLineQuiet* quiet = nullptr)
      : form_(form), gui_(gui), quiet_(quiet), engine(form, gui, quiet) {}
  bool IsConnected() override { return form_.PlantConnected(); }
  bool Connect(const std::string& host) override {
    gui_.SetRealGrace(quiet_ && quiet_->Counts(host) ? Millis(0) : Millis(250));
    const bool connected = form_.Connect(host);
    gui_.SetRealGrace(Millis(0));
    engine::SetEngineLink(&engine);
    return connected;
  }
  bool Disconnect() override {
    engine::SetEngineLink(&form_);
    return form_.Disconnect();
  }
  bool KeepsConnection() override { return form_.KeepsLine(); }
  void StartTimeout(int milliseconds) override { form_.StartTimeout(milliseconds); }
  bool TimedOut() override { return form_.TimedOut(); }
  void ResetNode(const std::string& physicalId) override { engine::ResetNode(physicalId); }
  void ResetPlant() override { engine::ResetPlant(); }

 private:
  TFrmSincronizzazione& form_;
  VirtualGuiThread& gui_;
  TAdapterLineQuiet* quiet_;

 public:
  GraceEngineLink engine;
};

}  // namespace form_links
