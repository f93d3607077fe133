// The connection form: the object that owns the program's plant connection.
// It holds the open data channels and LON networks, connects the current
// plant by its kind and disconnects it, answers the one bus time-out of the
// process, checks and corrects the bus interface's LON identity, routes the
// networks' events to their listeners (bus monitor, programming engine,
// service-pin dialog, plant editor), drives the main window's lamps, and
// runs the automatic project save and the plant clock. It is the programming
// engine's link. It has no window: the main window and the listeners reach
// it through the small interfaces below. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvida/bus/DataChannel.h"
#include "corvida/bus/Network.h"
#include "corvida/sync/engine/EngineBusRequests.h"
#include "corvida/sync/engine/EngineLink.h"
#include "platform/GuiThread.h"
#include "platform/data/DataValue.h"

class TShellState;
class TTreeNode;
class TTreeNodes;
class TMainInterfaceImpl;

// A plant's LON identity as the connection compares it with the bus
// interface's welcome answer.
struct TNetworkInformation {
  std::string ProgramId;
  bool Flag = false;  // wanted: the monitor flag; answered: the interface is configured
  int Subnet = 0;
  int Node = 0;
  int DomainLength = 0;
  std::string Domain;  // hexadecimal text
  int Group = 0;       // never written by an answer
};

// The fields of the current plant's row of Impianti that the connection uses.
struct TPlantConnectionRow {
  std::string Telefono;  // the number to dial, as stored
  std::string Password;  // the text the telephone module must hold
  TNetworkInformation Network;
};

// Reads the row of plant `plantCode` from Impianti of database `databaseName`.
// The domain is the stored hexadecimal text, upper-cased. False when no row
// has that code. Throws EDatabaseError when the table cannot be read and
// std::invalid_argument when the domain length is not 0, 1, 3 or 6 or the
// stored domain is not exactly 2 x that many hexadecimal digits.
bool ReadPlantConnectionRow(const std::string& databaseName, int plantCode, TPlantConnectionRow& row);

// What the form needs of the main window: the on-line display, the three
// communication lamps and the progress bar.
class TConnectionWindow {
 public:
  enum TLamp { lampRx = 0, lampTx = 1, lampOnline = 2 };
  virtual ~TConnectionWindow() = default;
  // Shows "ONLINE" or "OFFLINE" from the shell's PlantConnected.
  virtual void UpdateOnlineState() = 0;
  virtual void SetLamp(TLamp lamp, bool on) = 0;
  virtual bool LampOn(TLamp lamp) const = 0;
  // Sets the status bar's progress bar (0-100) when it is shown: the
  // progress of a gateway file transfer.
  virtual void SetProgress(int position) {}
};

// The bus monitor as the form routes device messages to it.
class TBusMonitorListener {
 public:
  virtual ~TBusMonitorListener() = default;
  virtual bool IsRecording() = 0;
  virtual void DecodeBusMessage(const std::string& messageHex) = 0;
  // Whether the monitor keeps the open connection for a recording the
  // installer started (not one that only follows a bus command of its own).
  virtual bool HoldsConnection() { return IsRecording(); }
};

// The service-pin dialog as the form routes node scans, service-pin messages
// and free device messages to it while ServicePinMode is set.
class TServicePinListener {
 public:
  virtual ~TServicePinListener() = default;
  virtual void OnNodeFoundReturned(TNetwork* sender, const std::string& programId,
                                   const std::string& programIdHex, const std::string& neuronIdHex, int state,
                                   int subnet, int node) = 0;
  virtual void OnNoMoreNodeReturned(TNetwork* sender, int count) = 0;
  virtual void OnServicePinArrived(TNetwork* sender, const std::string& programId,
                                   const std::string& programIdHex, const std::string& neuronIdHex, int state,
                                   int subnet, int node, int domainLength, const std::string& domainHex) = 0;
  virtual void OnUpdateArrived(TNetwork* sender, int header0, int header1, int header2, int length,
                               const std::string& messageHex) = 0;
};

