// The gateway path of the connection form.
#include "corvida/sync/gateway/GatewayLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "corvida/bus/BusWait.h"
#include "corvida/bus/TcpIpDataChannel.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewaySetupFiles.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/MetaVariables.h"

TGatewayLink* GatewayLink = nullptr;

namespace {

const char kCannotConnect[] = "Cannot connect remote plant.\nCheck cables and communication parameters.";
const char kGatewayClass[] = "Norvik";
const char kStatusFile[] = "update/status.log";

// "<name> <mac> (<ip>)": a gateway as the installer's boxes name it, by its
// node's name (else "Norvik") and what is known of its address; without
// either it has no address yet.
std::string GatewayName(const std::string& mac, const std::string& ip, const std::string& node = {}) {
  std::string name = (node.empty() ? std::string(kGatewayClass) : node) + " ";
  if (!mac.empty()) {
    name += mac;
    if (!ip.empty()) name += " (" + ip + ")";
  } else if (!ip.empty()) {
    name += ip;
  } else {
    name += Translate("(no address yet)");
  }
  return name;
}

void Trace(const std::string& text) {
  if (DebugOutputEnabled()) DebugOutput(text.c_str());
}

// A temporary file made safely (unique name, owner-only access), removed
// when this goes.
class TTempFile {
 public:
  explicit TTempFile(const char* suffix) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvida-core-XXXXXX").string() + suffix;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    if (fd >= 0) {
      ::close(fd);
      path_ = pattern;
    }
  }
  ~TTempFile() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove(path_, error);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string& Path() const { return path_; }
  bool Write(const std::string& text) const {
    if (path_.empty()) return false;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

class THostVariables final : public TGatewayVariables {
 public:
  explicit THostVariables(TMainInterfaceImpl& host) : host_(host) {}
  std::string Get(TTreeNode* node, const std::string& name) override { return host_.GetData(node, name); }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) override {
    return host_.SetData(node, name, value);
  }
  TTreeNode* FirstNode() override {
    TTreeNodes* tree = host_.Shell().PlantTree();
    return tree ? tree->GetFirstNode() : nullptr;
  }

 private:
  TMainInterfaceImpl& host_;
};

// Whether a gateway of MAC address `mac` and external address `ip` is the
// one a connection to `host` is for: `host` is its MAC address, or its
// external address for a gateway known by that alone; "" for one that has
// neither.
bool IsGatewayOf(const std::string& host, const std::string& mac, const std::string& ip) {
  if (host.empty()) return mac.empty() && ip.empty();
  if (IsDottedIpv4(host)) return mac.empty() && ip == host;
  return !mac.empty() && MacKey(mac) == MacKey(host);
}

// The name of the plant's gateway node that a connection to `host` is for
// (IsGatewayOf); "" when there is no such node, or more than one.
std::string GatewayNodeName(TGatewayVariables& variables, const std::string& host) {
  std::vector<std::string> names;
  for (TTreeNode* root = variables.FirstNode(); root != nullptr; root = root->GetNextSibling()) {
    WalkTree(root, woPreOrder, [&](TTreeNode* node) {
      if (variables.Get(node, kMetaClassId) != kGatewayClass) return 0;
      const std::string nodeMac = TrimBlanks(variables.Get(node, Translate("MAC Address")));
      const std::string nodeIp = TrimBlanks(variables.Get(node, Translate("External IP")));
      if (IsGatewayOf(host, nodeMac, nodeIp)) names.push_back(node->Text());
      return 0;
    });
  }
  return names.size() == 1 ? names.front() : std::string();
}

