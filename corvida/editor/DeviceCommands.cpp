// The plant editor's bus commands: plant and device programming, read-back,
// identification, factory reset, and the routing of free bus messages.
#include "corvida/editor/DeviceCommands.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <optional>
#include <vector>

#include "corvida/bus/BusWait.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/BusRefusals.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/NodeStates.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

constexpr int kDefaultPreProgramDelay = 5;
constexpr int kQuietInterval = 500;
constexpr int kQuietLimit = 30000;
constexpr int kAbortResult = 3;

TTreeNodeDeviceData* RecordOf(TTreeNode* node) {
  return node ? static_cast<TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

// `pattern` with each "%s" replaced, in order, by the next of `values`.
std::string FormatTexts(const std::string& pattern, std::initializer_list<std::string> values) {
  std::string text;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != values.end()) {
      text += *next++;
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The text before the first "."; the whole text without one.
std::string ClassFamily(const std::string& classId) { return classId.substr(0, classId.find('.')); }

bool NeedsQuietWait(const std::string& cls) { return cls == "Velmar" || cls == "Dronik"; }

// `text` followed by the device a one-device command worked on, by `name`
// (the node's, or the class a service pin announced) and identifier: the
// installer sees which device failed in the box that ends the command.
std::string NamingDevice(const std::string& text, const std::string& name, const std::string& id) {
  return text + "\n" + name + " (" + id + ")";
}
// A gateway is named by its connection's own report (its address and why).
std::string NamingDevice(const std::string& text, TTreeNode* node) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  if (!record || record->ProgramId == kGatewayProgramId) return text;
  return NamingDevice(text, node->Text(), record->PhysicalId);
}

// `text` followed by the values the operation's bus messages refused (the
// plug-ins' reports: device, field, value), one to a line.
std::string WithRefusals(std::string text) {
  for (const std::string& refusal : TakeBusRefusals()) text += "\n" + refusal;
  return text;
}

// `text` followed by what the device held, read back, where it differed
// from what was sent (the plug-ins' reports: device, field, both values).
std::string WithMismatches(std::string text) {
  for (const std::string& mismatch : TakeBusMismatches()) text += "\n" + mismatch;
  return text;
}

// `text`, then why the connections of the command failed, kept for its one
// closing box.
std::string WithConnectionReports(const std::string& text) {
  const std::string reports = TConnectionRun::KeptReportsText();
  return reports.empty() ? text : text + "\n\n" + reports;
}

// Waits `seconds`; the installer's Abort ends the wait.
void SleepSeconds(int seconds) {
  if (seconds > 0) Gui().WaitUntil([] { return BusCancelRequested(); }, std::chrono::seconds(seconds));
}

// Clears the programming flag and the node at the end of a command, in every case.
class TProgrammingScope {
 public:
  TProgrammingScope() { DeviceCommandState().ProgrammingActive = true; }
  ~TProgrammingScope() {
    DeviceCommandState().ProgrammingActive = false;
    DeviceCommandState().ProgrammingNode = nullptr;
  }
  TProgrammingScope(const TProgrammingScope&) = delete;
  TProgrammingScope& operator=(const TProgrammingScope&) = delete;
};

class TConnectionFormLink final : public TDeviceCommandsLink {
 public:
  bool IsConnected() override { return FrmSincronizzazione && FrmSincronizzazione->PlantConnected(); }
  bool Connect(const std::string& host) override {
    return FrmSincronizzazione && FrmSincronizzazione->Connect(host);
  }
  bool ConnectLocalLine() override { return FrmSincronizzazione && FrmSincronizzazione->ConnectLocalLine(); }
  bool ConnectChosenGateway() override {
    return FrmSincronizzazione && FrmSincronizzazione->ConnectPlantLine();
  }
  bool Disconnect() override { return FrmSincronizzazione && FrmSincronizzazione->Disconnect(); }
  bool KeepsConnection() override { return FrmSincronizzazione && FrmSincronizzazione->KeepsLine(); }
  std::string GetCoreMacAddress() override {
    return GatewayLink ? GatewayLink->Cores.GetCoreMacAddress() : "";
  }
  std::string GetCoreIpAddress() override { return GatewayLink ? GatewayLink->Cores.GetCoreIpAddress() : ""; }
  std::string OtherCoreThan(TTreeNode* gateway) override {
    return GatewayLink ? GatewayLink->OtherCoreThan(gateway, true) : std::string();
  }
  // A set-up that did not reach its core says why in the command's closing
  // box (an Abort needs no reason).
  bool WriteCoreNetworkSetup(TTreeNode* node, const std::string& ip, const std::string& mac,
                             const std::string& user, const std::string& password) override {
    if (!GatewayLink) return false;
    // A set-up goes to its own gateway's core, or nowhere.
    if (const std::string other = GatewayLink->OtherCoreThan(node); !other.empty()) {
      TConnectionRun::ReportFailure((node ? node->Text() + "\n" : std::string()) +
                                    Translate("The network set-up was not written to the gateway.") + "\n" +
                                    other);
      return false;
    }
    const bool written = GatewayLink->WriteCoreNetworkSetup(node, user, password);
    if (!written && !BusCancelRequested()) TConnectionRun::ReportFailure(GatewayLink->SetupFailure());
    return written;
  }
  bool ReadCoreNetworkSetup(TTreeNode* node, const std::string& ip, const std::string& mac,
                            const std::string& user, const std::string& password) override {
    if (!GatewayLink) return false;
    // What another core holds is not this gateway's set-up.
    if (const std::string other = GatewayLink->OtherCoreThan(node); !other.empty()) {
      ShowMessage((node ? node->Text() + "\n" : std::string()) +
                      Translate("The network set-up read from the gateway was not stored.") + "\n" + other,
                  {}, MsgIcon::Error);
      return false;
    }
    return GatewayLink->ReadCoreNetworkSetup(node, ip, mac, user, password);
  }
  bool SendFileToCore(TTreeNode* node, const std::string& localFile, const std::string& remotePath) override {
    if (!GatewayLink) return false;
    return GatewayLink->ReadCoreUpgradeStatus(node, "", remotePath, localFile, GatewayAccountPassword(),
                                              GatewayAccountUser(), "");
  }
  void StartTimeout(int milliseconds) override {
    if (FrmSincronizzazione) FrmSincronizzazione->StartTimeout(milliseconds);
  }
  bool TimedOut() override { return !FrmSincronizzazione || FrmSincronizzazione->TimedOut(); }
  void ResetNode(const std::string& physicalId) override { engine::ResetNode(physicalId); }
  void ResetPlant() override { engine::ResetPlant(); }
};

}  // namespace