class TFrmSincronizzazione;

// The modem-line connection, which comes with the modem line itself: Connect
// dials the plant of `row`, runs the login exchange and the identity check
// and answers whether the plant is reachable (it may open channels and
// networks on the form with OpenNetwork); Close hangs up. Without one, a
// "MODEM" interface cannot connect.
class TModemLinePath {
 public:
  virtual ~TModemLinePath() = default;
  virtual bool Connect(TFrmSincronizzazione& form, const TPlantConnectionRow& row) = 0;
  virtual void Close() = 0;
};

// A timer of the GUI-thread services in force when it was started; a
// one-shot timer counts as stopped once it has fired.
class TFormTimer {
 public:
  TFormTimer() = default;
  ~TFormTimer() { Stop(); }
  TFormTimer(const TFormTimer&) = delete;
  TFormTimer& operator=(const TFormTimer&) = delete;

  void Start(GuiThreadServices::Millis interval, bool periodic, GuiThreadServices::Callback callback);
  void Stop();
  bool Running() const { return id_ != 0; }
  GuiThreadServices::Millis Interval() const { return interval_; }

 private:
  GuiThreadServices::TimerId id_ = 0;
  GuiThreadServices* owner_ = nullptr;
  GuiThreadServices::Millis interval_{0};
};

// A run of bus work that may connect many times: a plant programming, a
// structure recovery, a clock set. While one is open, a path whose connection
// failed (a gateway by its MAC text, compared without regard to case; the
// empty text for a gateway without an address and for the serial and modem
// path) is not tried again: the installer saw its box once, and the run goes
// on or ends without asking again. A command that ends with a box of its own
// (a plant programming, a recovery) keeps the failures' reports for that box
// instead, so that one failure makes one box. Runs nest; the memory goes
// with the outermost. GUI thread only.
class TConnectionRun {
 public:
  // How a failed connection is told while the run is open: in a box of its
  // own at once, or kept for the command's closing box (KeptReports).
  enum class TReports { Show, Keep };

  explicit TConnectionRun(TReports reports = TReports::Show);
  ~TConnectionRun();
  TConnectionRun(const TConnectionRun&) = delete;
  TConnectionRun& operator=(const TConnectionRun&) = delete;

  // Whether a run is open and the connection to `host` failed in it.
  static bool Failed(const std::string& host);
  // Remembers a failed connection to `host` while a run is open.
  static void RecordFailure(const std::string& host);
  // Tells the installer why a connection failed (`text` names the line and
  // the cause): an error box, or, while a run that keeps its reports is
  // open, kept for the command's closing box.
  static void ReportFailure(const std::string& text);
  // The reports kept so far by the open runs, one per failure, in order;
  // and the same as one text, a blank line between two ("" when none).
  static const std::vector<std::string>& KeptReports();
  static std::string KeptReportsText();

 private:
  bool keeps_;
};

class TFrmSincronizzazione final : public engine::TEngineLink {
 public:
  static constexpr int kMaxNetworks = 30;
  static constexpr int kMaxChannels = 10;
  // How long the welcome exchange waits for every network's answer.
  static constexpr int kWelcomeTimeout = 5000;
  // The pause after each request that corrects the interface's identity.
  static constexpr int kIdentityStepPause = 300;
  static constexpr int kFlasherInterval = 100;

  // A form over the shell's state; the plant rows are read from the database
  // named `databaseName`. Nothing runs until FormCreate.
  explicit TFrmSincronizzazione(TShellState& shell, std::string databaseName = "Ostrel");
  // Stops the timers, closes what is open and uninstalls the form wherever
  // it installed itself.
  ~TFrmSincronizzazione() override;
  TFrmSincronizzazione(const TFrmSincronizzazione&) = delete;
  TFrmSincronizzazione& operator=(const TFrmSincronizzazione&) = delete;

