// The connection form's gateway path: the core list and discovery
// (GatewayCores), the file-transfer connection to the core, the set-up files
// written to and read from it, files sent to it, and ConnectCore, which
// opens the bus connection through a core on its TCP port. One per program,
// installed on the connection form. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvida/bus/FileTransfer.h"
#include "corvida/sync/gateway/GatewayCores.h"

class TFrmSincronizzazione;
class TMainInterfaceImpl;
class TTreeNode;

// The node variables the set-up files are made from (GetData and SetData of
// the node's plug-in) and the plant tree they walk.
class TGatewayVariables {
 public:
  virtual ~TGatewayVariables() = default;
  virtual std::string Get(TTreeNode* node, const std::string& name) = 0;
  virtual bool Set(TTreeNode* node, const std::string& name, const std::string& value) = 0;
  virtual TTreeNode* FirstNode() = 0;
};

class TGatewayLink {
 public:
  // How long the core has to answer at a new address, and the pauses of
  // that check (seconds).
  static constexpr int kVerifyFirstWait = 10;
  static constexpr int kVerifyRetryWait = 2;
  static constexpr int kVerifyLimit = 40;
  // How long the bus interface behind a core has to answer the welcome.
  static constexpr int kWelcomeTimeout = 30000;

  // Over the host (node variables, plant, shell) and the plant rows of
  // database `databaseName`.
  TGatewayLink(TMainInterfaceImpl& host, std::string databaseName);

  // Makes the form's ConnectCore and OnDisconnected this link's, and the
  // progress of its transfers the form's window's.
  void Install(TFrmSincronizzazione& form);

  TGatewayCores Cores;

  // ---- The bus connection through a core -----------------------------------------
  // Connects the core of MAC address `mac` (chosen or looked up by the
  // plant's discovery flag), or at `mac` when it is a dotted address (a
  // gateway known only by its external address): the file-transfer login,
  // then one TCP/IP channel to the core's bus port with one LON network,
  // then the welcome. On failure everything opened is closed and one box
  // names the core by its gateway node's name (from the plant tree, else
  // SetKnownGatewayNames, else the plant's rows) and address (or says it has
  // no address yet) above "Cannot connect remote plant...".
  // Within a TConnectionRun in which this core failed already, it fails at
  // once and quietly. The shell's PlantConnected is the result.
  bool ConnectCore(TFrmSincronizzazione& form, const std::string& mac);
  // The names of the plant's gateways by MAC address as they were before a
  // recovery cleared the tree and the rows, for ConnectCore's box; empty
  // when none (the recovery ended).
  void SetKnownGatewayNames(const std::map<std::string, std::string>& namesByMac);
  // The form closed its networks: no current core any more.
  void OnDisconnected();

  // ---- File transfer ------------------------------------------------------------------
  bool FTPLogin(const std::string& host, const std::string& user, const std::string& password);
  // Stores `localFile` ("nul:": an empty file) as `remotePath` on the core
  // logged in to, then an empty `statusFile` when one is named.
  bool FTPUpload(const std::string& localFile, const std::string& remotePath, const std::string& password,
                 const std::string& user, const std::string& statusFile);
  // Fetches `remotePath` from `host` into `localFile`; a file of more than
  // `maxBytes` bytes (when not negative) is refused.
  bool FTPDownload(const std::string& localFile, const std::string& remotePath, const std::string& password,
                   const std::string& user, const std::string& host, std::int64_t maxBytes = -1);
  // Why the last upload or download failed ("" after a success).
  const std::string& TransferError() const { return transferError_; }
  // The progress of a transfer: its byte count modulo 100.
  std::function<void(int percent)> OnProgress;

  // ---- Set-up files -----------------------------------------------------------------
  // Uploads the set-up of gateway `node`, the plant's device list and the
  // empty status file; when the new external address differs from the
  // present one, true only once the core answers there (the node's
  // "External IP" then holds it). Errors give false and are kept for the
  // caller in SetupFailure; nothing is shown here.
  bool WriteCoreNetworkSetup(TTreeNode* node, const std::string& user, const std::string& password);
  // Why the last set-up write failed, for the box that ends its command:
  // the gateway, then the file and the core's reason ("" after a success).
  const std::string& SetupFailure() const { return setupFailure_; }
  // Fetches the core's set-up from `address` and puts its values into `node`
  // or, without one, into the plant's Norvik row of device `id` (appended
  // when missing). True when they were stored. A file that cannot be
  // fetched, is too large, does not parse, or holds a value that is not
  // what its field holds (CoreSetupProblem) stores nothing: false, after a
  // box that names the core and what was wrong.
  bool ReadCoreNetworkSetup(TTreeNode* node, const std::string& address, const std::string& id,
                            const std::string& user, const std::string& password);
  // Why the core of the open connection is not gateway `node`'s (its MAC
  // address, or, for a gateway known by its external address alone, that
  // address; with `atItsAddress`, also any core at its external address):
  // no core is connected, or another one, named; "" when it is (or, with no
  // node, when a core is connected).
  std::string OtherCoreThan(TTreeNode* node, bool atItsAddress = false);
  // Uploads `localFile` as `remotePath` to the core logged in to, when it is
  // gateway `node`'s (OtherCoreThan, then TransferError).
  bool SendFileToCore(TTreeNode* node, const std::string& user, const std::string& password,
                      const std::string& localFile, const std::string& remotePath);
  // The editor's file sending: SendFileToCore and its result; a file that
  // did not arrive is reported in a box naming the core and the file.
  bool ReadCoreUpgradeStatus(TTreeNode* node, const std::string& externalIp, const std::string& remoteFile,
                             const std::string& localFile, const std::string& password,
                             const std::string& user, const std::string& mac);

  // Where node variables are read and written: the host's plug-ins unless
  // changed (not owned).
  void SetVariables(TGatewayVariables* variables) { variables_ = variables; }

  // The device list of the plant tree as the walk builds it.
  std::string BuildDeviceList();

 private:
  int WriteDeviceEntry(TTreeNode* node);
  // The name of the gateway node a connection to `host` is for: from the
  // plant tree, else SetKnownGatewayNames, else the plant's rows when no
  // tree is open; "" when none is known.
  std::string NodeName(const std::string& host);
  // Whether the core answers on its file-transfer port at `address`.
  bool CoreAnswersAt(const std::string& address);
  // Waits `seconds`; false when the installer cancelled meanwhile.
  bool WaitSeconds(int seconds);
  std::string Var(TTreeNode* node, const char* caption);

  TMainInterfaceImpl& host_;
  std::unique_ptr<TGatewayVariables> hostVariables_;
  TGatewayVariables* variables_ = nullptr;
  std::string databaseName_;
  TFileTransferClient ftp_;
  std::string devicesXml_;
  std::string walkGatewayIp_;
  std::string transferError_;
  std::string setupFailure_;
  // The core and remote name of the last package sent that the core may
  // hold without confirming it ("" when none), and whether its status file
  // went after it (the core may be unpacking it).
  std::string unconfirmedPackage_;
  bool unconfirmedStatusSent_ = false;
  // Whether the last FTPUpload's file went and its status file was tried.
  bool statusFileTried_ = false;
  // SetKnownGatewayNames, by MacKey.
  std::map<std::string, std::string> knownNames_;
};

// The program's gateway link; null until start-up makes it.
extern TGatewayLink* GatewayLink;

// The addresses the connections to the cores of the program's core list go
// by (CoreHosts; every core announced), in list order; none without a
// gateway link.
std::function<std::vector<std::string>()> ProgramCoreList();