TDeviceCommandState& DeviceCommandState() {
  static TDeviceCommandState state;
  return state;
}

TDeviceCommandsLink& ConnectionFormLink() {
  static TConnectionFormLink link;
  return link;
}

int ParsePreProgramDelay(const std::string& text) {
  if (text.empty() || text.size() > 6) return kDefaultPreProgramDelay;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return kDefaultPreProgramDelay;
  }
  return std::stoi(text);
}

int PreProgramDelaySeconds() { return ParsePreProgramDelay(ReadIniString("PreProgramDelay")); }

TDeviceCommands::TDeviceCommands(TPlantEditor& editor, TDeviceCommandsLink& link, TDeviceCommandsUi& ui)
    : editor_(editor), link_(link), ui_(ui) {}

std::string TDeviceCommands::StoredState(TTreeNode* node) const {
  const TTreeNodeDeviceData* record = RecordOf(node);
  return record ? record->State : std::string();
}

std::string TDeviceCommands::ClassOf(TTreeNode* node) const {
  const TTreeNodeDeviceData* record = RecordOf(node);
  return record ? record->ProgramId : std::string();
}

void TDeviceCommands::SetRecordState(TTreeNode* node, const char* state) {
  if (TTreeNodeDeviceData* record = RecordOf(node)) record->State = state;
}

bool TDeviceCommands::PostProgram(TTreeNode* node, void* record) {
  return editor_.Host().PostEventExtended(nullptr, evProgramDevice, record, node, 0) != 0;
}

bool TDeviceCommands::ConnectFor(TTreeNode* node) {
  TMainInterfaceImpl& host = editor_.Host();
  const bool throughGateways = PlantKindUsesGateways();
  // A gateway is reached through its own core, never through the local line:
  // what answers there is no gateway's.
  if (node && ClassOf(node) == kGatewayProgramId && !throughGateways) {
    TConnectionRun::ReportFailure(node->Text() + "\n" +
                                  Translate("A gateway is reached through its own core, and the plant is "
                                            "reached through its local line now (restricted to a "
                                            "subplant): nothing was sent."));
    return false;
  }
  TTreeNode* gateway = throughGateways && node ? host.FindAncestorByClass(node, kGatewayProgramId) : nullptr;
  // A gateway is its own line; behind one that has no address yet the
  // devices are reached through the local line. The connection makes way
  // for it, or refuses when another line is kept open.
  const bool behindGateway =
      gateway && (gateway == node || TFrmSincronizzazione::GatewayHasAddress(host, gateway));
  if (!behindGateway) return link_.ConnectLocalLine();
  const std::string gatewayHost = GetGatewayMacAddress(node);
  if (!link_.Connect(gatewayHost)) return false;
  // A core the installer chose among those that answered, when none
  // answered for the gateway's MAC, is its own only at its address: any
  // other is another gateway's, and nothing goes to it.
  if (const std::string other = link_.OtherCoreThan(gateway); !other.empty()) {
    TConnectionRun::ReportFailure(gateway->Text() + "\n" + Translate("Nothing was sent:") + " " + other);
    TConnectionRun::RecordFailure(gatewayHost);
    link_.Disconnect();
    return false;
  }
  return true;
}

bool TDeviceCommands::PlantKindUsesGateways() {
  return !editor_.Host().IsVyrBusConnection() && editor_.Shell().PlantKind() == kGatewayPlantKind;
}

bool TDeviceCommands::UsesGateways() {
  return PlantKindUsesGateways() &&
         TFrmSincronizzazione::TreeHasReachableGateway(editor_.Host(), editor_.Tree());
}