  // Creation: ServicePinMode off, no channel, no network; the automatic save
  // from its setting; the form becomes the engine's link.
  void FormCreate();
  // Makes the host's bus requests go to the programming engine through this
  // form (TMainInterfaceImpl::SetBusEngine).
  void InstallBusEngine(TMainInterfaceImpl& host);
  // Takes the bus requests back from that host (before it goes away).
  void RemoveBusEngine();

  // ---- Connection -------------------------------------------------------------
  // The line of `host` (ConnectPlant): true at once while the open connection
  // reaches it (OpenLineReaches); with another one open, that one is closed
  // first, or, when it is kept open on purpose, nothing is connected
  // (MakeWayFor).
  bool Connect(const std::string& host);
  // By plant kind: the serial path for a Vyr connection, the gateway path
  // (ConnectCore) for the Vusk kind, false for anything else.
  bool ConnectPlant(const std::string& host);
  // The serial path: a serial channel on "DataChannelConfiguration" (or the
  // replay channel when the option "debug-session" names a file) with one LON
  // network, or the modem path when "Interface" is "MODEM"; then the welcome
  // exchange. On failure the status text ends with " FAIL! " and the box
  // "Cannot connect remote plant.\nCheck cables and communication
  // parameters." is shown (an error box) with the reason below it: the port
  // that did not open and why, the adapter on the named port (or behind the
  // modem line, or the recorded session) that did not answer, the call that
  // did not reach the plant, the recording that cannot be played. A failed
  // attempt releases every channel and network it
  // opened. On return the shell's PlantConnected equals the result. Within a
  // TConnectionRun in which it failed already, it fails at once and quietly.
  bool ConnectSerial();
  // The local line: the serial path above, whatever the plant's kind. True
  // at once while the open connection is the local line; a gateway's open
  // instead is closed first or kept, as Connect does.
  bool ConnectLocalLine();
  // Whether the current plant is reached through its gateways: a plant of
  // the Vusk kind, not restricted to a plain part, with a gateway that has an
  // address among its devices (the plant editor's tree when one is open,
  // else its rows). A gateway without one is not there for the bus yet: the
  // devices behind it are reached through the local line.
  bool PlantUsesGateways();
  // Whether gateway node `gateway` has an address to be reached at: its MAC
  // address or its external address.
  static bool GatewayHasAddress(TMainInterfaceImpl& host, TTreeNode* gateway);
  // The address a connection to gateway node `gateway` goes by (ConnectCore's
  // host): its MAC address, else its external address; "" without either.
  static std::string GatewayHost(TMainInterfaceImpl& host, TTreeNode* gateway);
  // Whether `tree` holds a gateway that has an address.
  static bool TreeHasReachableGateway(TMainInterfaceImpl& host, TTreeNodes& tree);
  // A gateway of the current plant as a command that serves the whole plant
  // reaches it: its node's name, MAC address and external address.
  struct TPlantGateway {
    std::string Name;
    std::string Mac;
    std::string Ip;
    // The address its connection goes by, as GatewayHost.
    const std::string& Host() const { return Mac.empty() ? Ip : Mac; }
  };
  // The current plant's gateways that have an address (PlantUsesGateways):
  // the plant editor's tree in its order when one is open, else the plant's
  // rows in table order, removed devices left out. None for a plant that is
  // not reached through gateways.
  std::vector<TPlantGateway> PlantGateways();
  // The plant's own line for a command that serves the whole plant (Connect,
  // the plant clock, the bus monitor): for a plant reached through gateways
  // the gateway path to its one gateway by that gateway's address (Host); with
  // several, to the one the installer chooses (ChooseGateway; with the
  // plant's discovery, among the cores that answer it); else the local line.
  // Never a gateway the plant does not have. A failure is reported by the
  // path, naming the gateway's node and the cause. True at once while
  // connected.
  bool ConnectPlantLine();
  // Whether the last ConnectPlantLine ended because the installer chose no
  // gateway: no box is owed for it.
  bool GatewayChoiceDeclined() const { return choiceDeclined_; }
  // Closes every network, then every channel, and the modem line. True unless
  // an error stopped it (PlantConnected then stays true). The open line is
  // forgotten, with the installer's hold on it.
  bool Disconnect();

