// The identifier tools' connection rule; see CollectConnection.h.
#include "corvida/sync/identify/CollectConnection.h"

#include "corvida/bus/BusWait.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "platform/GuiThread.h"

namespace {

// How long a closing window lets a running collect end.
constexpr GuiThreadServices::Millis kBusyPause{1000};

}  // namespace

void EndBusyWindow(TShellState& shell, bool& busy) {
  THourglass hourglass(shell);
  if (busy) {
    busy = false;
    Gui().Sleep(kBusyPause);
  }
}

TCollectConnection::TCollectConnection(TMainInterfaceImpl& host, TFrmSincronizzazione& form,
                                       TCoreListSource cores)
    : host_(host), form_(form), cores_(cores ? std::move(cores) : ProgramCoreList()) {}

int TCollectConnection::ForEachCore(bool& busy, bool closeBeforeFirstCore,
                                    const std::function<void(const std::string&)>& pass) {
  return Visit(busy, closeBeforeFirstCore, false, pass);
}

int TCollectConnection::Once(bool& busy, const std::function<void()>& pass) {
  return Visit(busy, false, true, [&pass](const std::string&) { pass(); });
}

int TCollectConnection::Visit(bool& busy, bool closeBeforeFirstCore, bool firstOnly,
                              const std::function<void(const std::string&)>& pass) {
  const bool wasConnected = form_.PlantConnected();
  int tried = 1;
  try {
    if (host_.IsVyrBusConnection() || (firstOnly && wasConnected)) {
      busy = wasConnected || form_.ConnectLocalLine();
      if (busy) pass("");
    } else {
      // Each core by its address: never a gateway that has none.
      const std::vector<std::string> cores = cores_ ? cores_() : std::vector<std::string>();
      tried = static_cast<int>(cores.size());
      bool first = true;
      for (const std::string& core : cores) {
        // The installer has given up: no further core is visited.
        if (BusCancelRequested()) break;
        // A connection kept open on purpose is not closed here: Connect
        // reuses it for its own core and refuses the others, naming it.
        if ((closeBeforeFirstCore || !first) && !form_.KeepsLine()) form_.Disconnect();
        first = false;
        busy = form_.Connect(core);
        if (busy) pass(core);
        if (busy && firstOnly) break;
      }
    }
  } catch (...) {
    Finish(wasConnected, busy);
    throw;
  }
  Finish(wasConnected, busy);
  return tried;
}

void TCollectConnection::Finish(bool wasConnected, bool& busy) {
  if (!wasConnected && !form_.KeepsLine() && form_.PlantConnected()) form_.Disconnect();
  busy = false;
}