bool TDeviceCommands::ConnectPlantLine() {
  if (!UsesGateways()) return link_.ConnectLocalLine();
  // The plant's one gateway that has an address, by its own address; with
  // several, the one the installer chooses.
  TMainInterfaceImpl& host = editor_.Host();
  std::vector<TTreeNode*> reachable;
  for (TTreeNode* node : editor_.Tree()) {
    if (ClassOf(node) == kGatewayProgramId && TFrmSincronizzazione::GatewayHasAddress(host, node))
      reachable.push_back(node);
  }
  if (reachable.empty()) return link_.ConnectLocalLine();
  if (reachable.size() > 1) return link_.ConnectChosenGateway();
  return link_.Connect(GetGatewayMacAddress(reachable.front()));
}

void TDeviceCommands::DisconnectAfter() {
  if (!link_.KeepsConnection()) link_.Disconnect();
}

namespace {

// Holds the boxes with nothing to answer while it lives (a store's report):
// the command says them in its own closing box. Questions still reach the
// installer.
class TKeptBoxes final : public MessagePrompter {
 public:
  TKeptBoxes() : outer_(SetPrompter(this)) {}
  ~TKeptBoxes() override { SetPrompter(outer_); }
  TKeptBoxes(const TKeptBoxes&) = delete;
  TKeptBoxes& operator=(const TKeptBoxes&) = delete;

  int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                  MsgButtons buttons) override {
    if (buttons != MsgButtons::Ok) return Outer().ShowMessage(text, caption, icon, buttons);
    kept_.push_back({text, caption, icon});
    return mrOk;
  }
  bool PromptText(const std::string& caption, const std::string& prompt, std::string& value) override {
    return Outer().PromptText(caption, prompt, value);
  }
  // The kept texts, a blank line between two; and the boxes shown after all.
  std::string Text() const {
    std::string text;
    for (const TBox& box : kept_) text += (text.empty() ? "" : "\n\n") + box.Text;
    return text;
  }
  void ShowKept() {
    for (const TBox& box : kept_) Outer().ShowMessage(box.Text, box.Caption, box.Icon, MsgButtons::Ok);
    kept_.clear();
  }

 private:
  struct TBox {
    std::string Text;
    std::string Caption;
    MsgIcon Icon;
  };
  MessagePrompter& Outer() { return outer_ ? *outer_ : Prompter(); }

  MessagePrompter* outer_;
  std::vector<TBox> kept_;
};

}  // namespace

bool TDeviceCommands::StorePlant(std::string& why) {
  why.clear();
  TKeptBoxes boxes;
  if (editor_.SavePlant()) {
    boxes.ShowKept();
    return true;
  }
  why = boxes.Text();
  if (why.empty()) why = Translate("The change was not stored.");
  return false;
}

// ---- Gateways ------------------------------------------------------------------

void TDeviceCommands::SendFileToGateway(TTreeNode* node, const std::string& localFile) {
  if (!node || editor_.Host().GetData(node, kMetaClassId) != kGatewayProgramId) return;
  TCommandRun command(&editor_.Shell());
  if (!command.Started()) return;
  TProgrammingScope programming;
  THourglass hourglass(editor_.Shell());
  // The connection and the transfer end when the installer aborts.
  ui_.ShowWait(localFile + " -> " + node->Text() + ". " + Translate("Please wait..."), true);
  TBusCancelScope cancel([this] { return ui_.WaitAborted(); });
  try {
    if (ConnectFor(node)) {
      SetGatewayMacAddress(node, link_.GetCoreMacAddress(), link_.GetCoreIpAddress());
      // A file that did not arrive is reported by the link, naming the core and the file.
      link_.SendFileToCore(node, localFile, "upgrade/Norvik_010101.tar.gz");
    }
  } catch (...) {
    // The command ends; the connection is closed below.
  }
  DisconnectAfter();
  ui_.CloseWait();
}

std::string TDeviceCommands::GetGatewayMacAddress(TTreeNode* node) {
  TMainInterfaceImpl& host = editor_.Host();
  TTreeNode* gateway = node ? host.FindAncestorByClass(node, kGatewayProgramId) : nullptr;
  return TFrmSincronizzazione::GatewayHost(host, gateway);
}