  // ---- Whose connection ---------------------------------------------------------
  // What the open connection reaches: the plant's local line (the serial
  // port, or a modem call), or a gateway's core by the MAC and address of the
  // core that answered; and the command that opened it (the command runner's
  // RunNumber then, 0 outside any). Not Known while nothing is open, or when
  // the connection was made by no path of this form.
  struct TOpenLine {
    bool Known = false;
    bool Core = false;
    bool ModemCall = false;
    std::string Mac;
    std::string Ip;
    std::uint64_t Command = 0;
  };
  const TOpenLine& OpenLine() const { return line_; }
  // Whether the open connection reaches the line of a connection to `host`
  // through a gateway's core (`core`; `host` is the gateway's MAC address,
  // or its external address when it is known by that alone, and "" never
  // names the open core), or to the local line (not `core`). An open
  // connection not Known counts as any line.
  bool OpenLineReaches(bool core, const std::string& host) const;
  // The gateway path notes the core it reached: its MAC (as the path knows
  // it; "" when reached by its address alone) and address.
  void NoteCoreLine(const std::string& mac, const std::string& ip);
  // The installer's Connect keeps the open connection after its command,
  // until Disconnect.
  void HoldLine() { installerHolds_ = true; }
  // Why the open connection stays up after the command that opened it, as
  // the refusal says it: a modem call, the installer's Connect, the bus
  // monitor's recording (HoldsConnection); "" when it goes with its command
  // or nothing is open.
  std::string LineKeeper();
  bool KeepsLine() { return !LineKeeper().empty(); }
  // Makes way for a connection to the line of `host` (as OpenLineReaches):
  // true when nothing is open, or the open connection was closed because
  // the running command opened it or nothing keeps it (LineKeeper); false
  // when it is kept, after one report (TConnectionRun::ReportFailure) that
  // names the line wanted, the line open and what keeps it. Within a
  // TConnectionRun in which `host` was refused or failed, it refuses quietly.
  bool MakeWayFor(bool core, const std::string& host);
  // Whether the setting "Interface" is "MODEM".
  static bool IsModemInterface();

  // Adds `channel` configured with `configuration`, and one LON network on
  // it bound to this form's handlers, then connects the channel. False when
  // the ten channel slots are taken, the configuration is refused, the thirty
  // network slots are taken or the channel does not connect; whatever was
  // made stays in the slots until the connect path that called gives up.
  // Without `configure` the channel takes no configuration text (a modem
  // line's channel has none).
  bool OpenNetwork(std::unique_ptr<TDataChannel> channel, const std::string& configuration,
                   bool configure = true);

  // The welcome exchange: asks the network in slot 0 for the interface's
  // identity, with `info` as the plant's wanted one, and waits up to 5000 ms
  // for an answer from every open network (`timeout` ms: the gateway path
  // waits longer). On success `info` becomes the last answer. False at once
  // when not connected or no network is open.
  bool QueryNetworkParameters(TNetworkInformation& info, int timeout = kWelcomeTimeout);

  // ---- The one time-out ------------------------------------------------------------
  // Clears the fired flag and arms the one-shot time-out (a running countdown
  // of the same interval goes on as it is).
  void StartTimeout(int milliseconds) override;
  void StopTimeout() override;
  // The time-out fired, or the installer cancelled the running bus operation
  // (BusWait.h): every wait on the bus ends then.
  bool TimedOut() override;

  // ---- Requests on every open network, in slot order -------------------------
  void FindNodesOnAllNetworks();
  void ServicePinTrapOnAllNetworks();
  void WriteConnectionOnAllNetworks(const std::string& hex) override;
  void ExplicitMessageOnAllNetworks(const std::string& idHex, int a, int code, const std::string& hex,
                                    int count) override;
  bool PlantConnected() override;

