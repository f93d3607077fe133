// The connection form: connection paths, the welcome exchange, event routing,
// the one time-out, the lamps, the automatic save and the plant clock.
#include "corvida/sync/form/ConnectionForm.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "corvida/bus/BusWait.h"
#include "corvida/bus/HexText.h"
#include "corvida/bus/SerialDataChannel.h"
#include "corvida/bus/SerialPortList.h"
#include "corvida/bus/SessionReplay.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/PresetAcknowledgement.h"
#include "corvida/sync/engine/ReplyDispatcher.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ModemLinePath.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/recovery/PlantRecovery.h"
#include "platform/CommandLine.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"

// The one connection form of the program, owned through this pointer: CreateConnectionForm sets it
// and DestroyConnectionForm clears it. It is null while there is no form.
TFrmSincronizzazione* FrmSincronizzazione = nullptr;

namespace {

using Millis = GuiThreadServices::Millis;

// A wait on the time-out also ends this long after the time-out should have
// fired, in case its timer never does.
constexpr Millis kWaitMargin{1000};

const char kCannotConnect[] = "Cannot connect remote plant.\nCheck cables and communication parameters.";

// Callers build their text before the test, so a message costs its string work even with debug
// output off.
void Trace(const std::string& text) {
  if (DebugOutputEnabled()) DebugOutput(text.c_str());
}

// Removes blanks only, not tabs or line ends; a text of nothing but blanks becomes empty.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A decimal integer with optional blanks around it.
bool ParseInteger(const std::string& text, long long& value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  // std::from_chars does not accept a leading plus sign, so it is stepped over here.
  if (*begin == '+') ++begin;
  const auto [rest, error] = std::from_chars(begin, end, value);
  // Refuses trailing characters, as in "5x", and numbers too large for long long.
  return error == std::errc() && rest == end;
}

}  // namespace

// ---- Connection runs ---------------------------------------------------------------

