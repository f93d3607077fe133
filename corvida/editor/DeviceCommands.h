// The plant editor's commands that talk to the devices on the bus: program
// the whole plant, program or read one device, give a device the identifier
// it announces with its service pin, identify the unassigned devices of a
// branch, reset a device to its factory settings, recompute the addresses,
// and hand the free bus messages to the node being programmed. The editor
// knows no device protocol: each node's plug-in does the work on
// evProgramDevice, evReadDevice and evSetFactoryDefault. The connection and
// the dialogs are reached through the two interfaces below, so that tests
// answer them without a bus or windows. GUI thread only.
#pragma once

#include <string>
#include <vector>

class TDeviceInterface;
class TPlantEditor;
class TTreeNode;

// The programming state shared by every command and by the connection's
// routing of free bus messages.
struct TDeviceCommandState {
  // A plant or device programming runs (the free bus messages go to its
  // node).
  bool ProgrammingActive = false;
  // The node whose plug-in receives the free bus messages; null otherwise.
  TTreeNode* ProgrammingNode = nullptr;
  // The plug-in resetting a device to its factory settings (no node stands
  // for that device): it receives the free bus messages meanwhile, so that
  // it reads back what it wrote. Null otherwise.
  TDeviceInterface* FactoryResetPlugin = nullptr;
  // Set whenever a free bus message arrives (the quiet wait).
  bool MessageActivity = false;
};
TDeviceCommandState& DeviceCommandState();

// What the commands need of the bus connection.
class TDeviceCommandsLink {
 public:
  virtual ~TDeviceCommandsLink() = default;
  virtual bool IsConnected() = 0;
  // Connects through the gateway of MAC address `host` (empty: the plant by
  // its kind); true when connected afterwards.
  virtual bool Connect(const std::string& host) = 0;
  // Connects the plant's local line (the serial adapter, or the modem line
  // when the interface is the modem) whatever the plant's kind; true when
  // connected afterwards. A failure is reported by the connection, naming
  // the line and why.
  virtual bool ConnectLocalLine() { return Connect(""); }
  // Connects the plant's own line for a command that serves the whole plant
  // when the plant has several gateways with an address: the one the
  // installer chooses; true when connected afterwards.
  virtual bool ConnectChosenGateway() { return Connect(""); }
  virtual bool Disconnect() = 0;
  // Whether the open connection stays up after the command: a modem call,
  // or a connection the installer keeps open (his Connect, the bus
  // monitor's recording). Any other goes with its command.
  virtual bool KeepsConnection() = 0;
  // The MAC and IP address of the gateway reached; empty without one.
  virtual std::string GetCoreMacAddress() { return {}; }
  virtual std::string GetCoreIpAddress() { return {}; }
  // Why the core reached is not gateway `gateway`'s: none was reached, or
  // another one (named) that is neither of its MAC nor at its "External
  // IP"; "" when it is, or when the link names no core.
  virtual std::string OtherCoreThan(TTreeNode* gateway) { return {}; }
  // Uploads or fetches a gateway's network set-up; true on success.
  virtual bool WriteCoreNetworkSetup(TTreeNode* node, const std::string& ip, const std::string& mac,
                                     const std::string& user, const std::string& password) {
    return false;
  }
  virtual bool ReadCoreNetworkSetup(TTreeNode* node, const std::string& ip, const std::string& mac,
                                    const std::string& user, const std::string& password) {
    return false;
  }
  // Hands `localFile` to the gateway reached, as `remotePath`; true unless
  // an error stopped it.
  virtual bool SendFileToCore(TTreeNode* node, const std::string& localFile, const std::string& remotePath) {
    return false;
  }
  // The connection's one time-out.
  virtual void StartTimeout(int milliseconds) = 0;
  virtual bool TimedOut() = 0;
  // Resets one device (then waits for it); resets the whole plant.
  virtual void ResetNode(const std::string& physicalId) = 0;
  virtual void ResetPlant() = 0;
};

// The link over the program's connection form, its gateway link and the
// programming engine.
TDeviceCommandsLink& ConnectionFormLink();

// The options the programming confirmation returns.
struct TProgrammingOptions {
  bool ForceFullReprogramming = false;
  bool IgnoreProgrammingErrors = false;
  bool ProgramOnlyLonDevices = false;
};

// A device that announced itself with its service pin.
struct TServicePinAnswer {
  std::string PhysicalId;
  std::string ClassId;
  std::string Software;  // may be empty
};

// The dialogs of the commands. Every default stands for "nobody answered".
class TDeviceCommandsUi {
 public:
  virtual ~TDeviceCommandsUi() = default;
  // The programming confirmation, shown with its boxes unticked; true on OK
  // with the boxes' states in `options`.
  virtual bool ConfirmProgramming(TProgrammingOptions& options) { return false; }
  // The wait dialog: shown (with an Abort button when `abortable`), asked
  // whether Abort was pressed, closed. Closing a dialog not shown is nothing.
  virtual void ShowWait(const std::string& text, bool abortable) {}
  virtual bool WaitAborted() { return false; }
  virtual void CloseWait() {}
  // Shows the service-pin dialog modally; true when a device announced
  // itself, described in `answer`.
  virtual bool WaitServicePin(TServicePinAnswer& answer) { return false; }
  // The identifier dialog for `node`; its modal result (3: stop asking).
  virtual int AssignIdToNode(TTreeNode* node) { return 3; }
  // Collapses the whole tree and makes `node` visible.
  virtual void RevealNode(TTreeNode* node) {}
};

