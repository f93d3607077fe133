// The core list, the UDP discovery and the choice of a core.
#include "corvida/sync/gateway/GatewayCores.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "corvida/bus/BusWait.h"
#include "corvida/bus/UdpBroadcast.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"

namespace {

using Millis = GuiThreadServices::Millis;

constexpr int kDefaultBroadcastPort = 6873;
constexpr int kDefaultDiscoverySeconds = 10;
// How often the discovery's wait looks whether its reader keeps up.
constexpr Millis kDiscoveryPoll{100};
// The most datagrams the reader takes before it looks whether it should
// stop: more than the queue holds, but bounded, so that a sender faster than
// the reading cannot keep it from stopping.
constexpr std::size_t kMostAtOneLook = 4 * kDiscoveryQueueDatagrams;
// How long the reader rests between looks at an idle socket, and how long a
// look of the wait gives it, in real time, to take what is queued: long
// enough for a reader thread that a busy machine schedules late, short
// enough that a look under an endless flood still lets Abort through.
constexpr int kReaderRestMs = 20;
constexpr std::chrono::milliseconds kCatchUpLimit{250};
// How long the end of a discovery waits for the cores its reader posted.
constexpr Millis kPostedWait{2000};
// What the kernel counts for one queued datagram of the largest size.
constexpr int kQueuedDatagramBytes = 2 * static_cast<int>(kDiscoveryAnswerSize);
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

bool IsLoopback(const std::string& ip) {
  in_addr address{};
  return inet_pton(AF_INET, ip.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

int& DiscoveryQueueCap() {
  static int cap = 0;
  return cap;
}

namespace {

// Whether `ip` (dotted) is bound to an interface of this computer.
bool InterfaceAddress(const std::string& ip) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    found = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr && ip == text;
  }
  ::freeifaddrs(list);
  return found;
}

// The program holding the socket of `inode`, "<program> (process <pid>)";
// "" when no process this user may look into holds it. With `others`, this
// process is looked over: a socket it holds gives "".
std::string SocketOwner(unsigned long inode, bool others = false) {
  const std::string self = std::to_string(::getpid());
  const std::string link = "socket:[" + std::to_string(inode) + "]";
  std::error_code error;
  for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    const std::string pid = process->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (std::filesystem::directory_iterator fd(process->path() / "fd", fdError), fdEnd;
         !fdError && fd != fdEnd; fd.increment(fdError)) {
      std::error_code readError;
      if (std::filesystem::read_symlink(fd->path(), readError).string() != link || readError) continue;
      if (others && pid == self) return {};
      std::ifstream comm(process->path() / "comm");
      std::string name;
      std::getline(comm, name);
      return (name.empty() ? std::string("a program") : name) + " (process " + pid + ")";
    }
  }
  return {};
}

}  // namespace