// The name of the plant's gateway a connection to `host` is for
// (IsGatewayOf) from the plant's rows (no plant tree is open): its device's
// description; "" when no row, or more than one, is that gateway.
std::string GatewayRowName(const std::string& databaseName, int plantCode, const std::string& host) {
  std::vector<std::string> names;
  try {
    TQuery query(
        "SELECT Dispositivi.DspDescrizione AS Name, Norvik.CfgInternalMacAddress AS Mac, "
        "Norvik.CfgExternalIP "
        "AS Ip FROM Norvik INNER JOIN Dispositivi ON Dispositivi.ImpCodice = Norvik.ImpCodice AND "
        "Dispositivi.DspNeuronId = Norvik.DspNeuronId WHERE Norvik.ImpCodice = :code AND "
        "Dispositivi.DspStato NOT IN ('C', '#')",
        databaseName);
    query.ParamByName("code").SetAsInteger(plantCode);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      if (IsGatewayOf(host, TrimBlanks(query.FieldByName("Mac").AsString()),
                      TrimBlanks(query.FieldByName("Ip").AsString())))
        names.push_back(query.FieldByName("Name").AsString());
    }
  } catch (const std::exception& error) {
    Trace(std::string("GatewayRowName: ") + error.what());
    return {};
  }
  return names.size() == 1 ? names.front() : std::string();
}

// The MAC addresses of the gateway nodes of the plant tree but `except`.
std::vector<std::string> GatewayNodeMacs(TGatewayVariables& variables, TTreeNode* except) {
  std::vector<std::string> macs;
  for (TTreeNode* root = variables.FirstNode(); root != nullptr; root = root->GetNextSibling()) {
    WalkTree(root, woPreOrder, [&](TTreeNode* node) {
      if (node != except && variables.Get(node, kMetaClassId) == kGatewayClass) {
        macs.push_back(variables.Get(node, Translate("MAC Address")));
      }
      return 0;
    });
  }
  return macs;
}

// Why no core could be reached at `coreHost`, the address found for `mac`
// (with or without the plant's discovery); "" when it is an address.
std::string NoCoreAddressReason(const std::string& mac, const std::string& coreHost, bool discovery) {
  if (IsDottedIpv4(coreHost)) return {};
  if (!coreHost.empty())
    return ReplaceText(TranslateFormat("\"%s\" is not an IP address."), "%s", coreHost, false);
  if (discovery && mac.empty())
    return Translate("No gateway was chosen among those that answered the discovery.");
  if (discovery) return Translate("The gateway did not answer the discovery, and no other was chosen.");
  if (mac.empty()) {
    return Translate(
        "The gateway has no MAC Address and no External IP yet, and the plant does not use discovery:\ntype "
        "them in the gateway's data sheet, or let the plant use discovery.");
  }
  return Translate(
      "The gateway has no External IP, and the plant does not use discovery:\ntype its External IP in its "
      "data sheet, or let the plant use discovery.");
}

}  // namespace

std::function<std::vector<std::string>()> ProgramCoreList() {
  return [] {
    return GatewayLink ? CoreHosts(GatewayLink->Cores.GetCoreList(true)) : std::vector<std::string>();
  };
}

TGatewayLink::TGatewayLink(TMainInterfaceImpl& host, std::string databaseName)
    : Cores(host.Shell(), databaseName),
      host_(host),
      hostVariables_(std::make_unique<THostVariables>(host)),
      variables_(hostVariables_.get()),
      databaseName_(std::move(databaseName)) {
  ftp_.OnWork = [this](std::int64_t bytes) {
    if (OnProgress) OnProgress(static_cast<int>(bytes % 100));
  };
}

void TGatewayLink::Install(TFrmSincronizzazione& form) {
  form.ConnectCore = [this, &form](const std::string& mac) { return ConnectCore(form, mac); };
  form.OnDisconnected = [this] { OnDisconnected(); };
  // A transfer's progress goes to the main window's progress bar.
  OnProgress = [&form](int position) {
    if (TConnectionWindow* window = form.Window()) window->SetProgress(position);
  };
}

std::string TGatewayLink::Var(TTreeNode* node, const char* caption) {
  return variables_->Get(node, Translate(caption));
}

// ---- Connecting through a core ---------------------------------------------------------