void TDeviceCommands::SetGatewayMacAddress(TTreeNode* node, const std::string& mac, const std::string& ip) {
  TMainInterfaceImpl& host = editor_.Host();
  TTreeNode* gateway = node ? host.FindAncestorByClass(node, kGatewayProgramId) : nullptr;
  // Only a core answers for a gateway: the local line, or a core that gave
  // no MAC, tells nothing of it.
  if (!gateway || mac.empty() || ip.empty()) return;
  const std::string caption = Translate("MAC Address");
  const std::string address = host.GetData(gateway, Translate("External IP"));
  // Only the core at the gateway's own address speaks for it.
  if (!address.empty() && address != ip) return;
  const std::string current = host.GetData(gateway, caption);
  if (EqualIgnoringCase(current, mac)) return;
  const std::string named = gateway->Text() + " (" + ip + ")";
  // Two gateways never share one core.
  for (TTreeNode* other : editor_.Tree()) {
    if (other == gateway || ClassOf(other) != kGatewayProgramId ||
        !EqualIgnoringCase(host.GetData(other, caption), mac))
      continue;
    ShowMessage(named + "\n" +
                    FormatTexts(Translate("The gateway at this address answers with MAC %s, the MAC Address "
                                          "of %s: the MAC Address of %s stays %s."),
                                {mac, other->Text(), gateway->Text(), current.empty() ? "\"\"" : current}),
                {}, MsgIcon::Warning);
    return;
  }
  if (current.empty()) {
    host.SetData(gateway, caption, mac);
  } else if (ShowMessage(
                 named + "\n" +
                     FormatTexts(
                         Translate("WARNING:\nAbout to change Norvik id from %s to %s.\nAre you sure ?"),
                         {current, mac}),
                 {}, MsgIcon::Warning, MsgButtons::YesNo) == mrYes) {
    host.SetData(gateway, caption, mac);
  }
}

// ---- Program the plant -------------------------------------------------------------

void TDeviceCommands::QuietWait(TTreeNode* node) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  link_.ResetNode(record ? record->PhysicalId : std::string());
  TDeviceCommandState& state = DeviceCommandState();
  state.MessageActivity = false;
  link_.StartTimeout(kQuietInterval);
  // A bus that never falls quiet ends the wait after kQuietLimit all the same.
  const auto end = Gui().Now() + std::chrono::milliseconds(kQuietLimit);
  while (!link_.TimedOut() && Gui().Now() < end) {
    Gui().WaitUntil([&] { return link_.TimedOut() || state.MessageActivity; },
                    std::chrono::milliseconds(kQuietInterval));
    if (state.MessageActivity) {
      state.MessageActivity = false;
      link_.StartTimeout(kQuietInterval);
    }
  }
}

int TDeviceCommands::ProgramNode(TTreeNode* node) {
  TTreeNodeDeviceData* record = RecordOf(node);
  if (!record || record->State == kStateNotInTree) return ui_.WaitAborted() ? 1 : 0;
  TMainInterfaceImpl& host = editor_.Host();
  if (record->ProgramId == kGatewayProgramId) {
    ui_.RevealNode(node);
    editor_.Tree().Select(node);
    editor_.ClickNode(node);
    gatewayMac_ = TFrmSincronizzazione::GatewayHost(host, node);
    // Its own core: the line of the gateway before goes first.
    bool ok = ConnectFor(node);
    if (gatewayPass_ && ok) {
      ok = link_.WriteCoreNetworkSetup(node, host.GetData(node, Translate("External IP")), gatewayMac_,
                                       GatewayAccountUser(), GatewayAccountPassword());
      if (ok) host.SetNodeState(node, nscProgrammed);
    }
    // A gateway whose set-up did not reach its core is a failed device: the
    // plant is not committed, and the gateway is named by its MAC address.
    if (gatewayPass_ && !ok) {
      someFailed_ = true;
      failureText_ += node->Text() + "(" + gatewayMac_ + ")" + "\n\r";
    }
    if (!ok) gatewayMac_.clear();
  } else if (!gatewayPass_ && record->PhysicalId.find('$') == std::string::npos &&
             (!options_.ProgramOnlyLonDevices || record->IsLon)) {
    TDeviceCommandState& state = DeviceCommandState();
    state.ProgrammingNode = node;
    if (options_.ForceFullReprogramming) record->State = kStateModified;
    if (continue_ || options_.IgnoreProgrammingErrors) {
      const std::string id = record->PhysicalId;
      TProgramDeviceRecord request{&id, node, options_.ForceFullReprogramming ? 1 : 0};
      // Without a connection nothing can reach the device: it fails at once.
      // Through gateways each device is reached on its own line (its
      // gateway's core, or the local line behind one without an address),
      // never on the line of the gateway walked before it.
      const bool reached = !walkUsesGateways_ || ConnectFor(node);
      bool ok = false;
      // A device refused a value: it is no missing device, and trying it
      // again would only refuse again. The end box names it with its field
      // and value, once.
      bool refused = false;
      if (reached && link_.IsConnected()) {
        SleepSeconds(delaySeconds_);
        // A device answers true with nothing sent while there is no bus: an
        // answer counts only when the link is still up after it.
        const unsigned long refusals = BusRefusalCount();
        TakeBusMismatches();
        ok = PostProgram(node, &request) && link_.IsConnected();
        refused = BusRefusalCount() != refusals;
        if (!ok && !refused && link_.IsConnected() && !ui_.WaitAborted()) {
          if (NeedsQuietWait(record->ProgramId)) QuietWait(node);
          SleepSeconds(delaySeconds_);
          record->State = kStateModified;
          ok = PostProgram(node, &request) && link_.IsConnected();
        }
      }
      if (!ok) someFailed_ = true;
      // What a failed device's read-back showed stands under its line.
      const std::vector<std::string> mismatches = TakeBusMismatches();
      if (!ok && !refused) {
        failureText_ += node->Text() + "(" + id + ")" + "\n\r";
        for (const std::string& mismatch : mismatches) failureText_ += "  " + mismatch + "\n\r";
        // A device that could not be tried (its gateway's connection failed,
        // with its own box) or whose programming the installer aborted is
        // listed, not asked about.
        if (!options_.IgnoreProgrammingErrors && reached && link_.IsConnected() && !ui_.WaitAborted()) {
          continue_ = ShowMessage(FormatTexts(Translate("Device '%s' (%s) not found. Continue ?"),
                                              {node->Text(), id}),
                                  {}, MsgIcon::Question, MsgButtons::YesNo) == mrYes;
        }
      }
    }
    state.ProgrammingNode = nullptr;
  }
  return ui_.WaitAborted() ? 1 : 0;
}