  // ---- Network events (bound to every network the form opens) -----------------
  void NetworkExplicitMessageResult(TNetwork* sender, const std::string& sourceIdHex, int status,
                                    int responseCode, int length, const std::string& dataHex);
  void NetworkNodeFoundReturned(TNetwork* sender, const std::string& programId,
                                const std::string& programIdHex, const std::string& neuronIdHex, int state,
                                int subnet, int node);
  void NetworkNoMoreNodeReturned(TNetwork* sender, int count);
  void NetworkServicePinArrived(TNetwork* sender, const std::string& programId,
                                const std::string& programIdHex, const std::string& neuronIdHex, int state,
                                int subnet, int node, int domainLength, const std::string& domainHex);
  void NetworkUpdateArrived(TNetwork* sender, int header0, int header1, int header2, int length,
                            const std::string& messageHex);
  void NetworkWelcomeInfoReturned(TNetwork* sender, const std::string& programId, bool configured, int subnet,
                                  int node, int domainLength, const std::string& domainHex);

  // ---- Lamps --------------------------------------------------------------------------
  void OnChannelStatus(TDataChannelStatus status);
  void TimerFlasherTimer();

  // ---- Automatic project save and plant clock --------------------------------------
  // Re-reads "AutoSaveProject" and stops or restarts the save timer. False,
  // with the timer stopped, when the setting is not an integer.
  bool UpdateAutoSaveTimer();
  // The same with the setting's value given.
  bool RestartAutoSaveTimer(const std::string& minutes);
  // One automatic save (the timer's tick): only while the plant editor exists
  // and is idle and no recovery runs, the current plant's project archive is written to the
  // "AutoSave" folder of the database folder; failures are silent.
  void TimerAutoSaveTimer();
  // Sets the clock of every device: connects the plant's own line when
  // needed (ConnectPlantLine), sends the clock
  // preset with `legalTime` on every network and disconnects again when it
  // connected (a modem call stays up). The fraction of a second is dropped.
  bool SetPlantDateTime(TDateTime dateTime, bool legalTime);

  // ---- Listeners and paths ----------------------------------------------------------
  void SetWindow(TConnectionWindow* window) { window_ = window; }
  void SetMonitor(TBusMonitorListener* monitor) { monitor_ = monitor; }
  // The service-pin dialog while it exists (null when it does not).
  void SetServicePinDialog(TServicePinListener* dialog) { servicePin_ = dialog; }
  void SetModemPath(TModemLinePath* path) { modem_ = path; }
  // The shell's state and the main window, for the modem line's path.
  TShellState& Shell() { return shell_; }
  TConnectionWindow* Window() const { return window_; }
  // The plant editor's receiver of free device messages (TFrmPlant::
  // OnUpdateArrived); used while the plant editor exists.
  std::function<void(const std::string& messageHex)> PlantEditorUpdateArrived;
  // The channel of the local line, for a test that joins a simulated
  // adapter in memory instead of through a serial port; empty: the serial
  // port of the settings.
  std::function<std::unique_ptr<TDataChannel>()> LocalLineChannel;
  // True while the plant editor rebuilds the structure or programs: the
  // automatic save waits. Data-sheet editing is read from the shell.
  std::function<bool()> PlantEditorWorking;
  // The gateway path of the Vusk kind: connects the core `host`.
  std::function<bool(const std::string& host)> ConnectCore;
  // Asks the installer which gateway a plant-wide command goes to: shows the
  // list text ("address name|...", HostList.h) and answers the chosen
  // address, "" when none was chosen. Empty: the gateway path's host
  // chooser.
  std::function<std::string(const std::string& hostList)> ChooseGateway;
  // Called at the end of every Disconnect (the gateway path forgets its
  // current core there).
  std::function<void()> OnDisconnected;