bool TGatewayLink::ConnectCore(TFrmSincronizzazione& form, const std::string& mac) {
  TShellState& shell = form.Shell();
  // The connection open is this core's, or goes first; one kept on purpose
  // for another line is not taken from its holder (MakeWayFor says so).
  if (shell.PlantConnected() && form.OpenLine().Known && form.OpenLineReaches(true, mac)) return true;
  if (!form.MakeWayFor(true, mac)) return false;
  const bool cancelled = BusCancelRequested();
  if (cancelled || TConnectionRun::Failed(mac)) {
    // Its box was shown once in this run, or the installer has given up:
    // not tried, nor asked, again.
    Trace("TGatewayLink::ConnectCore: " + mac +
          (cancelled ? " not tried: cancelled" : " failed before in this run, not tried again"));
    if (form.NetworkCount() > 0 || form.ChannelCount() > 0) form.Disconnect();
    shell.SetPlantConnected(false);
    return false;
  }
  THourglass hourglass(shell);
  shell.SetStatusText(Translate("Opening connection to") + " " + mac);
  bool result = false;
  std::string messageHost;
  // The gateway the box names: the one asked for, else the core the
  // installer chose among those that answered the discovery ("" and
  // `unnamed` when none was chosen).
  std::string named = mac;
  bool unnamed = false;
  std::string messageIp;
  // Why the attempt failed, said under the box.
  std::string reason = Translate("The plant's row was not found in the database.");
  // The other programs of this computer connected to the core's bus port
  // when it did not take this one: the core is busy, not the cables.
  std::string busyWith;
  try {
    if (form.NetworkCount() > 0 || form.ChannelCount() > 0) form.Disconnect();
    TPlantConnectionRow row;
    if (ReadPlantConnectionRow(databaseName_, shell.PlantCode(), row)) {
      // A gateway known only by its external address is reached there.
      const bool byAddress = IsDottedIpv4(mac);
      messageHost = byAddress ? std::string() : mac;
      std::string coreHost;
      const bool discovery = Cores.PlantUsesDiscovery();
      if (discovery) {
        coreHost = Cores.ChooseCore(mac);
        if (coreHost.empty() && !BusCancelRequested()) coreHost = Cores.ChooseCore(mac);
        if (mac.empty()) {
          unnamed = coreHost.empty();
          named = unnamed ? std::string() : Cores.GetCoreMacAddress();
        }
      } else {
        // A gateway without any address is tried nowhere: another one's
        // address is not its own.
        coreHost = byAddress     ? mac
                   : mac.empty() ? std::string()
                                 : Cores.LookupCoreIpAddress(mac, Cores.CachedCoreList());
        Cores.SetCoreMacAddress(messageHost);
        Cores.SetCoreIpAddress(coreHost);
      }
      shell.SetStatusText(Translate("Opening connection to") + " " + coreHost +
                          (messageHost.empty() ? std::string() : " (" + messageHost + ")"));
      messageIp = coreHost;
      reason = NoCoreAddressReason(mac, coreHost, discovery);
      if (discovery && coreHost.empty() && !Cores.DiscoveryProblem().empty())
        reason = Cores.DiscoveryProblem();
      // Only a dotted address goes into the channel's configuration text.
      if (IsDottedIpv4(coreHost) && FTPLogin(coreHost, GatewayAccountUser(), GatewayAccountPassword())) {
        messageHost = Cores.GetCoreMacAddress();
        reason = ReplaceText(TranslateFormat("The bus port %s of the gateway could not be opened."), "%s",
                             coreHost + ":" + std::to_string(GatewayPorts().Bus), false);
        const std::string configuration =
            "<REMOTE ip=\"" + coreHost + "\" port=\"" + std::to_string(GatewayPorts().Bus) + "\" />";
        const bool opened = form.OpenNetwork(std::make_unique<TTCPIPDataChannel>(), configuration);
        if (form.NetworkCount() > 0)
          form.Network(form.NetworkCount() - 1)->SetEndpointType(TEndpointType::BusInterface);
        if (opened) {
          reason = Translate("The bus interface behind the gateway did not answer the welcome request.");
          shell.SetPlantConnected(true);
          TNetworkInformation info = row.Network;
          result = form.QueryNetworkParameters(info, kWelcomeTimeout);
        }
        if (!result && !BusCancelRequested()) busyWith = TcpPeerHolders(coreHost, GatewayPorts().Bus);
      } else if (IsDottedIpv4(coreHost)) {
        reason = ReplaceText(TranslateFormat("The file-transfer login to the gateway at %s failed:"), "%s",
                             coreHost, false) +
                 " " + ftp_.LastError();
      }
    }
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayLink::ConnectCore: ") + error.what());
    reason = error.what();
    result = false;
  }
  if (!result) {
    // Closing forgets the current core too.
    shell.SetPlantConnected(false);
    form.Disconnect();
  }
  shell.SetPlantConnected(result);
  if (result) form.NoteCoreLine(Cores.GetCoreMacAddress(), Cores.GetCoreIpAddress());
  shell.SetStatusText("");
  if (form.Window()) form.Window()->UpdateOnlineState();
  // An attempt the installer cancelled needs no box: the command ends.
  if (!result && !BusCancelRequested()) {
    // The gateway's node by its name: from the plant tree, else as a
    // recovery that cleared it kept it, else from the plant's rows when no
    // tree is open (a command of the main window).
    const std::string node = unnamed ? std::string() : NodeName(named);
    TConnectionRun::ReportFailure(
        GatewayName(messageHost, messageIp, node) + "\n" +
        (busyWith.empty() ? Translate(kCannotConnect) + "\n\n" + reason
                          : Translate("The gateway is busy with another program:") + " " + busyWith));
    TConnectionRun::RecordFailure(mac);
  }
  return result;
}