void TDeviceCommands::ProgramPlant() {
  TCommandRun command(&editor_.Shell());
  if (!command.Started()) return;
  TProgrammingScope programming;
  // A gateway that cannot be reached is tried once and named, with why, in
  // the closing box; the wait window's Abort ends a connection attempt or a
  // transfer.
  TConnectionRun run(TConnectionRun::TReports::Keep);
  TBusCancelScope cancel([this] { return ui_.WaitAborted(); });
  TMainInterfaceImpl& host = editor_.Host();
  TShellState& shell = editor_.Shell();
  options_ = TProgrammingOptions{};
  const bool confirmed = ui_.ConfirmProgramming(options_);
  someFailed_ = false;
  failureText_.clear();
  TakeBusRefusals();
  delaySeconds_ = PreProgramDelaySeconds();
  bool waitShown = false;
  // The walks ran to their end without a lost connection or an error.
  bool completed = false;
  // The connection was refused: the connection form has said so, once.
  bool notConnected = false;
  // Why the plant's programming was not stored ("" when it was).
  std::string storeFailure;
  if (confirmed) {
    THourglass hourglass(shell);
    try {
      // A plant reached through gateways connects each gateway in the walk;
      // any other plant its local line first. Every connection waits under
      // the wait window, whose Abort ends it.
      ui_.ShowWait(Translate("Programming plant. Wait, please ..."), true);
      waitShown = true;
      Gui().ProcessMessages();
      walkUsesGateways_ = UsesGateways();
      const bool connected = walkUsesGateways_ || link_.ConnectLocalLine();
      if (connected) {
        continue_ = true;
        failureText_ = Translate("Programming failed") + "\n\r";
        gatewayMac_.clear();
        gatewayPass_ = false;
        TTreeNode* restricted = shell.RestrictedNode();
        auto program = [this](TTreeNode* node) { return ProgramNode(node); };
        WalkTree(restricted ? restricted : editor_.Tree().GetFirstNode(), woPreOrder, program);
        if (!restricted && !ui_.WaitAborted()) {
          gatewayPass_ = true;
          WalkTree(editor_.Tree().GetFirstNode(), woPreOrder, program);
          gatewayPass_ = false;
        }
        completed = StorePlant(storeFailure);
      } else {
        notConnected = true;
      }
    } catch (...) {
      // Reported below as a failed programming.
    }
  }
  DeviceCommandState().ProgrammingNode = nullptr;
  link_.ResetPlant();
  // A value a device could not be sent leaves the plant unprogrammed; the
  // box names each one after the devices that failed.
  for (const std::string& refusal : TakeBusRefusals()) {
    someFailed_ = true;
    failureText_ += refusal + "\n\r";
  }
  // One box ends the command: what failed, and why its connections failed.
  if (confirmed && !(waitShown && ui_.WaitAborted())) {
    if (notConnected) {
      // Nothing is committed; the line's failure, naming it and why, is the box.
      if (const std::string why = TConnectionRun::KeptReportsText(); !why.empty())
        ShowMessage(why, {}, MsgIcon::Error);
    } else if (!completed) {
      // An error stopped the walk, or its store failed: nothing is committed.
      ShowMessage(WithConnectionReports(Translate("Programming failed") +
                                        (storeFailure.empty() ? std::string() : "\n\n" + storeFailure)),
                  {}, MsgIcon::Error);
    } else if (!someFailed_) {
      editor_.Module().SyncSucceed(host.GetPlantCode());
      ShowMessage(Translate("Download completed"), {}, MsgIcon::Information);
    } else {
      ShowMessage(
          WithConnectionReports(Translate("Some devices couldn't be programmed") + "\n\n" + failureText_), {},
          MsgIcon::Error);
    }
  }
  walkUsesGateways_ = false;
  DisconnectAfter();
  ui_.CloseWait();
}

// ---- One device ------------------------------------------------------------------