namespace {

// The memory shared by all open TConnectionRun objects. Hosts that failed and reports held back
// stay here until the outermost run ends.
struct TRunMemory {
  int depth = 0;
  int keeping = 0;               // open runs that keep their reports
  std::set<std::string> failed;  // lower-case hosts
  std::vector<std::string> reports;
};

TRunMemory& RunMemory() {
  static TRunMemory memory;
  return memory;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

TConnectionRun::TConnectionRun(TReports reports) : keeps_(reports == TReports::Keep) {
  TRunMemory& memory = RunMemory();
  ++memory.depth;
  if (keeps_) ++memory.keeping;
}

// Runs may nest: when an inner one ends, depth goes from 2 to 1 and the memory stays; from 1 to 0
// it is emptied. Kept reports must therefore be read while a run is still open.
TConnectionRun::~TConnectionRun() {
  TRunMemory& memory = RunMemory();
  if (keeps_) --memory.keeping;
  if (--memory.depth > 0) return;
  memory.failed.clear();
  memory.reports.clear();
}

// Outside a run nothing counts as failed, so a new attempt is made. Hosts are compared without
// letter case, and "" stands for the serial and modem path.
bool TConnectionRun::Failed(const std::string& host) {
  const TRunMemory& memory = RunMemory();
  return memory.depth > 0 && memory.failed.count(Lower(host)) > 0;
}

void TConnectionRun::RecordFailure(const std::string& host) {
  TRunMemory& memory = RunMemory();
  if (memory.depth > 0) memory.failed.insert(Lower(host));
}

// One open run that keeps its reports is enough to hold back the box, even when the failure
// happens in an inner run that does not keep them.
void TConnectionRun::ReportFailure(const std::string& text) {
  TRunMemory& memory = RunMemory();
  if (memory.keeping > 0) {
    memory.reports.push_back(text);
  } else {
    ShowMessage(text, {}, MsgIcon::Error, MsgButtons::Ok);
  }
}

// Refers to the live list, which is emptied when the outermost run ends; copy it if it is needed
// for longer.
const std::vector<std::string>& TConnectionRun::KeptReports() { return RunMemory().reports; }

std::string TConnectionRun::KeptReportsText() {
  std::string text;
  for (const std::string& report : KeptReports()) text += (text.empty() ? "" : "\n\n") + report;
  return text;
}

// ---- Plant row ------------------------------------------------------------------

bool ReadPlantConnectionRow(const std::string& databaseName, int plantCode, TPlantConnectionRow& row) {
  TQuery query(
      "SELECT ImpTelefono, ImpPassword, ImpProgramId, ImpMonitorFlag, ImpSubnet, ImpNode, ImpDomainLen, "
      "ImpDomain, ImpGroup FROM Impianti WHERE ImpCodice = :code",
      databaseName);
  query.ParamByName("code").SetAsInteger(plantCode);
  query.Open();
  // False means just that the plant has no such row. A malformed domain throws instead, and by
  // then the other fields of `row` are already filled.
  if (query.Eof()) return false;
  row.Telefono = query.FieldByName("ImpTelefono").AsString();
  row.Password = query.FieldByName("ImpPassword").AsString();
  TNetworkInformation& info = row.Network;
  info.ProgramId = query.FieldByName("ImpProgramId").AsString();
  info.Flag = query.FieldByName("ImpMonitorFlag").AsBoolean();
  info.Subnet = query.FieldByName("ImpSubnet").AsInteger();
  info.Node = query.FieldByName("ImpNode").AsInteger();
  info.DomainLength = query.FieldByName("ImpDomainLen").AsInteger();
  info.Group = query.FieldByName("ImpGroup").AsInteger();
  // The domain is kept as hexadecimal text, two digits a byte; the interface
  // takes exactly as many bytes as the domain length says.
  const std::string domain = Upper(Trim(query.FieldByName("ImpDomain").AsString()));
  const int length = info.DomainLength;
  // These are the domain lengths LonWorks knows. A length of 3 needs 6 digits, such as "0A0B0C"; 5
  // digits, or a length of 2, end in the exception below.
  const bool lengthValid = length == 0 || length == 1 || length == 3 || length == 6;
  if (!lengthValid || domain.size() != 2 * static_cast<std::size_t>(length) || !IsHexBytes(domain)) {
    throw std::invalid_argument("the plant's LON domain \"" + domain.substr(0, 32) + "\" is not " +
                                std::to_string(2 * length) + " hexadecimal digits (domain length " +
                                std::to_string(length) + ")");
  }
  info.Domain = domain;
  return true;
}

// Replaces the characters Windows does not allow in file names: "North/South: 1" becomes
// "North_South_ 1". Names differing only in such characters end up the same.
std::string SanitizeFileName(const std::string& name) {
  std::string result = name;
  for (char& c : result) {
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  return result;
}

// ---- Timers -----------------------------------------------------------------------

void TFormTimer::Start(Millis interval, bool periodic, GuiThreadServices::Callback callback) {
  // A timer object runs one countdown at most, so starting it again replaces the old one.
  Stop();
  // Recorded even when the interval is zero or less and nothing starts, so Interval() must be read
  // together with Running().
  interval_ = interval;
  if (interval <= Millis(0)) return;
  owner_ = &Gui();
  if (periodic) {
    id_ = owner_->StartTimer(interval, true, std::move(callback));
  } else {
    // The members are cleared before the callback runs, so a callback that starts this timer again
    // keeps its new id. The closure holds `this`, so the timer must be stopped before its owner
    // goes, as the form's destructor does.
    id_ = owner_->StartTimer(interval, false, [this, callback = std::move(callback)] {
      id_ = 0;
      owner_ = nullptr;
      callback();
    });
  }
}

void TFormTimer::Stop() {
  // A timer of services no longer in force went with them.
  if (id_ != 0 && owner_ == &Gui()) owner_->StopTimer(id_);
  id_ = 0;
  owner_ = nullptr;
}

// ---- Life ---------------------------------------------------------------------------

TFrmSincronizzazione::TFrmSincronizzazione(TShellState& shell, std::string databaseName)
    : shell_(shell), databaseName_(std::move(databaseName)) {}

// The alive flag is cleared first, so that handlers holding a copy of it do nothing from here on.
// The timers stop next because their callbacks use the form. Networks go before channels, since
// each network works on a channel it does not own.
TFrmSincronizzazione::~TFrmSincronizzazione() {
  *alive_ = false;
  timer_.Stop();
  flasher_.Stop();
  autoSave_.Stop();
  window_ = nullptr;
  // A destructor must not let an exception out, as that would end the program; a failure while
  // closing a line is therefore swallowed.
  try {
    for (auto& network : networks_) {
      if (network) network->SetIsEnabled(false);
    }
    networks_.clear();
    for (auto& channel : channels_) {
      if (!channel) continue;
      channel->RemoveRxHandler(-1);
      channel->OnStatus = nullptr;
    }
    channels_.clear();
  } catch (...) {
  }
  if (created_) {
    // Withdraws the link only while it is still this form, so that one installed later by another
    // form stays. `created_` keeps a form that never ran FormCreate from asking for it.
    if (&engine::Link() == this) engine::SetEngineLink(nullptr);
  }
  RemoveBusEngine();
}

// Makes the form the engine's link, which the constructor does not do; `created_` tells the
// destructor that there is a link to take back.
void TFrmSincronizzazione::FormCreate() {
  ServicePinMode = false;
  networks_.clear();
  channels_.clear();
  created_ = true;
  engine::SetEngineLink(this);
  UpdateAutoSaveTimer();
}

void TFrmSincronizzazione::InstallBusEngine(TMainInterfaceImpl& host) {
  // Detaches from an earlier host first, so that it does not keep a pointer to this form's engine.
  RemoveBusEngine();
  host_ = &host;
  host.SetBusEngine(&bus_);
}

void TFrmSincronizzazione::RemoveBusEngine() {
  // The host may have been given another engine meanwhile, and that one is left in place.
  if (host_ != nullptr && host_->BusEngine() == &bus_) host_->SetBusEngine(nullptr);
  host_ = nullptr;
}

// An existing form is destroyed first, so that there is one at a time. The gateway link comes last
// because it installs itself on the finished form.
TFrmSincronizzazione& CreateConnectionForm(TShellState& shell, TMainInterfaceImpl& host) {
  DestroyConnectionForm();
  FrmSincronizzazione = new TFrmSincronizzazione(shell);
  FrmSincronizzazione->FormCreate();
  FrmSincronizzazione->InstallBusEngine(host);
  FrmSincronizzazione->SetModemPath(&ProgramModemLine());
  GatewayLink = new TGatewayLink(host, "Ostrel");
  GatewayLink->Install(*FrmSincronizzazione);
  return *FrmSincronizzazione;
}

void DestroyConnectionForm() {
  TFrmSincronizzazione* form = FrmSincronizzazione;
  if (form == nullptr) return;
  // The connection is closed while the global pointer is still valid, because closing calls
  // handlers that may use it.
  if (form->PlantConnected()) form->Disconnect();
  // Cleared before the delete, so that code running during the destruction finds no form rather
  // than a half-destroyed one. The gateway link is deleted after the form it was installed on.
  FrmSincronizzazione = nullptr;
  delete form;
  delete GatewayLink;
  GatewayLink = nullptr;
}

// ---- Shell helpers -----------------------------------------------------------------

void TFrmSincronizzazione::SetStatus(const std::string& text) { shell_.SetStatusText(text); }

void TFrmSincronizzazione::UpdateOnline() {
  if (window_ != nullptr) window_->UpdateOnlineState();
}

void TFrmSincronizzazione::ReportConnectFailure(const std::string& reason) {
  shell_.AppendStatusText(Translate(" FAIL! "));
  std::string text = Translate(kCannotConnect);
  if (!reason.empty()) text += "\n\n" + reason;
  TConnectionRun::ReportFailure(text);
}

// Compares addresses without following the pointer, so it may be asked about a network that has
// already been deleted. Null is never held, even if the list has an empty slot.
bool TFrmSincronizzazione::Holds(const TNetwork* network) const {
  for (const auto& held : networks_) {
    if (held.get() == network) return network != nullptr;
  }
  return false;
}

bool TFrmSincronizzazione::PlantConnected() { return shell_.PlantConnected(); }

bool TFrmSincronizzazione::IsModemInterface() { return ReadIniString("Interface") == "MODEM"; }

// ---- Connecting ------------------------------------------------------------------------

bool TFrmSincronizzazione::Connect(const std::string& host) {
  // An open line is used again if it already reaches the wanted host. Otherwise it has to make way
  // first, and when it may not, the call fails without touching it.
  if (shell_.PlantConnected()) {
    const bool core = !SerialConnection();
    if (OpenLineReaches(core, host)) return true;
    if (!MakeWayFor(core, host)) return false;
  }
  return ConnectPlant(host);
}

// ---- Whose connection ------------------------------------------------------------------

bool TFrmSincronizzazione::OpenLineReaches(bool core, const std::string& host) const {
  // When nothing was noted about the open line, it is taken as the right one rather than closed.
  if (!line_.Known) return true;
  // For the local line it is enough that the open line is not a gateway's.
  if (!core) return !line_.Core;
  // A call that names no host cannot be matched to an open gateway line, so the caller has to make
  // way for it.
  if (!line_.Core || host.empty()) return false;
  // A dotted address matches only a line noted without a MAC address. A gateway noted with both is
  // recognised by its MAC alone.
  if (IsDottedIpv4(host)) return line_.Mac.empty() && line_.Ip == host;
  return !line_.Mac.empty() && MacKey(line_.Mac) == MacKey(host);
}

void TFrmSincronizzazione::NoteCoreLine(const std::string& mac, const std::string& ip) {
  // The run number lets MakeWayFor see later whether the running command opened this line itself.
  line_ = TOpenLine{true, true, false, mac, ip, CommandRunner().RunNumber()};
}

// Gives the reason why the open line must stay, or an empty text when it may be closed. The first
// reason that applies is the one the installer reads.
std::string TFrmSincronizzazione::LineKeeper() {
  if (!shell_.PlantConnected()) return {};
  if (monitor_ != nullptr && monitor_->HoldsConnection()) return Translate("the bus monitor records on it");
  if (installerHolds_) return Translate("it was opened with Connect and stays open until Disconnect");
  if (line_.ModemCall) return Translate("a modem call stays up until Disconnect");
  return {};
}

// Serves the messages only. The host is looked up among the plant's gateways, by external address
// if it is dotted and by MAC otherwise; one that is not found is shown as it was given.
std::string TFrmSincronizzazione::LineName(bool core, const std::string& host) {
  if (!core) return Translate("the plant's local line");
  if (host.empty()) return Translate("a gateway without an address");
  for (const TPlantGateway& gateway : PlantGateways()) {
    const bool named =
        IsDottedIpv4(host) ? gateway.Ip == host : !gateway.Mac.empty() && MacKey(gateway.Mac) == MacKey(host);
    if (!named) continue;
    std::string name = gateway.Name + " " + gateway.Host();
    if (!gateway.Mac.empty() && !gateway.Ip.empty()) name += " (" + gateway.Ip + ")";
    return name;
  }
  return Translate("the gateway at") + " " + host;
}

std::string TFrmSincronizzazione::OpenLineName() {
  if (!line_.Core) return line_.ModemCall ? Translate("the modem call to the plant") : LineName(false, {});
  return LineName(true, line_.Mac.empty() ? line_.Ip : line_.Mac);
}

bool TFrmSincronizzazione::MakeWayFor(bool core, const std::string& host) {
  // Channels or networks can be left over without a connected plant, so all three must be clear
  // before there is nothing to close.
  if (!shell_.PlantConnected() && networks_.empty() && channels_.empty()) return true;
  const std::string keeper = LineKeeper();
  // A command may close the line it opened itself, even one that would otherwise be kept. A noted
  // run number of 0 never counts as the command's own.
  const bool own = line_.Command != 0 && line_.Command == CommandRunner().RunNumber();
  if (own || keeper.empty()) {
    Disconnect();
    return true;
  }
  // Another command's connection kept on purpose is not taken from it: the
  // installer closes it, or runs the command on the line it reaches.
  if (!TConnectionRun::Failed(host)) {
    Trace("TFrmSincronizzazione::MakeWayFor: " + host + " refused, the open line is kept");
    const std::string pattern = TranslateFormat("%s was not connected.\nThe connection to %s is open: %s.");
    const std::string values[] = {LineName(core, host), OpenLineName(), keeper};
    std::string text;
    std::size_t next = 0;
    // Fills the pattern in one pass, so a "%s" inside a gateway's name is copied as it is and not
    // filled again. The first "%s" takes the wanted line, the second the open one and the third
    // the reason; the extra step of `i` skips the "s".
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (next < std::size(values) && pattern.compare(i, 2, "%s") == 0) {
        text += values[next++];
        ++i;
      } else {
        text += pattern[i];
      }
    }
    shell_.AppendStatusText(Translate(" FAIL! "));
    TConnectionRun::ReportFailure(text);
    // Remembered so that the next attempt at this host in the same run is refused without a second
    // box.
    TConnectionRun::RecordFailure(host);
  }
  return false;
}

// An installed host decides. Without one, the plant's kind does, or a restricted node in an open
// plant tree.
bool TFrmSincronizzazione::SerialConnection() {
  if (host_ != nullptr) return host_->IsVyrBusConnection();
  return shell_.PlantKind() == "Vyr" || (shell_.PlantTree() != nullptr && shell_.RestrictedNode() != nullptr);
}

bool TFrmSincronizzazione::ConnectPlant(const std::string& host) {
  if (SerialConnection()) return ConnectSerial();
  // Gateways serve the "Vusk" kind alone, and only when a ConnectCore handler is set; any other
  // case fails without a message from here.
  if (shell_.PlantKind() != "Vusk" || !ConnectCore || !ConnectCore(host)) return false;
  // A gateway path that noted no core: the core asked.
  if (!line_.Known) NoteCoreLine(IsDottedIpv4(host) ? std::string() : host, IsDottedIpv4(host) ? host : "");
  return true;
}

// Connect for the plant's local line: it goes to the serial path without asking SerialConnection,
// so a plant with gateways can use it too.
bool TFrmSincronizzazione::ConnectLocalLine() {
  if (shell_.PlantConnected()) {
    if (OpenLineReaches(false, {})) return true;
    if (!MakeWayFor(false, {})) return false;
  }
  return ConnectSerial();
}

bool TFrmSincronizzazione::PlantUsesGateways() { return !PlantGateways().empty(); }

// Lists the plant's gateways that have a MAC or an external address. The open tree is read when
// there is one, otherwise the database. An empty list makes ConnectPlantLine take the serial path.
std::vector<TFrmSincronizzazione::TPlantGateway> TFrmSincronizzazione::PlantGateways() {
  std::vector<TPlantGateway> gateways;
  if (SerialConnection() || shell_.PlantKind() != "Vusk") return gateways;
  TTreeNodes* tree = shell_.PlantTree();
  if (host_ != nullptr && tree != nullptr) {
    for (TTreeNode* node : *tree) {
      const auto* record = static_cast<const TTreeNodeDeviceData*>(node->Data());
      if (record && record->ProgramId == kGatewayProgramId && GatewayHasAddress(*host_, node)) {
        gateways.push_back({node->Text(), Trim(host_->GetData(node, Translate("MAC Address"))),
                            Trim(host_->GetData(node, Translate("External IP")))});
      }
    }
    return gateways;
  }
  try {
    TQuery query(
        "SELECT Dispositivi.DspDescrizione AS Name, Norvik.CfgInternalMacAddress AS Mac, "
        "Norvik.CfgExternalIP "
        "AS Ip FROM Norvik INNER JOIN Dispositivi ON Dispositivi.ImpCodice = Norvik.ImpCodice AND "
        "Dispositivi.DspNeuronId = Norvik.DspNeuronId WHERE Norvik.ImpCodice = :code AND "
        "Dispositivi.DspProgramId = :class AND Dispositivi.DspStato NOT IN ('C', '#') AND "
        "(TRIM(COALESCE(Norvik.CfgInternalMacAddress, '')) <> '' OR TRIM(COALESCE(Norvik.CfgExternalIP, '')) "
        "<> '') ORDER BY Norvik.rowid",
        databaseName_);
    query.ParamByName("code").SetAsInteger(shell_.PlantCode());
    query.ParamByName("class").SetAsString(kGatewayProgramId);
    query.Open();
    // The rows are filtered by the query itself, so each one read is a gateway with at least one
    // address, as in the tree branch above.
    for (query.First(); !query.Eof(); query.Next()) {
      gateways.push_back({query.FieldByName("Name").AsString(), Trim(query.FieldByName("Mac").AsString()),
                          Trim(query.FieldByName("Ip").AsString())});
    }
  } catch (const std::exception& error) {
    // A failed query counts as a plant without gateways. The rows read so far are dropped, so that
    // nobody chooses from half a list.
    Trace(std::string("TFrmSincronizzazione::PlantGateways: ") + error.what());
    gateways.clear();
  }
  return gateways;
}

bool TFrmSincronizzazione::GatewayHasAddress(TMainInterfaceImpl& host, TTreeNode* gateway) {
  return gateway != nullptr && (!Trim(host.GetData(gateway, Translate("MAC Address"))).empty() ||
                                !Trim(host.GetData(gateway, Translate("External IP"))).empty());
}

// The MAC address is preferred; the external address serves only when there is no MAC. The result
// is empty when the gateway has neither.
std::string TFrmSincronizzazione::GatewayHost(TMainInterfaceImpl& host, TTreeNode* gateway) {
  if (gateway == nullptr) return {};
  const std::string mac = Trim(host.GetData(gateway, Translate("MAC Address")));
  return mac.empty() ? Trim(host.GetData(gateway, Translate("External IP"))) : mac;
}

// Judges by the stored addresses alone; no gateway is contacted.
bool TFrmSincronizzazione::TreeHasReachableGateway(TMainInterfaceImpl& host, TTreeNodes& tree) {
  for (TTreeNode* node : tree) {
    const auto* record = static_cast<const TTreeNodeDeviceData*>(node->Data());
    if (record && record->ProgramId == kGatewayProgramId && GatewayHasAddress(host, node)) return true;
  }
  return false;
}

// Chooses the path by the number of gateways: none means the serial line, one is taken directly,
// and several need discovery or the installer's choice. `choiceDeclined_` lets a caller tell a
// choice not made from a connection that failed.
bool TFrmSincronizzazione::ConnectPlantLine() {
  choiceDeclined_ = false;
  if (shell_.PlantConnected()) return true;
  const std::vector<TPlantGateway> gateways = PlantGateways();
  if (gateways.empty()) return ConnectSerial();
  // One gateway: that one, by its own address.
  if (gateways.size() == 1) return ConnectPlant(gateways.front().Host());
  // Several, with the plant's discovery: the gateway path asks among the
  // cores that answer it.
  if (GatewayLink != nullptr && GatewayLink->Cores.PlantUsesDiscovery()) return ConnectPlant("");
  // Several: the installer says which, each shown by its node's name and
  // addresses (by its MAC address when it has no external one).
  std::string list;
  // Entries are separated by "|", each written as address, name and MAC address. The chooser must
  // return the address part alone, since that is what the loop below compares.
  for (const TPlantGateway& gateway : gateways) {
    if (!list.empty()) list += '|';
    list += (gateway.Ip.empty() ? gateway.Mac : gateway.Ip) + " " + gateway.Name + " " + gateway.Mac;
  }
  std::string chosen;
  // The form's own chooser takes precedence over the gateway link's. With neither set, `chosen`
  // stays empty and the call ends as declined.
  if (ChooseGateway) {
    chosen = ChooseGateway(list);
  } else if (GatewayLink != nullptr && GatewayLink->Cores.SelectHost) {
    chosen = GatewayLink->Cores.SelectHost(list);
  }
  // The first gateway that fits wins. An answer that is not among the listed addresses is treated
  // like no answer.
  for (const TPlantGateway& gateway : gateways) {
    if (!chosen.empty() && chosen == (gateway.Ip.empty() ? gateway.Mac : gateway.Ip))
      return ConnectPlant(gateway.Host());
  }
  Trace("TFrmSincronizzazione::ConnectPlantLine: no gateway chosen");
  choiceDeclined_ = true;
  return false;
}

// Opens the line by modem, replay, substitute channel or serial port, then checks with the welcome
// exchange that something answers behind it. On a failure it releases what it opened, shows one
// report and marks the path as failed for this run.
bool TFrmSincronizzazione::ConnectSerial() {
  // The serial and modem path has no host: the run remembers it as "".
  if (TConnectionRun::Failed("")) {
    Trace("TFrmSincronizzazione::ConnectSerial: failed before in this run, not tried again");
    return false;
  }
  // Waiting for the line or the welcome lets events run, and one of them may destroy the form.
  // This copy outlives it, so the flag can be tested before any member is touched.
  const std::shared_ptr<bool> alive = alive_;
  shell_.SetHourglassCursor(true);
  SetStatus(Translate("Opening com port"));
  const bool modem = IsModemInterface();
  // The sizes mark where this attempt begins, so that a failure releases its own networks and
  // channels and not earlier ones.
  const std::size_t networksBefore = networks_.size();
  const std::size_t channelsBefore = channels_.size();
  bool ok = false;
  // Why the line failed, said under the box; what to say when the line opens
  // but the adapter behind it does not answer.
  std::string reason;
  std::string silentLine;
  try {
    TPlantConnectionRow row;
    ok = ReadPlantConnectionRow(databaseName_, shell_.PlantCode(), row);
    if (!ok) reason = Translate("The plant's row was not found in the database.");
    if (ok && modem) {
      silentLine = ReplaceText(TranslateFormat("The adapter behind the modem line to %s did not answer."),
                               "%s", Trim(row.Telefono), false);
      if (Trim(row.Telefono).empty()) {
        // Not the cables: the missing number, said in the failure's one box.
        ok = false;
        reason = Translate("Insert the plant's telephone No.");
      } else if (const std::string problem = DialNumberProblem(row.Telefono); !problem.empty()) {
        // Not the cables: the number, which the failure box then names.
        ok = false;
        reason =
            Translate("The plant's telephone No. cannot be dialled:") + " " + row.Telefono + "\n" + problem;
      } else if (modem_ == nullptr) {
        Trace("TFrmSincronizzazione::ConnectSerial: no modem line in this program");
        ok = false;
      } else {
        ok = modem_->Connect(*this, row);
        if (!ok) {
          reason = ReplaceText(TranslateFormat("The modem line to %s did not reach the plant."), "%s",
                               Trim(row.Telefono), false);
        }
      }
    } else if (ok) {
      // A recorded session given on the command line comes before the LocalLineChannel hook, and
      // the hook before the real serial port.
      const std::string session = cmd_line_opt_t<std::string>::read("debug-session", "", "");
      std::unique_ptr<TDataChannel> channel;
      TSerialDataChannel* serial = nullptr;
      if (!session.empty()) {
        auto replay = std::make_unique<details::serial_data_emulator_t>(session);
        // A recording that cannot be played whole is not played at all.
        reason = replay->LoadError();
        details::SetReplayChannel(replay.get());
        channel = std::move(replay);
        silentLine =
            ReplaceText(TranslateFormat("The recorded session %s did not answer the welcome request."), "%s",
                        session, false);
      } else if (LocalLineChannel) {
        channel = LocalLineChannel();
      } else {
        auto port = std::make_unique<TSerialDataChannel>();
        serial = port.get();
        channel = std::move(port);
      }
      const std::string configuration = ReadIniString("DataChannelConfiguration");
      // A recording with a load error has already set `reason`, so OpenNetwork is not called and
      // the text goes into the failure box.
      ok = reason.empty() && OpenNetwork(std::move(channel), configuration);
      // The port the installer chose, by its path; why it did not open.
      if (serial != nullptr) {
        const std::string path = SerialDevicePath(serial->GetPortName());
        silentLine =
            ReplaceText(TranslateFormat("The adapter on serial port %s did not answer."), "%s", path, false);
        // An empty path means that no port was chosen, which says more than the error of an
        // attempt to open nothing.
        if (!ok && path.empty()) {
          reason = Translate("No serial port is chosen in the communication settings.");
        } else if (!ok) {
          reason = serial->LastErrorText();
        }
      }
    }
    // Tested before the next member is used, as dialling or opening may have let the form go.
    if (!*alive) return false;
    // Has to come before the welcome exchange, because QueryNetworkParameters refuses at once
    // while the plant is not connected. If the exchange fails, it is taken back below.
    shell_.SetPlantConnected(ok);
    UpdateOnline();
    if (shell_.PlantConnected()) {
      TNetworkInformation info = row.Network;
      ok = QueryNetworkParameters(info);
      // Connected, but nobody behind the line answered the welcome.
      if (!ok && *alive && reason.empty()) reason = silentLine;
    }
  } catch (const std::exception& error) {
    // The text of an exception goes to the debug output only; the box then has the general message
    // plus any reason found before the throw.
    Trace(std::string("TFrmSincronizzazione::ConnectSerial: ") + error.what());
    ok = false;
  }
  if (!*alive) return false;
  // Noted only once the welcome was answered. The modem flag is what makes LineKeeper keep a call
  // up until Disconnect.
  if (ok) line_ = TOpenLine{true, false, modem, {}, {}, CommandRunner().RunNumber()};
  if (!ok) {
    shell_.SetPlantConnected(false);
    if (modem && modem_ != nullptr) modem_->Close();
    // Whatever this attempt opened goes, so that the next one starts clean
    // and the lamps show that nothing is open.
    try {
      // Also covers a network or channel that OpenNetwork stored before it failed.
      ReleaseFrom(networksBefore, channelsBefore);
    } catch (const std::exception& error) {
      Trace(std::string("TFrmSincronizzazione::ConnectSerial: ") + error.what());
    }
    if (!*alive) return false;
    // The on-line display follows a welcome exchange that failed too.
    UpdateOnline();
    // The installer's own Abort needs no box.
    if (!BusCancelRequested()) ReportConnectFailure(reason);
    // Recorded after the installer's Abort too, so the rest of the run does not open the line
    // again.
    TConnectionRun::RecordFailure("");
  }
  shell_.SetHourglassCursor(false);
  return ok;
}

// Stores the channel and its network before connecting. On failure they may stay in the lists, and
// the caller must release them, as ConnectSerial does with ReleaseFrom.
bool TFrmSincronizzazione::OpenNetwork(std::unique_ptr<TDataChannel> channel,
                                       const std::string& configuration, bool configure) {
  if (!channel || channels_.size() >= static_cast<std::size_t>(kMaxChannels)) return false;
  // Ownership moves into `channels_` on the next line; from then on this pointer is valid only as
  // long as the channel is held there.
  TDataChannel* held = channel.get();
  channels_.push_back(std::move(channel));
  // With `configure` false the channel keeps the settings its creator gave it.
  if (configure && !held->SetConfiguration(configuration)) return false;
  const std::shared_ptr<bool> alive = alive_;
  // The handler carries its own copy of the flag, so a status reported after the form is gone is
  // dropped.
  held->OnStatus = [this, alive](TDataChannelStatus status) {
    if (*alive) OnChannelStatus(status);
  };
  if (networks_.size() >= static_cast<std::size_t>(kMaxNetworks)) return false;
  auto network = std::make_unique<TLonNetwork>();
  network->SetDataChannel(held);
  BindNetwork(*network);
  network->SetBusInterfaceId(0);
  network->SetBusInterfaceModel(0);
  network->SetBusInterfaceSn("");
  network->SetBusInterfaceFirmware("");
  network->SetEndpointType(TEndpointType::SerialPath);
  networks_.push_back(std::move(network));
  if (held->Connect()) return true;
  // Only the serial channel has an error text to log; the cast gives null for a replay or
  // substitute channel.
  if (auto* serial = dynamic_cast<TSerialDataChannel*>(held)) {
    Trace("TFrmSincronizzazione::OpenNetwork: " + serial->LastErrorText());
  }
  return false;
}

// Routes the network's events to the form. Each handler holds a copy of the alive flag and tests
// it first, because `this` may be gone by the time the event comes.
void TFrmSincronizzazione::BindNetwork(TNetwork& network) {
  const std::shared_ptr<bool> alive = alive_;
  network.OnExplicitMessage = [this, alive](TNetwork* sender, const std::string& source, int status, int code,
                                            int length, const std::string& data) {
    if (*alive) NetworkExplicitMessageResult(sender, source, status, code, length, data);
  };
  network.OnNodeFound = [this, alive](TNetwork* sender, const std::string& programId,
                                      const std::string& programIdHex, const std::string& neuronIdHex,
                                      int state, int subnet, int node) {
    if (*alive) NetworkNodeFoundReturned(sender, programId, programIdHex, neuronIdHex, state, subnet, node);
  };
  network.OnNoMoreNodes = [this, alive](TNetwork* sender, int count) {
    if (*alive) NetworkNoMoreNodeReturned(sender, count);
  };
  network.OnServicePin = [this, alive](TNetwork* sender, const std::string& programId,
                                       const std::string& programIdHex, const std::string& neuronIdHex,
                                       int state, int subnet, int node, int domainLength,
                                       const std::string& domainHex) {
    if (*alive) {
      NetworkServicePinArrived(sender, programId, programIdHex, neuronIdHex, state, subnet, node,
                               domainLength, domainHex);
    }
  };
  network.OnUpdate = [this, alive](TNetwork* sender, int h0, int h1, int h2, int length,
                                   const std::string& hex) {
    if (*alive) NetworkUpdateArrived(sender, h0, h1, h2, length, hex);
  };
  network.OnWelcomeInfo = [this, alive](TNetwork* sender, const std::string& programId, bool configured,
                                        int subnet, int node, int domainLength,
                                        const std::string& domainHex) {
    if (*alive)
      NetworkWelcomeInfoReturned(sender, programId, configured, subnet, node, domainLength, domainHex);
  };
}

// Closes everything, whoever opened it; MakeWayFor is the place that asks whether a line may be
// closed. The notes about the line go first, so that nothing run by the closing takes it for
// usable.
bool TFrmSincronizzazione::Disconnect() {
  bool result = true;
  shell_.SetHourglassCursor(true);
  try {
    SetStatus(Translate("Closing com port"));
    line_ = TOpenLine{};
    installerHolds_ = false;
    ReleaseFrom(0, 0);
    if (IsModemInterface() && modem_ != nullptr) modem_->Close();
    SetStatus("");
    UpdateOnline();
  } catch (const std::exception& error) {
    Trace(std::string("TFrmSincronizzazione::Disconnect: ") + error.what());
    shell_.AppendStatusText(Translate(" FAIL! "));
    result = false;
  }
  // If closing threw, the plant still counts as connected, so that Disconnect can be tried again.
  shell_.SetPlantConnected(!result);
  SetStatus("");
  UpdateOnline();
  shell_.SetHourglassCursor(false);
  // Called after a failed closing too, so a listener must not conclude from the call that the line
  // is down.
  if (OnDisconnected) OnDisconnected();
  return result;
}

// Releases the networks and channels from the given positions on; 0, 0 means all of them. Networks
// go first because they still refer to their channels.
void TFrmSincronizzazione::ReleaseFrom(std::size_t firstNetwork, std::size_t firstChannel) {
  for (std::size_t i = firstNetwork; i < networks_.size(); ++i) {
    if (!networks_[i]) continue;
    networks_[i]->SetIsEnabled(false);
    networks_[i].reset();
  }
  // Shrinks only: without the test, a start position past the end would make resize add empty
  // entries.
  if (networks_.size() > firstNetwork) networks_.resize(firstNetwork);
  for (std::size_t i = firstChannel; i < channels_.size(); ++i) {
    if (!channels_[i]) continue;
    channels_[i]->RemoveRxHandler(-1);
    channels_[i]->Disconnect();
    // The handler is removed after Disconnect, so a status the channel reports while closing still
    // reaches the lamps.
    channels_[i]->OnStatus = nullptr;
    channels_[i].reset();
  }
  if (channels_.size() > firstChannel) channels_.resize(firstChannel);
  // A suspended channel set the on-line lamp blinking; with no channel left
  // every lamp is out.
  if (channels_.empty()) {
    flasher_.Stop();
    rxFlashCount_ = 0;
    txFlashCount_ = 0;
    onlineBlinkCount_ = 0;
    Lamp(TConnectionWindow::lampRx, false);
    Lamp(TConnectionWindow::lampTx, false);
    Lamp(TConnectionWindow::lampOnline, false);
  }
}

// ---- Welcome exchange ----------------------------------------------------------------

bool TFrmSincronizzazione::QueryNetworkParameters(TNetworkInformation& info, int timeout) {
  if (!shell_.PlantConnected()) return false;
  const std::shared_ptr<bool> alive = alive_;
  try {
    SetStatus(Translate("Querying network parameters"));
    // NetworkWelcomeInfoReturned compares the answer with these values and programs the interface
    // with them, so they must be in place before the request goes out.
    expected_ = info;
    // Zeroed before the request, so that an answer to an earlier one does not end this wait.
    welcomeAnswers_ = 0;
    if (networks_.empty() || !networks_[0]) return false;
    networks_[0]->WelcomeInfo();
    StartTimeout(timeout);
    // Ends when the answers are in, on time-out or Abort, or when the form is gone. With a
    // `timeout` of 5000 the wait is over after 6000 ms at the latest, even if the timer never
    // fires.
    Gui().WaitUntil([&] { return !*alive || TimedOut() || welcomeAnswers_ >= NetworkCount(); },
                    Millis(timeout) + kWaitMargin);
    if (!*alive) return false;
    StopTimeout();
    // The installer's Abort wins over a welcome already in: an answer that
    // came while the request went out must not carry the command on.
    const bool result = !timeoutExpired_ && !BusCancelRequested() && welcomeAnswers_ >= NetworkCount();
    // The answer is handed over even when an Abort makes the result false.
    if (welcomeAnswers_ >= NetworkCount()) info = received_;
    // On failure the text stays, so that ReportConnectFailure can append its " FAIL! " to it.
    if (result) SetStatus("");
    return result;
  } catch (const std::exception& error) {
    if (*alive) StopTimeout();
    Trace(std::string("TFrmSincronizzazione::QueryNetworkParameters: ") + error.what());
    return false;
  }
}

void TFrmSincronizzazione::NetworkWelcomeInfoReturned(TNetwork* sender, const std::string& programId,
                                                      bool configured, int subnet, int node, int domainLength,
                                                      const std::string& domainHex) {
  // A copy, because the pauses below let events run and another query could change `expected_`
  // meanwhile.
  const TNetworkInformation wanted = expected_;
  // One difference from the plant's row is enough to program the interface again. Domains are
  // compared without letter case, so "0a" equals "0A".
  const bool reprogram = !configured || Upper(domainHex) != Upper(wanted.Domain) ||
                         domainLength != wanted.DomainLength || subnet != wanted.Subnet ||
                         node != wanted.Node;
  if (reprogram && sender != nullptr) {
    const std::shared_ptr<bool> alive = alive_;
    // Each pause lets events run: the network may be gone after it.
    auto pause = [&] {
      Gui().Sleep(Millis(kIdentityStepPause));
      return *alive && Holds(sender);
    };
    try {
      sender->InternalDomain(wanted.Subnet, wanted.Node, wanted.DomainLength, wanted.Domain);
      // False once the form or this network is gone; the remaining steps are then skipped, as
      // `sender` may no longer exist.
      if (pause()) {
        sender->MonitorFlag(1);
        if (pause()) {
          sender->BindMulticast("000000000000", 30, 0, wanted.Group, 1, 1);
          pause();
        }
      }
    } catch (const std::exception& error) {
      Trace(std::string("TFrmSincronizzazione::NetworkWelcomeInfoReturned: ") + error.what());
    }
    if (!*alive) return;
  }
  // Counted after the programming steps, so that QueryNetworkParameters does not go on while they
  // are still under way. An exception in them does not stop the count. `received_` takes what the
  // interface reported, not the values just written to it.
  ++welcomeAnswers_;
  received_.ProgramId = programId;
  received_.Flag = configured;
  received_.Subnet = subnet;
  received_.Node = node;
  received_.DomainLength = domainLength;
  received_.Domain = domainHex;
}

// ---- The one time-out ----------------------------------------------------------------

bool TFrmSincronizzazione::TimedOut() { return timeoutExpired_ || BusCancelRequested(); }

void TFrmSincronizzazione::StartTimeout(int milliseconds) {
  // Cleared even when the countdown is kept: a second StartTimeout(5000) made 3000 ms after the
  // first still expires 2000 ms later.
  timeoutExpired_ = false;
  // As a timer whose interval is set to the value it has: a running
  // countdown goes on.
  if (timer_.Running() && timer_.Interval() == Millis(milliseconds)) return;
  timer_.Start(Millis(milliseconds), false, [this] { timeoutExpired_ = true; });
}

// Leaves `timeoutExpired_` as it is, since QueryNetworkParameters reads it after stopping the
// timer.
void TFrmSincronizzazione::StopTimeout() { timer_.Stop(); }

// ---- Requests on every network ----------------------------------------------------------

void TFrmSincronizzazione::FindNodesOnAllNetworks() {
  // The size is read anew in each round, so the loop stays within the list if a call lets events
  // run that shorten it. The loops below work the same way.
  for (std::size_t i = 0; i < networks_.size(); ++i) {
    if (networks_[i]) networks_[i]->FindNodes();
  }
}

void TFrmSincronizzazione::ServicePinTrapOnAllNetworks() {
  for (std::size_t i = 0; i < networks_.size(); ++i) {
    if (networks_[i]) networks_[i]->ServicePinTrap();
  }
}

void TFrmSincronizzazione::WriteConnectionOnAllNetworks(const std::string& hex) {
  for (std::size_t i = 0; i < networks_.size(); ++i) {
    // Two digits make a byte, so "0A0B" is sent with a length of 2.
    if (networks_[i]) networks_[i]->WriteConnection(1, 0, 1, hex, static_cast<int>(hex.size() / 2));
  }
}

void TFrmSincronizzazione::ExplicitMessageOnAllNetworks(const std::string& idHex, int a, int code,
                                                        const std::string& hex, int count) {
  for (std::size_t i = 0; i < networks_.size(); ++i) {
    if (networks_[i]) networks_[i]->ExplicitMessage(idHex, a, code, hex, count);
  }
}

// ---- Network events ----------------------------------------------------------------------

void TFrmSincronizzazione::NetworkExplicitMessageResult(TNetwork*, const std::string& sourceIdHex, int status,
                                                        int responseCode, int, const std::string& dataHex) {
  engine::ExplicitMessageResult(sourceIdHex, status, responseCode, dataHex);
}

void TFrmSincronizzazione::NetworkNodeFoundReturned(TNetwork* sender, const std::string& programId,
                                                    const std::string& programIdHex,
                                                    const std::string& neuronIdHex, int state, int subnet,
                                                    int node) {
  // Outside the service pin mode, or with no dialog set, nodes found are dropped.
  if (ServicePinMode && servicePin_ != nullptr) {
    servicePin_->OnNodeFoundReturned(sender, programId, programIdHex, neuronIdHex, state, subnet, node);
  }
}

void TFrmSincronizzazione::NetworkNoMoreNodeReturned(TNetwork* sender, int count) {
  if (ServicePinMode && servicePin_ != nullptr) servicePin_->OnNoMoreNodeReturned(sender, count);
}

void TFrmSincronizzazione::NetworkServicePinArrived(TNetwork* sender, const std::string& programId,
                                                    const std::string& programIdHex,
                                                    const std::string& neuronIdHex, int state, int subnet,
                                                    int node, int domainLength,
                                                    const std::string& domainHex) {
  if (ServicePinMode && servicePin_ != nullptr) {
    servicePin_->OnServicePinArrived(sender, programId, programIdHex, neuronIdHex, state, subnet, node,
                                     domainLength, domainHex);
  } else {
    // With no dialog waiting for it, the identifier is simply shown in the status bar.
    SetStatus(neuronIdHex);
  }
}

// The monitor may get a copy, then each message has one destination: the engine while it is busy,
// else the service pin dialog, else the plant editor. With none of these it is dropped with a
// debug line.
void TFrmSincronizzazione::NetworkUpdateArrived(TNetwork* sender, int header0, int header1, int header2,
                                                int length, const std::string& messageHex) {
  // While codes travel, a device message may carry one: the monitor's log
  // does not get it.
  if (monitor_ != nullptr && monitor_->IsRecording() && !CodeFramesTravel())
    monitor_->DecodeBusMessage(messageHex);
  // The engine comes before the dialogs, because its request in progress would otherwise miss its
  // answer and run into the time-out.
  if (engine::State().EngineBusy) {
    Trace("TFrmSincronizzazione::NetworkUpdateArrived: routing message to local UpdateArrivedParser");
    engine::UpdateArrivedParser(messageHex);
    return;
  }
  // An acknowledgement the engine still expects is settled wherever it goes.
  engine::NoteUnroutedMessage(messageHex);
  if (ServicePinMode && servicePin_ != nullptr) {
    Trace(
        "TFrmSincronizzazione::NetworkUpdateArrived: routing message to DlgWaitServicePin->OnUpdateArrived");
    servicePin_->OnUpdateArrived(sender, header0, header1, header2, length, messageHex);
  } else if (shell_.PlantTree() != nullptr && PlantEditorUpdateArrived) {
    Trace("TFrmSincronizzazione::NetworkUpdateArrived: routing message to FrmPlant->OnUpdateArrived");
    PlantEditorUpdateArrived(messageHex);
  } else {
    Trace("TFrmSincronizzazione::NetworkUpdateArrived: message discharged");
  }
}

// ---- Lamps ---------------------------------------------------------------------------------

void TFrmSincronizzazione::Lamp(TConnectionWindow::TLamp lamp, bool on) {
  if (window_ != nullptr) window_->SetLamp(lamp, on);
}

void TFrmSincronizzazione::OnChannelStatus(TDataChannelStatus status) {
  // Without a window there are no lamps to drive, so the flasher is not started either.
  if (window_ == nullptr) return;
  if ((status & dcsConnected) != 0) {
    rxFlashCount_ = 0;
    txFlashCount_ = 0;
    onlineBlinkCount_ = 0;
    // A running flasher is left alone: restarting it on every status would put off its tick under
    // steady traffic, and the lamps would not go out.
    if (!flasher_.Running()) {
      flasher_.Start(Millis(kFlasherInterval), true, [this] { TimerFlasherTimer(); });
    }
    Lamp(TConnectionWindow::lampOnline, true);
    if ((status & dcsReceiving) != 0) {
      Lamp(TConnectionWindow::lampRx, true);
      // A count of 1 puts the lamp out at the next tick unless more data sets it again. The
      // sending lamp works the same way.
      rxFlashCount_ = 1;
    }
    if ((status & dcsSending) != 0) {
      Lamp(TConnectionWindow::lampTx, true);
      txFlashCount_ = 1;
    }
    return;
  }
  Lamp(TConnectionWindow::lampRx, false);
  Lamp(TConnectionWindow::lampTx, false);
  if ((status & dcsSuspended) != 0) {
    // Makes the next tick switch the on-line lamp. The flasher is deliberately left running here,
    // since the blinking depends on it.
    onlineBlinkCount_ = 1;
  } else {
    flasher_.Stop();
  }
  Lamp(TConnectionWindow::lampOnline, false);
}

void TFrmSincronizzazione::TimerFlasherTimer() {
  if (window_ == nullptr) return;
  // A count of 0 means idle; the lamp is touched only on the tick that takes the count from 1 to
  // 0.
  if (rxFlashCount_ > 0 && --rxFlashCount_ == 0) Lamp(TConnectionWindow::lampRx, false);
  if (txFlashCount_ > 0 && --txFlashCount_ == 0) Lamp(TConnectionWindow::lampTx, false);
  if (onlineBlinkCount_ > 0 && --onlineBlinkCount_ == 0) {
    // Switches according to the lamp's state in the window, then waits four ticks, so the blinking
    // is slower than the flasher itself.
    Lamp(TConnectionWindow::lampOnline, !window_->LampOn(TConnectionWindow::lampOnline));
    onlineBlinkCount_ = 4;
  }
}

// ---- Automatic save -------------------------------------------------------------------------

bool TFrmSincronizzazione::UpdateAutoSaveTimer() {
  return RestartAutoSaveTimer(ReadIniString("AutoSaveProject"));
}

// False is returned only for a text that is not a whole number. An empty setting or a period of 0
// switches the automatic save off and counts as success. The old timer is stopped in every case.
bool TFrmSincronizzazione::RestartAutoSaveTimer(const std::string& minutes) {
  autoSave_.Stop();
  if (minutes.empty()) return true;
  long long value = 0;
  if (!ParseInteger(minutes, value)) {
    Trace("TFrmSincronizzazione::UpdateAutoSaveTimer: '" + minutes + "' is not a valid integer value");
    return false;
  }
  // A period of 0 (or less) never fires.
  if (value <= 0 || value > 1000000) return true;
  // Minutes become milliseconds: 5 gives 300000. The limit tested above keeps the product far from
  // overflowing.
  autoSave_.Start(Millis(value * 60000), true, [this] { TimerAutoSaveTimer(); });
  return true;
}

void TFrmSincronizzazione::TimerAutoSaveTimer() {
  // Nothing is saved without an open plant tree or while the shell is customizing; the next period
  // tries again.
  if (shell_.PlantTree() == nullptr || shell_.Customizing()) return;
  if (PlantEditorWorking && PlantEditorWorking()) return;
  // A recovery rebuilds the plant's rows: a save now would archive a half-built plant.
  if (recovery::RecoveringStructure) return;
  const std::shared_ptr<bool> alive = alive_;
  // Kept so that the text shown before the save can be put back, also after a failed one.
  const std::string kept = shell_.GetStatusText();
  shell_.SetStatusText("Saving...");
  // Lets the new status text be drawn before the export blocks the thread. Events may run here and
  // destroy the form, hence the test that follows.
  Gui().ProcessMessages();
  if (!*alive) return;
  try {
    const std::string database = shell_.DatabaseFolder();
    const std::filesystem::path folder = std::filesystem::path(database) / "AutoSave";
    std::error_code error;
    // The variants with an error code do not throw; whether the folder is usable is decided by the
    // is_directory test after it.
    if (!std::filesystem::exists(folder, error)) std::filesystem::create_directory(folder, error);
    if (std::filesystem::is_directory(folder, error)) {
      const std::string name = shell_.PlantName();
      // One archive for each plant name: "North/South" is saved as "North_South.tar".
      const std::string archive = (folder / (SanitizeFileName(name) + ".tar")).string();
      shell_.SetHourglassCursor(true);
      std::string why;
      if (!ExportProject(database, archive, shell_.PlantCode(), name, &why)) {
        // A failed save goes to the debug output only, so no box interrupts the installer's work
        // every period.
        Trace("TFrmSincronizzazione::TimerAutoSaveTimer: " + why);
      }
      shell_.SetHourglassCursor(false);
    }
  } catch (const std::exception& error) {
    shell_.SetHourglassCursor(false);
    Trace(std::string("TFrmSincronizzazione::TimerAutoSaveTimer: ") + error.what());
  }
  shell_.SetStatusText(kept);
  Gui().ProcessMessages();
}

// ---- Plant clock -----------------------------------------------------------------------------

bool TFrmSincronizzazione::SetPlantDateTime(TDateTime dateTime, bool legalTime) {
  bool result = true;
  // Decides at the end whether to close: a line that was open before the call is left open.
  const bool wasConnected = shell_.PlantConnected();
  try {
    if (!wasConnected) result = ConnectPlantLine();
    SetStatus(Translate("Setting plant date and time"));
    // Whole seconds: the fraction is dropped, not rounded.
    const double seconds = std::floor(dateTime * 86400.0 + 1e-4);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The value counts days, so 0.5 means 43200 s. If rounding leaves 43199.99999, the added
    // 0.0001 lifts it past the whole second and the plant gets 12:00:00, not 11:59:59.
    DecodeDateTime(seconds / 86400.0, year, month, day, hour, minute, second);
    if (result) result = engine::SetPlantClock(year, month, day, hour, minute, second, legalTime);
    // A connection opened here is closed again, also when the send failed;
    // a modem call stays up.
    if (!wasConnected && !KeepsLine() && shell_.PlantConnected()) {
      const bool closed = Disconnect();
      // A line that does not close properly makes the whole call fail, even if the clock preset
      // was sent.
      result = result && closed;
    }
    if (result) SetStatus("");
  } catch (const std::exception& error) {
    Trace(std::string("TFrmSincronizzazione::SetPlantDateTime: ") + error.what());
    result = false;
  }
  return result;
}