std::string TGatewayLink::NodeName(const std::string& host) {
  std::string node = GatewayNodeName(*variables_, host);
  const auto kept = host.empty() ? knownNames_.end() : knownNames_.find(MacKey(host));
  if (node.empty() && kept != knownNames_.end()) node = kept->second;
  if (node.empty() && variables_->FirstNode() == nullptr)
    node = GatewayRowName(databaseName_, host_.Shell().PlantCode(), host);
  return node;
}

void TGatewayLink::SetKnownGatewayNames(const std::map<std::string, std::string>& namesByMac) {
  knownNames_.clear();
  for (const auto& [mac, name] : namesByMac) {
    if (!TrimBlanks(mac).empty()) knownNames_.emplace(MacKey(TrimBlanks(mac)), name);
  }
}

void TGatewayLink::OnDisconnected() {
  Cores.SetCoreMacAddress("");
  Cores.SetCoreIpAddress("");
  ftp_.Logout();
}

// ---- File transfer ---------------------------------------------------------------------------

bool TGatewayLink::FTPLogin(const std::string& host, const std::string& user, const std::string& password) {
  return ftp_.Login(host, GatewayPorts().FileTransfer, user, password);
}

bool TGatewayLink::FTPUpload(const std::string& localFile, const std::string& remotePath,
                             const std::string& password, const std::string& user,
                             const std::string& statusFile) {
  (void)password;
  (void)user;
  // A status file, when named, is placed empty after the file: it tells the
  // core that the file is complete.
  const bool fileSent = ftp_.Upload(localFile, remotePath);
  statusFileTried_ = fileSent && !statusFile.empty();
  const bool ok = fileSent && (statusFile.empty() || ftp_.Upload("nul:", statusFile));
  transferError_ = ftp_.LastError();
  return ok;
}

bool TGatewayLink::FTPDownload(const std::string& localFile, const std::string& remotePath,
                               const std::string& password, const std::string& user, const std::string& host,
                               std::int64_t maxBytes) {
  // A fetch from another host than the one logged in to needs a session of its own.
  if (!host.empty() && host != ftp_.Host()) {
    TFileTransferClient other;
    other.OnWork = ftp_.OnWork;
    const bool ok = other.Login(host, GatewayPorts().FileTransfer, user, password) &&
                    other.Download(localFile, remotePath, {}, {}, {}, maxBytes);
    transferError_ = other.LastError();
    return ok;
  }
  const bool ok = ftp_.Download(localFile, remotePath, host, user, password, maxBytes);
  transferError_ = ftp_.LastError();
  return ok;
}

// ---- Set-up files -------------------------------------------------------------------------------

int TGatewayLink::WriteDeviceEntry(TTreeNode* node) {
  if (variables_->Get(node, kMetaClassId) == kGatewayClass) {
    walkGatewayIp_ = Var(node, "External IP");
    return 0;
  }
  const std::string addresses = variables_->Get(node, "$$ActiveAddressVyrList");
  if (addresses.empty()) return 0;
  TCoreDevice device;
  device.Primary = Var(node, "System Address");
  device.NeuronId = variables_->Get(node, kMetaPhysicalId);
  device.Type = variables_->Get(node, kMetaClassId);
  device.Kind = variables_->Get(node, "$$NetworkType");
  device.Name = variables_->Get(node, "$$Description");
  device.Ip = walkGatewayIp_;
  device.Secondary = SecondaryAddresses(addresses, device.Primary);
  devicesXml_ += BuildCoreDeviceEntry(device);
  return 0;
}