bool TDeviceCommands::ProgramDevice() {
  TCommandRun command(&editor_.Shell());
  if (!command.Started()) return false;
  TDeviceCommandState& state = DeviceCommandState();
  TProgrammingScope programming;
  TMainInterfaceImpl& host = editor_.Host();
  TTreeNode* node = editor_.Tree().Selected();
  bool ok = false;
  bool waitShown = false;
  // The command reached its own line: only then does its end reach the bus.
  bool connected = false;
  TakeBusRefusals();
  TakeBusMismatches();
  // A failed connection is named, with why, in the one closing box.
  TConnectionRun run(TConnectionRun::TReports::Keep);
  // The wait window's Abort ends the connection attempt and the device's
  // programming.
  TBusCancelScope cancel([this, &waitShown] { return waitShown && ui_.WaitAborted(); });
  try {
    if (node && (StoredState(node) != kStateNotInTree || host.GetPlantCode() == 0)) {
      THourglass hourglass(editor_.Shell());
      ui_.ShowWait(Translate("Programming plant. Wait, please ..."), true);
      waitShown = true;
      connected = ConnectFor(node);
      if (connected) {
        SetGatewayMacAddress(node, link_.GetCoreMacAddress(), link_.GetCoreIpAddress());
        SetRecordState(node, kStateModified);
        state.ProgrammingNode = node;
        if (host.GetData(node, kMetaClassId) == kGatewayProgramId) {
          ok = link_.WriteCoreNetworkSetup(node, link_.GetCoreIpAddress(), link_.GetCoreMacAddress(),
                                           GatewayAccountUser(), GatewayAccountPassword());
          if (ok) SetRecordState(node, kStateInStep);
        } else {
          // A refused value would only be refused again: no second try.
          const unsigned long refusals = BusRefusalCount();
          ok = PostProgram(node, nullptr) && link_.IsConnected();
          const bool refused = BusRefusalCount() != refusals;
          if (!ok && !refused && link_.IsConnected() && !ui_.WaitAborted()) {
            if (NeedsQuietWait(ClassOf(node))) QuietWait(node);
            SetRecordState(node, kStateModified);
            ok = PostProgram(node, nullptr) && link_.IsConnected();
          }
        }
      }
    }
  } catch (...) {
    ok = false;
  }
  state.ProgrammingNode = nullptr;
  // The box's names are taken first: a store that fails loads the tree
  // again, and the node goes with it.
  const std::string failed = NamingDevice(Translate("Programming failed"), node);
  const std::string programmed =
      node ? NamingDevice(Translate("The device was programmed, but the plant could not store it."),
                          node->Text(), RecordOf(node) ? RecordOf(node)->PhysicalId : std::string())
           : std::string();
  std::string storeFailure;
  const bool stored = StorePlant(storeFailure);
  node = nullptr;
  if (connected) link_.ResetPlant();
  if (!(waitShown && ui_.WaitAborted())) {
    if (ok && stored) {
      ShowMessage(Translate(" Done "), {}, MsgIcon::Information);
    } else if (ok) {
      ShowMessage(programmed + "\n\n" + storeFailure, {}, MsgIcon::Error);
    } else {
      ShowMessage(WithConnectionReports(WithMismatches(WithRefusals(failed))) +
                      (stored ? std::string() : "\n\n" + storeFailure),
                  {}, MsgIcon::Error);
    }
  }
  TakeBusMismatches();
  DisconnectAfter();
  ui_.CloseWait();
  return ok && stored;
}

bool TDeviceCommands::ReadDevice() {
  TMainInterfaceImpl& host = editor_.Host();
  TTreeNode* node = editor_.Tree().Selected();
  bool ok = false;
  if (!node || (StoredState(node) == kStateNotInTree && host.GetPlantCode() != 0)) return false;
  TCommandRun command(&editor_.Shell());
  if (!command.Started()) return false;
  THourglass hourglass(editor_.Shell());
  TakeBusRefusals();
  TDeviceCommandState& state = DeviceCommandState();
  // The wait window's Abort ends the connection attempt and the read; an
  // aborted read says nothing more.
  ui_.ShowWait(Translate("Reading device") + " " + node->Text() + ". " + Translate("Please wait..."), true);
  TBusCancelScope cancel([this] { return ui_.WaitAborted(); });
  try {
    if (ConnectFor(node)) {
      SetGatewayMacAddress(node, link_.GetCoreMacAddress(), link_.GetCoreIpAddress());
      state.ProgrammingNode = node;
      // The box's names are taken first: a store that fails loads the tree
      // again, and the node goes with it.
      const std::string failed = NamingDevice(Translate("Reading failed"), node);
      const std::string named = NamingDevice(Translate("Reading failed"), node->Text(),
                                             RecordOf(node) ? RecordOf(node)->PhysicalId : std::string());
      std::string storeFailure;
      if (host.GetData(node, kMetaClassId) == kGatewayProgramId) {
        SetRecordState(node, kStateModified);
        ok = link_.ReadCoreNetworkSetup(node, link_.GetCoreIpAddress(), link_.GetCoreMacAddress(),
                                        GatewayAccountUser(), GatewayAccountPassword());
        if (ok) {
          SetRecordState(node, kStateInStep);
          state.ProgrammingNode = nullptr;
          ok = StorePlant(storeFailure);
          if (ok) {
            editor_.ClickNode(node);
          } else {
            ShowMessage(named + "\n\n" + storeFailure, {}, MsgIcon::Error);
          }
        }
      } else {
        // A read that fails, or finds a device that was never programmed
        // (which holds nothing of the plant: nothing is read), leaves the
        // node out of step; one the device's family refuses (or a value
        // refused) sent nothing: the node keeps its state. The box says why.
        const unsigned long refusals = BusRefusalCount();
        engine::TPlantReadScope reading;
        ok = host.PostEventExtended(nullptr, evReadDevice, nullptr, node, 0) != 0;
        const bool neverProgrammed = reading.FoundNoNodeAddress();
        if (neverProgrammed) {
          host.ReportRefusal(FormatTexts(
              Translate("Nothing read from %s (%s): it has no node address, it was never programmed"),
              {node->Text(), RecordOf(node)->PhysicalId}));
        }
        if (!ok && (neverProgrammed || BusRefusalCount() == refusals)) SetRecordState(node, kStateModified);
        state.ProgrammingNode = nullptr;
        const bool stored = StorePlant(storeFailure);
        if (!stored) node = nullptr;
        if (ui_.WaitAborted()) {
          if (ok && stored) editor_.ClickNode(node);
        } else if (ok && stored) {
          ShowMessage(Translate(" Done "), {}, MsgIcon::Information);
          editor_.ClickNode(node);
        } else if (stored) {
          ShowMessage(WithRefusals(failed), {}, MsgIcon::Error);
        } else {
          ShowMessage(WithRefusals(named) + "\n\n" + storeFailure, {}, MsgIcon::Error);
        }
        ok = ok && stored;
      }
      state.ProgrammingNode = nullptr;
      DisconnectAfter();
    } else {
      // The connection's box said why; the status line keeps what failed.
      editor_.Shell().SetStatusText(Translate("Reading failed"));
    }
  } catch (...) {
    ok = false;
  }
  state.ProgrammingNode = nullptr;
  ui_.CloseWait();
  return ok;
}

