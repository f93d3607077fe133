// The links the plant-programming tests put between the programming engine,
// the editor's device commands and a connection form of their own: the
// form's calls, with the simulated adapter's threads given real grace while
// the form connects and while a reply is awaited (otherwise virtual time
// moves on at once). Header only.
#pragma once

#include <functional>
#include <string>

#include "corvida/editor/DeviceCommands.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"

namespace form_links {

using Millis = GuiThreadServices::Millis;

// The form as the engine's link, with the threads' grace while a reply is
// awaited; calls `OnMessage` with the count before each connection message.
class GraceEngineLink : public engine::TEngineLink {
 public:
  GraceEngineLink(TFrmSincronizzazione& form, VirtualGuiThread& gui) : form_(form), gui_(gui) {}
  bool PlantConnected() override { return form_.PlantConnected(); }
  void WriteConnectionOnAllNetworks(const std::string& hex) override {
    if (OnMessage) OnMessage(++messages_);
    form_.WriteConnectionOnAllNetworks(hex);
  }
  void ExplicitMessageOnAllNetworks(const std::string& id, int a, int code, const std::string& hex,
                                    int count) override {
    form_.ExplicitMessageOnAllNetworks(id, a, code, hex, count);
  }
  void StartTimeout(int milliseconds) override {
    gui_.SetRealGrace(Millis(250));
    form_.StartTimeout(milliseconds);
  }
  void StopTimeout() override {
    form_.StopTimeout();
    gui_.SetRealGrace(Millis(0));
  }
  bool TimedOut() override { return form_.TimedOut(); }
  std::function<void(int)> OnMessage;

 private:
  TFrmSincronizzazione& form_;
  VirtualGuiThread& gui_;
  int messages_ = 0;
};

// The editor's link over the form, as ConnectionFormLink() is.
class FormCommandsLink : public TDeviceCommandsLink {
 public:
  FormCommandsLink(TFrmSincronizzazione& form, VirtualGuiThread& gui)
      : form_(form), gui_(gui), engine(form, gui) {}
  bool IsConnected() override { return form_.PlantConnected(); }
  bool Connect(const std::string& host) override {
    gui_.SetRealGrace(Millis(250));
    const bool connected = form_.Connect(host);
    gui_.SetRealGrace(Millis(0));
    engine::SetEngineLink(&engine);
    return connected;
  }
  bool Disconnect() override {
    engine::SetEngineLink(&form_);
    return form_.Disconnect();
  }
  bool IsModemInterface() override { return TFrmSincronizzazione::IsModemInterface(); }
  void StartTimeout(int milliseconds) override { form_.StartTimeout(milliseconds); }
  bool TimedOut() override { return form_.TimedOut(); }
  void ResetNode(const std::string& physicalId) override { engine::ResetNode(physicalId); }
  void ResetPlant() override { engine::ResetPlant(); }

 private:
  TFrmSincronizzazione& form_;
  VirtualGuiThread& gui_;

 public:
  GraceEngineLink engine;
};

}  // namespace form_links