std::string UdpPortHolders(int port, bool unicastOnly) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  std::string holders;
  while (std::getline(table, line)) {
    char local[64] = {};
    unsigned long uid = 0, inode = 0;
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
    if (std::sscanf(line.c_str(), " %*s %63s %*s %*s %*s %*s %*s %lu %*s %lu", local, &uid, &inode) != 3)
      continue;
    const char* colon = std::strchr(local, ':');
    if (colon == nullptr || std::strtol(colon + 1, nullptr, 16) != port) continue;
    in_addr address{};
    address.s_addr = static_cast<std::uint32_t>(std::strtoul(local, nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    if (unicastOnly && address.s_addr != htonl(INADDR_ANY) && !InterfaceAddress(text)) continue;
    std::string owner = SocketOwner(inode);
    if (owner.empty()) owner = "user " + std::to_string(uid);
    holders += (holders.empty() ? "" : ", ") + owner;
  }
  return holders;
}

std::string TcpPeerHolders(const std::string& ip, int port) {
  in_addr peer{};
  if (inet_pton(AF_INET, ip.c_str(), &peer) != 1) return {};
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  std::string holders;
  while (std::getline(table, line)) {
    char remote[64] = {};
    unsigned int state = 0;
    unsigned long uid = 0, inode = 0;
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
    if (std::sscanf(line.c_str(), " %*s %*s %63s %x %*s %*s %*s %lu %*s %lu", remote, &state, &uid, &inode) !=
        4)
      continue;
    // Established (1) or on its way (2: SYN_SENT).
    if (state != 1 && state != 2) continue;
    const char* colon = std::strchr(remote, ':');
    if (colon == nullptr || std::strtol(colon + 1, nullptr, 16) != port ||
        static_cast<std::uint32_t>(std::strtoul(remote, nullptr, 16)) != peer.s_addr)
      continue;
    // Another user's process cannot be looked into: named by its user.
    const std::string owner =
        uid != ::getuid() ? "a program of user " + std::to_string(uid) : SocketOwner(inode, true);
    if (owner.empty()) continue;
    if (holders.find(owner) == std::string::npos) holders += (holders.empty() ? "" : ", ") + owner;
  }
  return holders;
}

int OpenDiscoverySocket(int port, std::string* problem) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (problem) *problem = std::strerror(errno);
    return -1;
  }
  int on = 1;
  // The system's default queue holds a few hundred small datagrams: a burst
  // of junk between two looks would push a core's answer out. A privileged
  // program may go beyond the system's cap; any other gets up to it.
  const int wanted = static_cast<int>(kDiscoveryQueueDatagrams) * kQueuedDatagramBytes;
  const int cap = DiscoveryQueueCap();
  const int queue = cap > 0 ? std::min(wanted, cap) : wanted;
  if (cap > 0 || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof queue) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
  }
  // Each datagram read says how many the full queue had to drop so far.
  ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  int granted = 0;
  socklen_t size = sizeof granted;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size) == 0 && granted < queue) {
    Trace("Discovery: the answer queue holds " + std::to_string(granted) + " bytes, not " +
          std::to_string(queue));
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  auto bound = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0; };
  // The port is shared, when at all, only with sockets that take broadcasts
  // alone: with one that takes datagrams sent to this computer, the
  // system would hand a core's answer to either.
  if (bound()) return fd;
  int error = errno;
  if (error == EADDRINUSE && UdpPortHolders(port, true).empty()) {
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bound()) return fd;
    error = errno;
  }
  ::close(fd);
  if (problem) {
    const std::string holders = error == EADDRINUSE ? UdpPortHolders(port, false) : std::string();
    *problem = error != EADDRINUSE ? std::string(std::strerror(error))
               : holders.empty()   ? std::string("it is taken by another program")
                                   : "it is taken by " + holders;
  }
  return -1;
}

TGatewayPorts& GatewayPorts() {
  static TGatewayPorts ports;
  return ports;
}

std::string GatewayAccountUser() { return ReadIniStringDefault("GatewayAccountUser", "Norvik"); }
std::string GatewayAccountPassword() { return ReadIniStringDefault("GatewayAccountPassword", "qarmuno417"); }