// ---- Identifiers -----------------------------------------------------------------

void TDeviceCommands::SetIdFromServicePin() {
  TMainInterfaceImpl& host = editor_.Host();
  TTreeNode* node = editor_.Tree().Selected();
  if (!node || StoredState(node) == kStateNotInTree || node->ImageIndex() <= 0) return;
  TCommandRun command(&editor_.Shell());
  if (!command.Started()) return;
  THourglass hourglass(editor_.Shell());
  // The connection waits under the wait window, whose Abort ends it; the
  // service-pin dialog then stands above it.
  ui_.ShowWait(Translate("Connecting plant") + ". " + Translate("Please wait..."), true);
  TBusCancelScope cancel([this] { return ui_.WaitAborted(); });
  try {
    if (ConnectFor(node) && !ui_.WaitAborted()) {
      SetGatewayMacAddress(node, link_.GetCoreMacAddress(), link_.GetCoreIpAddress());
      TDeviceInterface* plugin = editor_.Registry().InterfaceOf(node);
      TServicePinAnswer answer;
      if (ClassOf(node) != kGatewayProgramId && plugin && ui_.WaitServicePin(answer)) {
        const std::string classId = plugin->GetData(node, kMetaClassId);
        if (ClassFamily(answer.ClassId) == ClassFamily(classId)) {
          std::string id = Upper(answer.PhysicalId);
          TTreeNode* holder = host.FindNodeByPhysicalId(nullptr, INT_MAX, id);
          if (holder && holder != node) {
            ShowMessage(Translate("ERROR:\nS/N or Id code duplicated!"), {}, MsgIcon::Error);
          } else {
            std::string old = plugin->GetData(node, kMetaPhysicalId);
            if (plugin->SetData(node, kMetaPhysicalId, id)) {
              if (answer.Software.size() == 8) host.SetData(node, kMetaSW, answer.Software.substr(5));
              TPhysicalIdChangedRecord changed{&classId, node, &id, &old};
              host.PostEvent(nullptr, evPhysicalIdChanged, &changed);
            }
            editor_.Shell().SetPlantModified(true);
            // A failed store loads the tree again: the node goes with it.
            const std::string name = node->Text();
            if (std::string storeFailure; StorePlant(storeFailure)) {
              editor_.ClickNode(node);
            } else {
              ShowMessage(
                  NamingDevice(Translate("The identifier was not stored."), name, id) + "\n\n" + storeFailure,
                  {}, MsgIcon::Error);
            }
            editor_.Ui().UpdateUserInterface(0);
          }
        } else {
          ShowMessage(Translate("Duplicated device Id or Id doesn't match device type"), {}, MsgIcon::Error);
        }
      }
    }
  } catch (...) {
    // The command ends; the connection is closed below.
  }
  DisconnectAfter();
  ui_.CloseWait();
}