std::string TGatewayLink::BuildDeviceList() {
  devicesXml_.clear();
  if (TTreeNode* first = variables_->FirstNode()) {
    WalkTree(first, woPreOrder, [this](TTreeNode* node) { return WriteDeviceEntry(node); });
  }
  return BuildCoreDevicesXml(devicesXml_);
}

bool TGatewayLink::WaitSeconds(int seconds) {
  return !Gui().WaitUntil([] { return BusCancelRequested(); }, std::chrono::seconds(seconds));
}

bool TGatewayLink::CoreAnswersAt(const std::string& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(GatewayPorts().FileTransfer);
  // The window stays alive while the new address is asked.
  const bool connected = inet_pton(AF_INET, address.c_str(), &target.sin_addr) == 1 &&
                         ConnectWithin(fd, target, std::chrono::seconds(kVerifyRetryWait)) == 0;
  if (connected) ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  return connected;
}

bool TGatewayLink::WriteCoreNetworkSetup(TTreeNode* node, const std::string& user,
                                         const std::string& password) {
  bool result = false;
  std::string problem;
  // The status file went whole but its settle failed: the core may act on
  // the set-up all the same.
  bool statusUnconfirmed = false;
  // Stores `text` as `remotePath` (an empty file without a temporary file
  // `suffix`); false with the problem named.
  auto upload = [&](const std::string& text, const char* suffix, const char* remotePath) {
    std::optional<TTempFile> file;
    if (suffix) file.emplace(suffix);
    if (file && !file->Write(text)) {
      transferError_ = "the local file could not be written";
    } else if (FTPUpload(file ? file->Path() : "nul:", remotePath, password, user, "")) {
      return true;
    }
    const bool taken = ftp_.SentNotConfirmed();
    statusUnconfirmed = taken && std::string(remotePath) == kStatusFile;
    problem = Translate(taken ? "The file was sent, not confirmed:" : "The file was not sent:") + " " +
              remotePath + "\n" + transferError_;
    return false;
  };
  try {
    TCoreSetup setup;
    const std::string present = Var(node, "External IP");
    std::string wanted = Var(node, "New external IP");
    if (wanted.empty()) wanted = present;
    setup.HostName = variables_->Get(node, "$$Description");
    setup.InternalNetmask = Var(node, "Internal netmask");
    setup.InternalGateway = Var(node, "Internal default gateway");
    setup.InternalPort = Var(node, "Internal port number");
    setup.InternalMac = Var(node, "MAC Address");
    setup.ExternalAddress = wanted;
    setup.ExternalNetmask = Var(node, "External netmask");
    setup.ExternalGateway = Var(node, "External default gateway");
    setup.ExternalPort = Var(node, "External port number");
    setup.ExternalMac = Var(node, "External network card SN");
    setup.Password = Var(node, "Password");
    setup.VideoLine = Var(node, "Torsk Audio/Video line 1");
    // Whether the core answers at the new address (which the node then
    // holds as its External IP).
    auto movedThere = [&] {
      TShellState& shell = host_.Shell();
      shell.SetStatusText(Translate("Verifying new address for Norvik: ") + wanted);
      const auto start = Gui().Now();
      // The installer's Abort ends the check: the set-up counts as not written.
      bool waited = WaitSeconds(kVerifyFirstWait);
      while (waited && Gui().Now() - start < std::chrono::seconds(kVerifyLimit)) {
        waited = WaitSeconds(kVerifyRetryWait);
        if (waited && CoreAnswersAt(wanted)) {
          shell.SetStatusText(Translate("Change of IP address for Norvik done"));
          variables_->Set(node, Translate("External IP"), wanted);
          return true;
        }
        shell.SetStatusText(Translate("Change of IP address for Norvik failed"));
      }
      return false;
    };
    result = upload(BuildCoreSetupXml(setup), "-c", "update/setup_ip.xml") &&
             upload(BuildDeviceList(), "-d", "update/devices.xml") && upload({}, nullptr, kStatusFile);
    if (result && wanted != present) {
      result = movedThere();
      if (!result) problem = Translate("Change of IP address for Norvik failed") + ": " + wanted;
    } else if (statusUnconfirmed && wanted != present) {
      // The core may have moved: where it answers is what the node keeps,
      // and the write still counts as not confirmed.
      problem += "\n" +
                 (movedThere() ? Translate("The gateway answers at its new address, now its External IP:")
                               : Translate("The gateway does not answer at its new address:")) +
                 " " + wanted;
    }
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayLink::WriteCoreNetworkSetup: ") + error.what());
    problem = error.what();
    result = false;
  }
  setupFailure_ = result ? std::string()
                         : GatewayName(Cores.GetCoreMacAddress(), Cores.GetCoreIpAddress(),
                                       node ? node->Text() : std::string()) +
                               "\n" + Translate("The network set-up was not written to the gateway.") + "\n" +
                               problem;
  return result;
}

