// The recovery's gateway side (RecoveryGateways.h).
#include "corvida/sync/gateway/RecoveryGateways.h"

#include <set>

#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/recovery/FormRecoveryLink.h"

// Gives a plant recovery its access to the gateway cores, caching the core list on construction
// and dropping it, with the known gateway names, on destruction. WireRecoveryGateways hangs
// callbacks on the recovery link that lead back to CoreList and ConnectCore, while ImportCoreSetup
// is called on the object itself. Those callbacks hold a bare pointer, so the returned object must
// outlive their last call.
TRecoveryGateways::TRecoveryGateways(TGatewayLink& gateways, TFrmSincronizzazione& form)
    : gateways_(gateways), form_(form) {
  gateways_.Cores.RefreshCoreList();
}

TRecoveryGateways::~TRecoveryGateways() {
  gateways_.Cores.ClearCoreList();
  gateways_.SetKnownGatewayNames({});
}

std::vector<std::string> TRecoveryGateways::CoreList() {
  // A core is visited by its MAC (a gateway known only by its external
  // address by that): one that two rows, or two senders, name is visited
  // once.
  std::vector<std::string> macs;
  std::set<std::string> seen;
  for (const std::string& mac : CoreHosts(gateways_.Cores.GetCoreList(true))) {
    // The insert reports false for a key already present, so two spellings with the same MacKey
    // give one entry, in the spelling met first.
    if (seen.insert(MacKey(mac)).second) macs.push_back(mac);
  }
  return macs;
}

bool TRecoveryGateways::ConnectCore(const std::string& mac) { return gateways_.ConnectCore(form_, mac); }

void TRecoveryGateways::ImportCoreSetup(const std::string& norvikId, const std::string& coreMac) {
  THourglass hourglass(form_.Shell());
  if (ConnectCore(coreMac)) {
    gateways_.ReadCoreNetworkSetup(nullptr, gateways_.Cores.GetCoreIpAddress(), norvikId,
                                   GatewayAccountUser(), GatewayAccountPassword());
  }
  // Stands outside the if, so it also runs after a failed connect.
  form_.Disconnect();
}

std::unique_ptr<TRecoveryGateways> WireRecoveryGateways(recovery::TFormRecoveryLink& link,
                                                        TGatewayLink* gateways, TFrmSincronizzazione& form) {
  if (gateways == nullptr) return nullptr;
  auto wired = std::make_unique<TRecoveryGateways>(*gateways, form);
  TRecoveryGateways* side = wired.get();
  link.CoreListSource = [side] { return side->CoreList(); };
  link.CoreConnector = [side](const std::string& mac) { return side->ConnectCore(mac); };
  link.CoreNamer = [gateways](const std::map<std::string, std::string>& names) {
    gateways->SetKnownGatewayNames(names);
  };
  return wired;
}