// The gateway account of the set-up transfers (GatewayCores.h).
std::string GatewayAccountUser();
std::string GatewayAccountPassword();

// The seconds before each device of a plant programming: the setting
// "PreProgramDelay"; 5 when empty or not a whole number of 0 or more.
int PreProgramDelaySeconds();
int ParsePreProgramDelay(const std::string& text);

class TDeviceCommands {
 public:
  // `editor`, `link` and `ui` outlive the commands.
  TDeviceCommands(TPlantEditor& editor, TDeviceCommandsLink& link, TDeviceCommandsUi& ui);
  TDeviceCommands(const TDeviceCommands&) = delete;
  TDeviceCommands& operator=(const TDeviceCommands&) = delete;

  // "Download": programs every device of the plant (or of the restricted
  // branch) after the confirmation, then the gateways' set-up. The node
  // states are committed and "Download completed" said only when the
  // connection was made and no device failed; otherwise the failure is
  // reported (a refused connection by the connection itself, once).
  // Each command here is refused while another command runs
  // (CommandRunner.h): nothing is shown but the status text.
  void ProgramPlant();
  // "Program device" on the selected node; true when it was programmed.
  // False when refused.
  bool ProgramDevice();
  // "Read device" on the selected node; true when it was read.
  bool ReadDevice();
  // The single-device commands connect the node's own line: in a plant
  // reached through gateways the gateway it stands behind when that has an
  // address (a gateway node: itself), otherwise the plant's local line; a
  // gateway node only ever through its own core. A connection open to
  // another line is closed first, or, when it is kept open on purpose, the
  // command is refused, naming both. A failed connection is reported by the
  // connection (naming the line and why); "Read device" then ends with
  // "Reading failed" as the status text. Every command ends closing its
  // connection unless that is kept (KeepsConnection). A failed store of the
  // plant ends the command with one box that says what was not stored.
  // "Set Id from service pin" and "Replace device" on the selected node: the
  // connection waits under an abortable wait window.
  void SetIdFromServicePin();
  // "Set Id on unassigned": asks an identifier for every identified-less
  // physical device of `node`'s subtree (null: the tree's first node).
  void SetIdOnUnassigned(TTreeNode* node);
  // The main window's "Factory default": resets the device whose service pin
  // is pressed through its type's plug-in.
  void ResetToFactoryDefault();
  // "Send file" on gateway `node`: connects through its own core, hands
  // `localFile` to it as the upgrade package (never to another core), and
  // disconnects again unless the connection is kept. An abortable wait
  // window stands meanwhile; a failed connection or transfer is reported in
  // one box that names the gateway.
  void SendFileToGateway(TTreeNode* node, const std::string& localFile);
  // A bus message that nobody else wanted: to the node being programmed.
  void OnUpdateArrived(const std::string& message);

  // The address the connection to the node's nearest gateway (or itself)
  // goes by: its "MAC Address", else its "External IP"; empty when there is
  // none.
  std::string GetGatewayMacAddress(TTreeNode* node);
  // Makes the node's nearest gateway follow the core this command reached
  // for it, of MAC address `mac` at address `ip` (the link's): only a core
  // at the gateway's own "External IP" (any core reached for a gateway that
  // has none) and never an empty MAC or none reached (the local line). Its
  // "MAC Address" is set when empty; when different it is asked, in a box
  // that names the gateway, its address and both MACs; a MAC that another
  // gateway of the plant holds is refused, naming both gateways.
  void SetGatewayMacAddress(TTreeNode* node, const std::string& mac, const std::string& ip);

  // The outcome of the latest plant programming.
  bool SomeDevicesFailed() const { return someFailed_; }
  const std::string& FailureText() const { return failureText_; }

 private:
  int ProgramNode(TTreeNode* node);
  void QuietWait(TTreeNode* node);
  bool PostProgram(TTreeNode* node, void* record);
  void SetRecordState(TTreeNode* node, const char* state);
  std::string StoredState(TTreeNode* node) const;
  std::string ClassOf(TTreeNode* node) const;
  // Connects the line of `node` (see above); true when it is connected.
  bool ConnectFor(TTreeNode* node);
  // Whether the plant's kind is reached through gateways (a Vusk plant, not
  // restricted to its local bus).
  bool PlantKindUsesGateways();
  // Whether the plant is reached through its gateways (a Vusk plant, not
  // restricted, with a gateway that has an address); the line of a command
  // for the whole plant.
  bool UsesGateways();
  bool ConnectPlantLine();
  // Ends the command's connection unless it is kept (KeepsConnection).
  void DisconnectAfter();
  // SavePlant for a command: true when stored; otherwise false with the
  // store's report in `why`, kept for the command's one closing box. The
  // tree is loaded again after a failed store: no node the command held
  // before may be used after a false.
  bool StorePlant(std::string& why);

  TPlantEditor& editor_;
  TDeviceCommandsLink& link_;
  TDeviceCommandsUi& ui_;
  TProgrammingOptions options_;
  bool continue_ = true;
  bool someFailed_ = false;
  std::string failureText_;
  std::string gatewayMac_;
  bool gatewayPass_ = false;
  // The plant programming walks the plant through its gateways.
  bool walkUsesGateways_ = false;
  int delaySeconds_ = 5;
};