bool TGatewayLink::ReadCoreNetworkSetup(TTreeNode* node, const std::string& address, const std::string& id,
                                        const std::string& user, const std::string& password) {
  // Nothing is stored unless the whole file is good: a refusal names the
  // core and what was wrong, once.
  std::string problem;
  try {
    TTempFile file("");
    TCoreSetupReadBack values;
    if (file.Path().empty()) {
      problem = Translate("The file could not be fetched:") + " " + Translate("no temporary file");
    } else if (!FTPDownload(file.Path(), "configuration/setup_ip.xml", password, user, address,
                            kMaxCoreSetupBytes)) {
      problem = Translate("The file could not be fetched:") + " " + transferError_;
    } else if (!ParseCoreSetupXml(file.Read(), values)) {
      problem = Translate("The file is not a gateway set-up file.");
    } else {
      // Another gateway's MAC would leave two gateways one core.
      problem = CoreSetupProblem(values, node ? GatewayNodeMacs(*variables_, node) : Cores.PlantCoreMacs(id));
    }
    if (problem.empty() && node) {
      if (!values.HostName.empty()) variables_->Set(node, "$$Description", TrimBlanks(values.HostName));
      const std::pair<const char*, const std::string*> fields[] = {
          {"MAC Address", &values.InternalMac},
          {"External IP", &values.ExternalAddress},
          {"External netmask", &values.ExternalNetmask},
          {"External default gateway", &values.ExternalGateway}};
      for (const auto& [caption, value] : fields) {
        if (!value->empty()) variables_->Set(node, Translate(caption), *value);
      }
    } else if (problem.empty()) {
      try {
        TTable table("Norvik", databaseName_);
        table.Open();
        const int plant = host_.Shell().PlantCode();
        if (table.Locate("ImpCodice;DspNeuronId", {TValue(plant), TValue(id)})) {
          table.Edit();
        } else {
          table.Append();
        }
        table.FieldByName("ImpCodice").SetAsInteger(plant);
        table.FieldByName("DspNeuronId").SetAsString(id);
        table.FieldByName("CfgInternalMacAddress").SetAsString(values.InternalMac);
        const std::pair<const char*, const std::string*> fields[] = {
            {"CfgExternalIP", &values.ExternalAddress},
            {"CfgExternalNetMask", &values.ExternalNetmask},
            {"CfgExternalGateway", &values.ExternalGateway}};
        for (const auto& [field, value] : fields) {
          if (!value->empty()) table.FieldByName(field).SetAsString(*value);
        }
        table.Post();
      } catch (const std::exception& error) {
        Trace(std::string("TGatewayLink::ReadCoreNetworkSetup: ") + error.what());
        problem = Translate("The gateway's row could not be written:") + " " + error.what();
      }
    }
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayLink::ReadCoreNetworkSetup: ") + error.what());
    problem = error.what();
  }
  if (problem.empty()) return true;
  // A fetch the installer cancelled needs no box: the command ends.
  if (BusCancelRequested()) return false;
  // Without a node (a recovery's read) the gateway is named as the plant
  // knows the core.
  const std::string& coreMac = Cores.GetCoreMacAddress();
  const std::string coreHost = coreMac.empty() ? address : coreMac;
  const std::string name = node ? node->Text() : coreHost.empty() ? std::string() : NodeName(coreHost);
  ShowMessage(GatewayName(coreMac, address, name) + "\n" +
                  Translate("The network set-up read from the gateway was not stored.") + "\n" + problem,
              {}, MsgIcon::Error, MsgButtons::Ok);
  return false;
}