  bool ServicePinMode = false;

  // ---- State, for the tests and the listeners ----------------------------------------
  int NetworkCount() const { return static_cast<int>(networks_.size()); }
  int ChannelCount() const { return static_cast<int>(channels_.size()); }
  TNetwork* Network(int slot) const { return networks_[static_cast<std::size_t>(slot)].get(); }
  TDataChannel* Channel(int slot) const { return channels_[static_cast<std::size_t>(slot)].get(); }
  const TNetworkInformation& ExpectedNetworkInformation() const { return expected_; }
  const TNetworkInformation& ReceivedNetworkInformation() const { return received_; }
  int WelcomeAnswers() const { return welcomeAnswers_; }
  bool AutoSaveRunning() const { return autoSave_.Running(); }
  GuiThreadServices::Millis AutoSaveInterval() const { return autoSave_.Interval(); }
  bool FlasherRunning() const { return flasher_.Running(); }

 private:
  void SetStatus(const std::string& text);
  void UpdateOnline();
  // Whether the connection goes the serial way: a plant of the Vyr kind, or
  // one the plant editor restricts to a plain part.
  bool SerialConnection();
  // How the installer's boxes name the line of `host` through a core (its
  // gateway's node with its addresses, else the address), or the local line.
  std::string LineName(bool core, const std::string& host);
  std::string OpenLineName();
  // " FAIL! " on the status line and the "Cannot connect" box, with `reason`
  // below it when there is one.
  void ReportConnectFailure(const std::string& reason = {});
  // Closes and destroys the networks from slot `firstNetwork` on, then the
  // channels from slot `firstChannel` on (each network has let go of its
  // channel first); with no channel left the lamps go out.
  void ReleaseFrom(std::size_t firstNetwork, std::size_t firstChannel);
  void BindNetwork(TNetwork& network);
  // Whether `network` is still one of the form's.
  bool Holds(const TNetwork* network) const;
  void Lamp(TConnectionWindow::TLamp lamp, bool on);

  TShellState& shell_;
  std::string databaseName_;
  engine::TEngineBusRequests bus_;
  TMainInterfaceImpl* host_ = nullptr;
  bool created_ = false;

  std::vector<std::unique_ptr<TNetwork>> networks_;
  std::vector<std::unique_ptr<TDataChannel>> channels_;

  TFormTimer timer_;  // the one time-out
  bool timeoutExpired_ = false;

  TNetworkInformation expected_;
  TNetworkInformation received_;
  int welcomeAnswers_ = 0;

  // Lamps.
  TFormTimer flasher_;
  int rxFlashCount_ = 0;
  int txFlashCount_ = 0;
  int onlineBlinkCount_ = 0;

  TFormTimer autoSave_;

  TConnectionWindow* window_ = nullptr;
  TBusMonitorListener* monitor_ = nullptr;
  TServicePinListener* servicePin_ = nullptr;
  TModemLinePath* modem_ = nullptr;
  bool choiceDeclined_ = false;
  TOpenLine line_;
  bool installerHolds_ = false;

  // Turns false when the form is destroyed, for callbacks that outlive it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The program's one connection form; null until start-up makes it.
extern TFrmSincronizzazione* FrmSincronizzazione;

// Start-up: makes the program's connection form over the shell's state,
// runs its FormCreate, and makes the host's bus requests use it. The plant
// rows are read from the database "Ostrel". Replaces (and destroys) a form
// made before. The command-line option "debug-session" is read at each
// connection, so the replay needs nothing more here.
TFrmSincronizzazione& CreateConnectionForm(TShellState& shell, TMainInterfaceImpl& host);
// The end: closes the connection and destroys the program's form.
void DestroyConnectionForm();

// The file name the automatic save gives a plant named `name`: each of
// \ / : * ? " < > | becomes "_"; the length stays.
std::string SanitizeFileName(const std::string& name);