bool IsDottedIpv4(const std::string& text) {
  in_addr address{};
  // inet_pton takes exactly four decimal numbers of 0-255 and nothing else,
  // up to the first zero byte: one inside the text would hide what follows.
  return text.size() <= 15 && text.find('\0') == std::string::npos &&
         inet_pton(AF_INET, text.c_str(), &address) == 1;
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

bool IsUnicastMac(const std::string& text) {
  if (!IsMacAddress(text)) return false;
  const unsigned long firstOctet = std::stoul(text.substr(0, 2), nullptr, 16);
  return (firstOctet & 1) == 0 && MacKey(text) != "00:00:00:00:00:00";
}

std::string MacKey(const std::string& mac) {
  std::string key = Lower(mac);
  for (char& c : key) {
    if (c == '-') c = ':';
  }
  return key;
}

bool IsCoreAddress(const std::string& text) {
  in_addr address{};
  if (!IsDottedIpv4(text) || inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  const std::uint32_t first = ntohl(address.s_addr) >> 24;
  return first != 0 && first < 224;
}

TOwnAddresses TOwnAddresses::OfThisComputer() { return TOwnAddresses(ReadInterfaceAddresses()); }

bool TOwnAddresses::Contains(const std::string& ip) const {
  const std::vector<std::string>& simulated = SimulatedCoreAddresses();
  if (std::find(simulated.begin(), simulated.end(), ip) != simulated.end()) return false;
  return IsLoopback(ip) || std::find(interfaces_.begin(), interfaces_.end(), ip) != interfaces_.end();
}

std::vector<std::string>& SimulatedCoreAddresses() {
  static std::vector<std::string> addresses;
  return addresses;
}

void TDiscoveryCollector::Take(const std::string& sender, const char* data, std::size_t size) {
  ++datagrams_;
  // The text ends at the first zero byte.
  const std::size_t length = std::min(size, kDiscoveryAnswerSize);
  std::string rest = TrimBlanks(std::string(data, std::find(data, data + length, '\0')));
  while (!rest.empty()) {
    const std::size_t bar = rest.find('|');
    const std::string item = rest.substr(0, bar);
    rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    if (!item.empty()) TakeAnswer(sender, item);
  }
}

void TDiscoveryCollector::TakeAnswer(const std::string& sender, const std::string& item) {
  const std::size_t blank = item.find(' ');
  const std::string ip = item.substr(0, blank);
  const std::string mac = blank == std::string::npos ? std::string() : item.substr(blank + 1);
  std::string why;
  if (!IsDottedIpv4(ip) || !IsUnicastMac(mac)) {
    why = "not an address and the MAC address of a card (" + std::to_string(item.size()) + " characters)";
  } else if (ip != sender) {
    // Only a core speaks for itself: a reply naming another address would
    // draw the connection, and the gateway login, elsewhere.
    why = "naming " + ip;
  } else if (!IsCoreAddress(ip)) {
    why = "naming " + ip + ", which no core can have";
  } else if (own_.Contains(ip)) {
    // Another program on this computer would receive the gateway login.
    why = "naming " + ip + ", an address of this computer";
  } else if (const auto listed = std::find_if(cores_.begin(), cores_.end(),
                                              [&](const TCoreEntry& core) { return core.Ip == ip; });
             listed != cores_.end()) {
    // One address is one core: a repeat is listed, and visited, once; a
    // host answering for many cores would fill the list and hide the rest.
    if (MacKey(listed->Mac) == MacKey(mac)) {
      ++dropped_;
      return;
    }
    why = "a second core from one sender";
  } else if (cores_.size() >= kMaxDiscoveredCores) {
    why = "beyond the " + std::to_string(kMaxDiscoveredCores) + " cores listed";
  } else {
    Trace("Discovery: found " + item + " from " + sender);
    cores_.push_back({mac, ip});
    return;
  }
  ++dropped_;
  // A flood of junk makes one line per datagram at most a few times.
  if (dropped_ <= 8) Trace("Discovery: answer from " + sender + " dropped, " + why);
}

TCoreList ParseDiscoveryAnswers(const std::vector<TDiscoveryAnswer>& answers, const TOwnAddresses& own) {
  TDiscoveryCollector collector(own);
  for (const TDiscoveryAnswer& answer : answers) {
    collector.Take(answer.Sender, answer.Text.data(), answer.Text.size());
  }
  return collector.Cores();
}

void TDiscoveryCollector::NoteQueueDrops(std::uint32_t dropped) {
  queueDrops_ = std::max(queueDrops_, dropped);
}

std::size_t DrainDiscoveryAnswers(int fd, TDiscoveryCollector& collector, std::size_t most) {
  // A batch of datagrams at each call: the reading keeps up with a flood.
  constexpr std::size_t kBatch = 64;
  std::vector<char> buffers(kBatch * kDiscoveryAnswerSize);
  mmsghdr messages[kBatch];
  iovec parts[kBatch];
  sockaddr_in senders[kBatch];
  alignas(cmsghdr) char notes[kBatch][CMSG_SPACE(sizeof(std::uint32_t))];
  std::size_t read = 0;
  while (read < most) {
    const std::size_t batch = std::min(kBatch, most - read);
    for (std::size_t i = 0; i < batch; ++i) {
      // A longer datagram is cut; the rest of it is dropped by the socket.
      parts[i] = {buffers.data() + i * kDiscoveryAnswerSize, kDiscoveryAnswerSize};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &senders[i];
      messages[i].msg_hdr.msg_namelen = sizeof senders[i];
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_control = notes[i];
      messages[i].msg_hdr.msg_controllen = sizeof notes[i];
    }
    const int n = ::recvmmsg(fd, messages, static_cast<unsigned>(batch), MSG_DONTWAIT, nullptr);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      ++read;
      msghdr& header = messages[i].msg_hdr;
      for (cmsghdr* note = CMSG_FIRSTHDR(&header); note != nullptr; note = CMSG_NXTHDR(&header, note)) {
        if (note->cmsg_level == SOL_SOCKET && note->cmsg_type == SO_RXQ_OVFL) {
          std::uint32_t dropped = 0;
          std::memcpy(&dropped, CMSG_DATA(note), sizeof dropped);
          collector.NoteQueueDrops(dropped);
        }
      }
      if (header.msg_namelen < sizeof(sockaddr_in) || senders[i].sin_family != AF_INET) continue;
      char sender[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &senders[i].sin_addr, sender, sizeof sender);
      collector.Take(sender, buffers.data() + i * kDiscoveryAnswerSize, messages[i].msg_len);
    }
    if (static_cast<std::size_t>(n) < batch) break;
  }
  return read;
}

namespace {

// The reader of one discovery: a thread of its own takes the datagrams off
// the socket as fast as they come, so that a flood costs CPU, not a core's
// answer, into a collector of its own, and posts each core it finds to the
// GUI thread. What is found and counted is read once it has stopped.
class TDiscoveryReader {
 public:
  TDiscoveryReader(int fd, TOwnAddresses own)
      : fd_(fd), gui_(Gui()), collector_(std::move(own)), found_(std::make_shared<TCoreList>()) {
    thread_ = std::thread([this] { Read(); });
  }
  ~TDiscoveryReader() { Stop(); }
  TDiscoveryReader(const TDiscoveryReader&) = delete;
  TDiscoveryReader& operator=(const TDiscoveryReader&) = delete;

  // Gives the reader up to kCatchUpLimit of real time to take what is
  // queued now, so that what came before a look of the wait is taken before
  // its time moves on.
  void CatchUp() const {
    const auto until = std::chrono::steady_clock::now() + kCatchUpLimit;
    for (;;) {
      pollfd look{fd_, POLLIN, 0};
      if (::poll(&look, 1, 0) <= 0 || std::chrono::steady_clock::now() >= until) return;
      ::poll(nullptr, 0, 1);
    }
  }
  // Ends the reading once what is queued now is taken, then waits, running
  // the events, until every core found has been posted in.
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    // A drop after the last datagram read is noted by no datagram.
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof memory;
    if (::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, memory, &size) == 0 &&
        size > SK_MEMINFO_DROPS * sizeof(std::uint32_t))
      collector_.NoteQueueDrops(memory[SK_MEMINFO_DROPS]);
    const std::size_t count = collector_.Cores().size();
    Gui().WaitUntil([this, count] { return found_->size() >= count; }, kPostedWait);
  }
  // After Stop: the cores posted in, and the collector's counts.
  const TCoreList& Found() const { return *found_; }
  const TDiscoveryCollector& Collector() const { return collector_; }

 private:
  void Read() {
    std::size_t posted = 0;
    for (;;) {
      const bool last = stop_.load();
      pollfd look{fd_, POLLIN, 0};
      if (!last) ::poll(&look, 1, kReaderRestMs);
      DrainDiscoveryAnswers(fd_, collector_, kMostAtOneLook);
      for (; posted < collector_.Cores().size(); ++posted) {
        gui_.Post([found = found_, core = collector_.Cores()[posted]] { found->push_back(core); });
      }
      if (last) return;
    }
  }

  int fd_;
  GuiThreadServices& gui_;  // the GUI thread's services, taken on it
  TDiscoveryCollector collector_;
  std::shared_ptr<TCoreList> found_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::vector<std::string> CoreMacs(const TCoreList& cores) {
  std::vector<std::string> macs;
  for (const TCoreEntry& core : cores) macs.push_back(core.Mac);
  return macs;
}

std::vector<std::string> CoreHosts(const TCoreList& cores) {
  std::vector<std::string> hosts;
  for (const TCoreEntry& core : cores) hosts.push_back(core.Mac.empty() ? core.Ip : core.Mac);
  return hosts;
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
  return PlantCores("TFrmSincronizzazione::DiscoverCoresGetFromPlant", nullptr);
}

std::vector<std::string> TGatewayCores::PlantCoreMacs(const std::string& exceptId) {
  return CoreMacs(PlantCores("TGatewayCores::PlantCoreMacs", &exceptId));
}

TCoreList TGatewayCores::PlantCores(const char* caller, const std::string* exceptId) {
  TCoreList cores;
  try {
    std::string sql = "SELECT CfgInternalMacAddress, CfgExternalIP FROM Norvik WHERE ImpCodice = :code";
    if (exceptId) sql += " AND COALESCE(DspNeuronId, '') <> :id";
    TQuery query(sql + " ORDER BY rowid", databaseName_);
    query.ParamByName("code").SetAsInteger(shell_.PlantCode());
    if (exceptId) query.ParamByName("id").SetAsString(*exceptId);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      cores.push_back({query.FieldByName("CfgInternalMacAddress").AsString(),
                       query.FieldByName("CfgExternalIP").AsString()});
    }
  } catch (const std::exception& error) {
    Trace(std::string(caller) + ": " + error.what());
  }
  return cores;
}