std::string TGatewayLink::OtherCoreThan(TTreeNode* node, bool atItsAddress) {
  const std::string& coreMac = Cores.GetCoreMacAddress();
  const std::string& coreIp = Cores.GetCoreIpAddress();
  if (coreIp.empty()) return Translate("no gateway is connected");
  if (node == nullptr) return {};
  const std::string mac = TrimBlanks(Var(node, "MAC Address"));
  const std::string ip = TrimBlanks(Var(node, "External IP"));
  const bool its =
      (!mac.empty() ? !coreMac.empty() && MacKey(coreMac) == MacKey(mac) : !ip.empty() && ip == coreIp) ||
      (atItsAddress && !ip.empty() && ip == coreIp);
  if (its) return {};
  const std::string host = coreMac.empty() ? coreIp : coreMac;
  return Translate("the gateway connected is another one:") + " " +
         GatewayName(coreMac, coreIp, NodeName(host));
}

bool TGatewayLink::SendFileToCore(TTreeNode* node, const std::string& user, const std::string& password,
                                  const std::string& localFile, const std::string& remotePath) {
  // A file goes to the gateway it was sent to, or nowhere.
  if (const std::string other = OtherCoreThan(node); !other.empty()) {
    transferError_ = other;
    return false;
  }
  try {
    return FTPUpload(localFile, remotePath, password, user, "upgrade/status.log");
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayLink::SendFileToCore: ") + error.what());
    return false;
  }
}

bool TGatewayLink::ReadCoreUpgradeStatus(TTreeNode* node, const std::string& externalIp,
                                         const std::string& remoteFile, const std::string& localFile,
                                         const std::string& password, const std::string& user,
                                         const std::string& mac) {
  (void)externalIp;
  (void)mac;
  transferError_.clear();
  const std::string gateway =
      GatewayName(Cores.GetCoreMacAddress(), Cores.GetCoreIpAddress(), node ? node->Text() : std::string());
  // A package the core may hold without confirming it: storing it again is
  // the installer's choice, told whether the core may be unpacking it (its
  // status file went) or was never told to take it.
  const std::string package = Cores.GetCoreMacAddress() + "|" + Cores.GetCoreIpAddress() + "|" + remoteFile;
  const std::string neverTold = Translate(
      "The gateway may hold the file, but its status file was never sent: the gateway was not told "
      "to install it.");
  if (package == unconfirmedPackage_ &&
      ShowMessage(
          gateway + "\n" + Translate("The file was sent before, but the gateway did not confirm it:") + " " +
              localFile + "\n" +
              (unconfirmedStatusSent_ ? Translate("The gateway may be unpacking it now. Send it again?")
                                      : neverTold + "\n" + Translate("Send it again?")),
          {}, MsgIcon::Warning, MsgButtons::YesNo) != mrYes)
    return false;
  const bool sent = SendFileToCore(node, user, password, localFile, remoteFile);
  const bool unconfirmed = !sent && ftp_.SentNotConfirmed();
  unconfirmedPackage_ = unconfirmed ? package : std::string();
  unconfirmedStatusSent_ = unconfirmed && statusFileTried_;
  if (!sent) {
    // A package that did not arrive must not look like one that did, nor
    // one the core took like one that never left.
    ShowMessage(gateway + "\n" +
                    (unconfirmed ? Translate("The file was sent, not confirmed:")
                                 : Translate("The file was not sent:")) +
                    " " + localFile + "\n" + transferError_ +
                    (unconfirmed && !statusFileTried_ ? "\n" + neverTold : std::string()),
                {}, MsgIcon::Error, MsgButtons::Ok);
  }
  return sent;
}
