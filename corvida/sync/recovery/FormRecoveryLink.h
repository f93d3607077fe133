// The recovery's bus side over the program's connection form: its
// connection, the node scan of a service-pin core in scan mode, and the
// plant reset of the programming engine. The core list of a Vusk plant and
// the connection to one core are given as functions, so that the gateway
// side plugs in without changing the recovery.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corvida/sync/recovery/PlantRecovery.h"

class TFrmSincronizzazione;
class TWaitServicePinCore;

namespace recovery {

class TFormRecoveryLink : public TRecoveryLink {
 public:
  // Neither `form` nor `scan` is owned; both outlive the link.
  TFormRecoveryLink(TFrmSincronizzazione& form, TWaitServicePinCore& scan) : form_(form), scan_(scan) {}

  bool IsConnected() override;
  bool Connect() override;
  void Disconnect() override;
  bool IsModemInterface() override;
  std::vector<std::string> CoreList() override {
    return CoreListSource ? CoreListSource() : std::vector<std::string>();
  }
  bool ConnectCore(const std::string& mac) override { return CoreConnector ? CoreConnector(mac) : false; }
  void NameCores(const std::map<std::string, std::string>& namesByMac) override {
    if (CoreNamer) CoreNamer(namesByMac);
  }
  // Takes the next found node; the service-pin dialog's mode stays the scan
  // mode, and a cancelled scan hands out no more nodes.
  bool NextFoundNode(TFoundNode& node) override;
  // From the service-pin core: Cancel pressed, the time-out fired, or the
  // scan failed; otherwise complete.
  TScanOutcome ScanOutcome() override;
  // The scan window's Cancel (or Escape), pressed during the scan or after.
  bool CancelRequested() override;
  // From the programming engine: the latest status request was refused with
  // the list acknowledgement, the end of the table.
  bool TableEndAcknowledged() override;
  void ResetPlant() override;

  // Vusk plants: the MAC addresses of the cores, and the connection to one.
  std::function<std::vector<std::string>()> CoreListSource;
  std::function<bool(const std::string&)> CoreConnector;
  std::function<void(const std::map<std::string, std::string>&)> CoreNamer;

 private:
  TFrmSincronizzazione& form_;
  TWaitServicePinCore& scan_;
};

}  // namespace recovery