void TDeviceCommands::SetIdOnUnassigned(TTreeNode* node) {
  TMainInterfaceImpl& host = editor_.Host();
  // It only assigns collected identifiers: nothing goes to the bus.
  TCommandRun command(&editor_.Shell(), TCommandKind::Local);
  if (!command.Started()) return;
  TTreeNode* start = node ? node : editor_.Tree().GetFirstNode();
  int count = 0;
  try {
    WalkTree(start, woPreOrder, [&](TTreeNode* current) {
      const TTreeNodeDeviceData* record = RecordOf(current);
      if (current->ImageIndex() <= 0 || !record || record->PhysicalId.find('$') == std::string::npos ||
          host.GetData(current, kMetaIsPhysical) != kMetaTrue) {
        return 0;
      }
      editor_.Tree().Select(current);
      const int result = ui_.AssignIdToNode(current);
      ++count;
      return result == kAbortResult ? 1 : 0;
    });
    if (count > 0) {
      editor_.ClickNode(editor_.Tree().Selected());
      editor_.SavePlant();
    }
    ShowMessage(Translate(" Done "), {}, MsgIcon::Information);
  } catch (...) {
    // Dropped; what was assigned so far stays.
  }
}

// ---- Factory reset ------------------------------------------------------------------

namespace {

// The nodes of `editor`'s tree that hold the device `physicalId` (in either
// case) are out of step, through the node states' one operation. False when
// one of them could not be stored so (the operation leaves the node as it
// was when its row cannot be written).
bool MarkOutOfStep(TPlantEditor& editor, const std::string& physicalId) {
  if (physicalId.empty()) return true;
  bool stored = true;
  for (TTreeNode* node : editor.Tree()) {
    const TTreeNodeDeviceData* record = RecordOf(node);
    if (!record || !EqualIgnoringCase(record->PhysicalId, physicalId)) continue;
    const std::string next = NextNodeState(record->State, nscModified, record->PhysicalId);
    editor.Host().SetNodeState(node, nscModified);
    if (!next.empty() && record->State != next) stored = false;
  }
  return stored;
}

}  // namespace

void TDeviceCommands::ResetToFactoryDefault() {
  TCommandRun command(&editor_.Shell());
  if (!command.Started()) return;
  THourglass hourglass(editor_.Shell());
  const bool wasConnected = link_.IsConnected();
  // The wait window's Abort ends the connection attempt and the reset; an
  // aborted reset says nothing more.
  ui_.ShowWait(Translate("Resetting device") + ". " + Translate("Please wait..."), true);
  TBusCancelScope cancel([this] { return ui_.WaitAborted(); });
  try {
    if (wasConnected || ConnectPlantLine()) {
      TServicePinAnswer answer;
      if (ui_.WaitServicePin(answer)) {
        const TDeviceInfo* type = editor_.Registry().Find(answer.ClassId);
        if (!type || !type->Interface) {
          ShowMessage(Translate("Unknown device type. Reset to factory default NOT performed."), {},
                      MsgIcon::Error);
        } else if (ShowMessage(
                       FormatTexts(Translate("WARNING:\nAbout to reset device %s (%s).\nAre you sure ?"),
                                   {answer.ClassId, answer.PhysicalId}),
                       {}, MsgIcon::Warning, MsgButtons::YesNo) == mrYes) {
          TSetFactoryDefaultRecord record{&answer.ClassId, &answer.PhysicalId};
          TakeBusRefusals();
          TakeBusMismatches();
          // Whatever the reset's outcome, the device no longer holds what the
          // plant says: its node is out of step, and the next download
          // programs it. A plant that cannot store that gets no reset: the
          // download would pass the device by.
          if (!MarkOutOfStep(editor_, answer.PhysicalId)) {
            ShowMessage(NamingDevice(Translate("Reset to factory default NOT performed: the plant could not "
                                               "store that the device must be programmed again."),
                                     answer.ClassId, answer.PhysicalId),
                        {}, MsgIcon::Error);
          } else {
            DeviceCommandState().FactoryResetPlugin = type->Interface;
            const bool done =
                type->Interface->HandleEvent(nullptr, nullptr, evSetFactoryDefault, &record) != 0;
            DeviceCommandState().FactoryResetPlugin = nullptr;
            if (ui_.WaitAborted()) {
              // The installer's own Abort ended it.
            } else if (done) {
              ShowMessage(Translate(" Done "), {}, MsgIcon::Information);
            } else {
              // No node stands for the device: the box names it as the
              // confirmation did, whatever stopped the reset.
              ShowMessage(WithMismatches(WithRefusals(NamingDevice(Translate("Programming failed"),
                                                                   answer.ClassId, answer.PhysicalId))),
                          {}, MsgIcon::Error);
            }
          }
        }
      }
    }
  } catch (...) {
    // Dropped; the connection is closed below.
  }
  DisconnectAfter();
  ui_.CloseWait();
}

// ---- Free bus messages --------------------------------------------------------------

void TDeviceCommands::OnUpdateArrived(const std::string& message) {
  TDeviceCommandState& state = DeviceCommandState();
  state.MessageActivity = true;
  TLonUpdateArrivedRecord record{&message};
  if (!state.ProgrammingNode) {
    if (state.FactoryResetPlugin)
      state.FactoryResetPlugin->HandleEvent(nullptr, nullptr, evLonUpdateArrived, &record);
    return;
  }
  editor_.Host().PostEventExtended(nullptr, evLonUpdateArrived, &record, state.ProgrammingNode, 0);
}
