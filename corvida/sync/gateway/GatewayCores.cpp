// The core list, the UDP discovery and the choice of a core.
#include "corvida/sync/gateway/GatewayCores.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>

#include "corvida/bus/UdpBroadcast.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"

namespace {

using Millis = GuiThreadServices::Millis;

constexpr int kDefaultBroadcastPort = 6873;
constexpr int kDefaultDiscoverySeconds = 10;
constexpr std::size_t kAnswerSize = 1024;
// How often the discovery looks for answers while it waits.
constexpr Millis kDiscoveryPoll{100};
// Datagrams read at one look, and answers kept in all (each may name several
// cores, all of which are checked).
constexpr std::size_t kDrainBatch = 256;
constexpr std::size_t kMaxKeptAnswers = 4 * kMaxDiscoveredCores;
const char kAllCores[] = "ff:ff:ff:ff:ff:ff";

void Trace(const std::string& text) {
  if (DebugOutputEnabled()) DebugOutput(text.c_str());
}

int SettingNumber(const char* key, int fallback, int low, int high) {
  const std::string text = ReadIniString(key);
  if (text.empty() || text.size() > 6) return fallback;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return fallback;
  }
  const int value = std::stoi(text);
  return value < low || value > high ? fallback : value;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A UDP socket bound to any local address at `port`, non-blocking; -1 when
// it cannot be made.
int OpenAnswerSocket(int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TGatewayPorts& GatewayPorts() {
  static TGatewayPorts ports;
  return ports;
}

std::string GatewayAccountUser() { return ReadIniStringDefault("GatewayAccountUser", "Norvik"); }
std::string GatewayAccountPassword() { return ReadIniStringDefault("GatewayAccountPassword", "qarmuno417"); }

bool IsDottedIpv4(const std::string& text) {
  in_addr address{};
  // inet_pton takes exactly four decimal numbers of 0-255 and nothing else.
  return text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool IsMacAddress(const std::string& text) {
  if (text.size() != 17) return false;
  const char separator = text[2];
  if (separator != ':' && separator != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool ok =
        i % 3 == 2 ? text[i] == separator : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!ok) return false;
  }
  return true;
}

bool IsCoreAddress(const std::string& text) {
  in_addr address{};
  if (!IsDottedIpv4(text) || inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  const std::uint32_t first = ntohl(address.s_addr) >> 24;
  return first != 0 && first < 224;
}

TCoreList ParseDiscoveryAnswers(const std::vector<TDiscoveryAnswer>& answers) {
  TCoreList cores;
  for (const TDiscoveryAnswer& answer : answers) {
    std::string rest = TrimBlanks(answer.Text);
    while (!rest.empty() && cores.size() < kMaxDiscoveredCores) {
      const std::size_t bar = rest.find('|');
      const std::string item = rest.substr(0, bar);
      rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
      if (item.empty()) continue;
      const std::size_t blank = item.find(' ');
      const std::string ip = item.substr(0, blank);
      const std::string mac = blank == std::string::npos ? std::string() : item.substr(blank + 1);
      if (!IsDottedIpv4(ip) || !IsMacAddress(mac)) {
        Trace("Discovery: answer dropped, not an address and a MAC address (" + std::to_string(item.size()) +
              " characters)");
      } else if (ip != answer.Sender) {
        // Only a core speaks for itself: a reply naming another address
        // would draw the connection, and the gateway login, elsewhere.
        Trace("Discovery: answer from " + answer.Sender + " naming " + ip + " dropped");
      } else if (!IsCoreAddress(ip)) {
        Trace("Discovery: answer naming " + ip + " dropped, no core has that address");
      } else {
        cores.push_back({mac, ip});
      }
    }
  }
  return cores;
}

std::vector<std::string> CoreMacs(const TCoreList& cores) {
  std::vector<std::string> macs;
  for (const TCoreEntry& core : cores) macs.push_back(core.Mac);
  return macs;
}

std::string HostListText(const TCoreList& cores) {
  std::string text;
  for (const TCoreEntry& core : cores) {
    if (!text.empty()) text += '|';
    text += core.Ip + " " + core.Mac;
  }
  return text;
}

TGatewayCores::TGatewayCores(TShellState& shell, std::string databaseName)
    : shell_(shell), databaseName_(std::move(databaseName)) {}

int TGatewayCores::BroadcastPort() { return SettingNumber("BroadcastPort", kDefaultBroadcastPort, 1, 65535); }

int TGatewayCores::DiscoveryTimeoutSeconds() {
  return SettingNumber("DiscoveryTimeout", kDefaultDiscoverySeconds, 0, 3600);
}

bool TGatewayCores::PlantUsesDiscovery() const {
  try {
    TQuery query("SELECT ImpDiscover FROM Impianti WHERE ImpCodice = :code", databaseName_);
    query.ParamByName("code").SetAsInteger(shell_.PlantCode());
    query.Open();
    return !query.Eof() && query.FieldByName("ImpDiscover").AsBoolean();
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayCores::PlantUsesDiscovery: ") + error.what());
    return false;
  }
}

void TGatewayCores::RefreshCoreList() {
  ClearCoreList();
  if (!PlantUsesDiscovery() && shell_.PlantKind() == "Vusk") cache_ = DiscoverCoresGetFromPlant();
}

TCoreList TGatewayCores::GetCoreList(bool announceAll) {
  if (PlantUsesDiscovery()) return DiscoverCoresByBroadcast(announceAll);
  if (cache_) return *cache_;
  return DiscoverCoresGetFromPlant();
}

TCoreList TGatewayCores::DiscoverCoresGetFromPlant() {
  TCoreList cores;
  try {
    TQuery query(
        "SELECT CfgInternalMacAddress, CfgExternalIP FROM Norvik WHERE ImpCodice = :code ORDER BY rowid",
        databaseName_);
    query.ParamByName("code").SetAsInteger(shell_.PlantCode());
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      cores.push_back({query.FieldByName("CfgInternalMacAddress").AsString(),
                       query.FieldByName("CfgExternalIP").AsString()});
    }
  } catch (const std::exception& error) {
    Trace(std::string("TFrmSincronizzazione::DiscoverCoresGetFromPlant: ") + error.what());
  }
  return cores;
}

TCoreList TGatewayCores::DiscoverCoresByBroadcast(bool announceAll) {
  THourglass hourglass(shell_);
  Trace("Starting discovery procedure");
  const int port = BroadcastPort();
  std::vector<TDiscoveryAnswer> answers;
  int fd = -1;
  try {
    // The answer socket is bound before the request leaves: a core that
    // answers at once would otherwise answer to nobody. The request itself
    // comes back to it on loopback and is dropped as no core's answer.
    fd = OpenAnswerSocket(port);
    if (fd < 0) return {};
    if (SendBroadcastMessage(port) <= 0) {
      ::close(fd);
      return {};
    }
    const Millis deadline = Gui().Now() + std::chrono::seconds(DiscoveryTimeoutSeconds());
    // A flood is read and dropped once enough answers are kept, a bounded
    // number at a time, so that the wait's events keep running.
    auto drain = [&] {
      char buffer[kAnswerSize + 1];
      for (std::size_t read = 0; read < kDrainBatch; ++read) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, kAnswerSize, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return false;
        if (answers.size() >= kMaxKeptAnswers || from.sin_family != AF_INET) continue;
        buffer[n] = '\0';
        char sender[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
        // The text ends at the first zero byte.
        std::string text(buffer);
        Trace("Discovery: found " + text.substr(0, 100) + " from " + sender);
        answers.push_back({text, sender});
      }
      return false;
    };
    // The whole time is waited: cores answer at their own pace.
    while (Gui().Now() < deadline) {
      Gui().WaitUntil(drain, std::min(kDiscoveryPoll, deadline - Gui().Now()));
    }
    drain();
    if (announceAll) SendBroadcast(port, kAllCores);
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayCores::DiscoverCoresByBroadcast: ") + error.what());
  }
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
  return ParseDiscoveryAnswers(answers);
}

std::string TGatewayCores::ChooseCore(const std::string& mac) {
  std::string ip;
  try {
    const TCoreList cores = GetCoreList(false);
    const std::string wanted = Lower(mac);
    TCoreList claimants;
    for (const TCoreEntry& core : cores) {
      if (mac.empty() || Lower(core.Mac) != wanted) continue;
      const bool known = std::any_of(claimants.begin(), claimants.end(),
                                     [&core](const TCoreEntry& claimant) { return claimant.Ip == core.Ip; });
      if (!known) claimants.push_back(core);
    }
    if (claimants.size() == 1) {
      ip = claimants.front().Ip;
    } else if (!claimants.empty()) {
      // Two addresses answer for one MAC: one of them is not that core. The
      // installer chooses; the gateway login goes nowhere on a guess.
      Trace("TGatewayCores::ChooseCore: " + std::to_string(claimants.size()) + " addresses answer for " +
            mac);
      if (SelectHost) ip = SelectHost(HostListText(claimants));
    } else if (!cores.empty() && SelectHost) {
      ip = SelectHost(HostListText(cores));
    }
    if (!ip.empty()) {
      std::string chosenMac;
      for (const TCoreEntry& core : cores) {
        if (core.Ip == ip) {
          chosenMac = core.Mac;
          break;
        }
      }
      SendBroadcast(BroadcastPort(), chosenMac);
      currentMac_ = chosenMac;
    }
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayCores::ChooseCore: ") + error.what());
  }
  currentIp_ = ip;
  return ip;
}

std::string TGatewayCores::LookupCoreIpAddress(const std::string& mac, const TCoreList* list) {
  if (list) {
    for (const TCoreEntry& core : *list) {
      if (core.Mac == mac) return core.Ip;
    }
    return {};
  }
  try {
    TQuery query(
        "SELECT CfgExternalIP FROM Norvik WHERE ImpCodice = :code AND "
        "COALESCE(CfgInternalMacAddress, '') = :mac ORDER BY rowid LIMIT 1",
        databaseName_);
    query.ParamByName("code").SetAsInteger(shell_.PlantCode());
    query.ParamByName("mac").SetAsString(mac);
    query.Open();
    if (!query.Eof()) return query.FieldByName("CfgExternalIP").AsString();
  } catch (const std::exception& error) {
    Trace(std::string("TGatewayCores::LookupCoreIpAddress: ") + error.what());
  }
  return {};
}
