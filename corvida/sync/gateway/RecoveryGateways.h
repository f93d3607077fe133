// The gateway side of the plant structure recovery: the core list that the
// recovery of a Vusk plant walks, the connection to one core, and the
// read-back of a core's network set-up into the plant's Norvik row. Lives for
// one recovery command: the core list is cached while it lives, and the
// command is one connection run (a core that cannot be reached is reported
// once). GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/recovery/PlantRebuild.h"

class TGatewayLink;

namespace recovery {
class TFormRecoveryLink;
}

class TRecoveryGateways final : public recovery::TCoreSetupReader {
 public:
  // Caches the core list of `gateways` (RefreshCoreList); `form` is the
  // connection form the cores are connected on. Neither is owned.
  TRecoveryGateways(TGatewayLink& gateways, TFrmSincronizzazione& form);
  // Drops the cached core list and the gateways' names the recovery gave.
  ~TRecoveryGateways() override;
  TRecoveryGateways(const TRecoveryGateways&) = delete;
  TRecoveryGateways& operator=(const TRecoveryGateways&) = delete;

  // The MAC addresses of the plant's cores (the external address of one
  // known only by that), every core announced; each once (compared by
  // MacKey), in list order.
  std::vector<std::string> CoreList();
  // Connects through the core of MAC address `mac`, closing any connection
  // open before.
  bool ConnectCore(const std::string& mac);
  // Connects the core `coreMac`, reads its set-up into the Norvik row of
  // device `norvikId` and disconnects again. A core that cannot be reached
  // or read leaves the row as it was.
  void ImportCoreSetup(const std::string& norvikId, const std::string& coreMac) override;

 private:
  TConnectionRun run_;
  TGatewayLink& gateways_;
  TFrmSincronizzazione& form_;
};

// The recover command's wiring: `link` walks the cores of `gateways` (the
// program's gateway link) connected on `form`, and the rebuild reads each
// core's set-up through the object returned, which holds the core list until
// it goes, and the gateways' names the recovery kept name the cores that
// fail. Null, and `link` left as it is, without a gateway link.
std::unique_ptr<TRecoveryGateways> WireRecoveryGateways(recovery::TFormRecoveryLink& link,
                                                        TGatewayLink* gateways, TFrmSincronizzazione& form);