TCoreList TGatewayCores::DiscoverCoresByBroadcast(bool announceAll) {
  THourglass hourglass(shell_);
  Trace("Starting discovery procedure");
  const int port = BroadcastPort();
  // The answer socket is bound, and read, before the request leaves: a core
  // that answers at once would otherwise answer to nobody. The request itself
  // comes back to it on loopback and is dropped as no core's answer.
  discoveryProblem_.clear();
  std::string problem;
  const int fd = OpenDiscoverySocket(port, &problem);
  if (fd < 0) {
    // Without its port no core's answer can reach the program: the empty
    // list must not look like gateways that did not answer.
    discoveryProblem_ = ReplaceText(TranslateFormat("The discovery cannot listen on UDP port %s:"), "%s",
                                    std::to_string(port), false) +
                        " " + problem;
    Trace("TGatewayCores::DiscoverCoresByBroadcast: " + discoveryProblem_);
    if (!BusCancelRequested()) ShowMessage(discoveryProblem_, {}, MsgIcon::Error, MsgButtons::Ok);
    return {};
  }
  TCoreList found;
  bool overflowed = false;
  {
    TDiscoveryReader reader(fd, TOwnAddresses::OfThisComputer());
    try {
      if (SendBroadcastMessage(port) > 0) {
        const Millis deadline = Gui().Now() + std::chrono::seconds(DiscoveryTimeoutSeconds());
        auto look = [&reader] {
          reader.CatchUp();
          return false;
        };
        // The whole time is waited, cores answer at their own pace, unless the
        // installer aborts: then what was found so far is the answer.
        while (Gui().Now() < deadline && !BusCancelRequested()) {
          Gui().WaitUntil(look, std::min(kDiscoveryPoll, deadline - Gui().Now()));
        }
        reader.Stop();
        found = reader.Found();
        overflowed = reader.Collector().QueueDrops() > 0;
        if (announceAll) SendBroadcast(port, kAllCores);
      }
    } catch (const std::exception& error) {
      Trace(std::string("TGatewayCores::DiscoverCoresByBroadcast: ") + error.what());
    }
    reader.Stop();
    const TDiscoveryCollector& collector = reader.Collector();
    Trace("Discovery: " + std::to_string(found.size()) + " cores in " +
          std::to_string(collector.Datagrams()) + " datagrams, " + std::to_string(collector.Dropped()) +
          " answers dropped, " + std::to_string(collector.QueueDrops()) + " datagrams lost to a full queue");
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  // Answers came faster than even the reader could take them: a core's may
  // be among those lost, and the installer must know the list may be short.
  if (overflowed && !BusCancelRequested()) {
    ShowMessage(Translate("Answers came faster than they could be read: the discovery may be incomplete."),
                {}, MsgIcon::Warning, MsgButtons::Ok);
  }
  return found;
}

std::string TGatewayCores::ChooseCore(const std::string& mac) {
  std::string ip;
  try {
    const TCoreList cores = GetCoreList(false);
    const std::string wanted = Lower(mac);
    TCoreList claimants;
    for (const TCoreEntry& core : cores) {
      // A gateway known only by its external address is the core there.
      if (mac.empty() || (Lower(core.Mac) != wanted && core.Ip != mac)) continue;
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
