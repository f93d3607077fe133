// The gateway cores of a plant of the Vusk kind: the core list (from the
// plant's gateway rows, or from the cores that answer a UDP discovery now),
// the choice of the core to connect, its announcement on the network, and the
// core of the current connection. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TShellState;

// One core: the MAC address text of its internal card and its IPv4 address.
struct TCoreEntry {
  std::string Mac;
  std::string Ip;
  bool operator==(const TCoreEntry&) const = default;
};
using TCoreList = std::vector<TCoreEntry>;

// The TCP ports of a core: the bus connection and the file transfer (tests
// point them at their own listeners).
struct TGatewayPorts {
  std::uint16_t Bus = 5001;
  std::uint16_t FileTransfer = 21;
};
TGatewayPorts& GatewayPorts();

// The gateway account of the file transfer: the settings
// "GatewayAccountUser" and "GatewayAccountPassword" with their defaults.
std::string GatewayAccountUser();
std::string GatewayAccountPassword();

// Whether `text` is a dotted IPv4 address of four decimal numbers 0-255 (and
// nothing after them, a zero byte included).
bool IsDottedIpv4(const std::string& text);
// Whether `text` is a MAC address: six pairs of hexadecimal digits joined by
// ":" (or all by "-").
bool IsMacAddress(const std::string& text);
// Whether `text` is a MAC address one card can have: not the broadcast
// ff:ff:ff:ff:ff:ff, not a group address (the low bit of the first octet
// set), not all zeros.
bool IsUnicastMac(const std::string& text);
// `mac` as MAC addresses are compared: small letters, ":" between the pairs.
std::string MacKey(const std::string& mac);

// Whether `text` is an address a core can have: a dotted IPv4 address, not
// one of "this network" (0.0.0.0/8), the broadcast 255.255.255.255, a
// multicast (224.0.0.0/4) or a reserved one (240.0.0.0/4).
bool IsCoreAddress(const std::string& text);

// The addresses of this computer, which no core can have: every loopback
// address (127.0.0.0/8) and the addresses of its network interfaces. A
// listener there is another program on this computer, never a core.
class TOwnAddresses {
 public:
  // Loopback alone.
  TOwnAddresses() = default;
  // Loopback and `interfaces` (dotted IPv4).
  explicit TOwnAddresses(std::vector<std::string> interfaces) : interfaces_(std::move(interfaces)) {}
  // Loopback and every address of every interface the system lists now.
  static TOwnAddresses OfThisComputer();
  // Whether `ip` is one of them, unless it is one of SimulatedCoreAddresses.
  bool Contains(const std::string& ip) const;

 private:
  std::vector<std::string> interfaces_;
};

// Tests: the loopback addresses their simulated cores stand on, which count
// as another computer's. Empty in the program.
std::vector<std::string>& SimulatedCoreAddresses();

// One discovery answer as it arrived: its text (up to its first zero byte)
// and the dotted IPv4 address it came from.
struct TDiscoveryAnswer {
  std::string Text;
  std::string Sender;
};

// The most cores a discovery offers: a flood of answers is cut there.
inline constexpr std::size_t kMaxDiscoveredCores = 64;
// The most bytes of one discovery datagram that are read.
inline constexpr std::size_t kDiscoveryAnswerSize = 1024;
// How many datagrams of the largest size the discovery's socket queues
// between two looks: the bound of cores sixteen times over, so that a burst
// of junk from other hosts still leaves room for every core's answer.
inline constexpr std::size_t kDiscoveryQueueDatagrams = 16 * kMaxDiscoveredCores;

// The cores of a discovery, taken as its datagrams arrive. A datagram's text
// (its first kDiscoveryAnswerSize bytes, up to the first zero byte) is
// trimmed of blanks and control characters and may hold several answers
// joined by "|"; each must be a dotted IPv4 address, one blank and the MAC
// address of one card (IsUnicastMac), and the address must be the datagram's
// sender (a reply naming
// another core is dropped), one a core can have and none of this computer's
// (TOwnAddresses). Only such answers count: one sender is one core (its
// first answer; a repeat of it, its MAC compared by MacKey, is dropped, and
// so is another MAC from the same sender), listed in the order of arrival,
// and at most kMaxDiscoveredCores cores are kept, however many datagrams of
// junk, repeats or spoofs come before or after them: one host cannot fill
// the list and hide the cores that answer after it.
class TDiscoveryCollector {
 public:
  explicit TDiscoveryCollector(TOwnAddresses own = {}) : own_(std::move(own)) {}
  // Takes one datagram of `size` bytes from `sender` (dotted IPv4).
  void Take(const std::string& sender, const char* data, std::size_t size);
  const TCoreList& Cores() const { return cores_; }
  // Datagrams taken, and answers in them that were dropped (not well
  // formed, not the sender's, repeated, or beyond the bound).
  std::size_t Datagrams() const { return datagrams_; }
  std::size_t Dropped() const { return dropped_; }
  // The socket's count of datagrams its full queue dropped, as the reading
  // learnt it (the highest count noted), and noting one.
  std::uint32_t QueueDrops() const { return queueDrops_; }
  void NoteQueueDrops(std::uint32_t dropped);

 private:
  void TakeAnswer(const std::string& sender, const std::string& item);

  TOwnAddresses own_;
  TCoreList cores_;
  std::size_t datagrams_ = 0;
  std::size_t dropped_ = 0;
  std::uint32_t queueDrops_ = 0;
};

// The cores of discovery answers as TDiscoveryCollector (over `own`) takes
// them, in order.
TCoreList ParseDiscoveryAnswers(const std::vector<TDiscoveryAnswer>& answers, const TOwnAddresses& own = {});

// Reads the datagrams waiting on the non-blocking IPv4 UDP socket `fd` into
// `collector`, each cut to kDiscoveryAnswerSize bytes, until none waits or
// `most` were read (a guard against a sender faster than the reading), and
// notes the socket's count of dropped datagrams when it gives one. The
// number read.
std::size_t DrainDiscoveryAnswers(int fd, TDiscoveryCollector& collector, std::size_t most);

// A non-blocking UDP socket bound to any local address at `port`, its
// receive queue asked to hold kDiscoveryQueueDatagrams datagrams of the
// largest size (an ordinary user gets the system's cap), each datagram read
// with the count of those its full queue dropped; -1 when it cannot be made,
// with why in `problem` when given. The port is shared only with sockets
// that hear broadcasts alone: one that could take a core's answer (bound to
// any address, or to an address of this computer) leaves it taken, and the
// problem names who holds it where this computer can tell.
int OpenDiscoverySocket(int port, std::string* problem = nullptr);
// Who holds the UDP `port` on this computer: each holder as "<program>
// (process <pid>)", else "user <uid>", joined with ", "; "" when none is
// seen. Only holders that could take a unicast datagram when `unicastOnly`.
std::string UdpPortHolders(int port, bool unicastOnly);
// The other programs of this computer that hold a TCP connection to `ip`
// (dotted IPv4) at `port`, established or on its way: each as "<program>
// (process <pid>)", joined with ", "; "" when none is seen (this process's
// own connections are not counted; another user's program is named "a
// program of user <uid>").
std::string TcpPeerHolders(const std::string& ip, int port);
// The most bytes OpenDiscoverySocket asks for its queue, as an ordinary
// user asks (beyond the system's cap only when privileged, never with a
// cap): 0, no cap, unless a test sets the cap of a stock kernel.
int& DiscoveryQueueCap();

// The MAC addresses of `cores`, in order.
std::vector<std::string> CoreMacs(const TCoreList& cores);
// The addresses the connections to `cores` go by (TGatewayLink::ConnectCore),
// in order: each core's MAC address, else its IP address (a gateway known
// only by its external address).
std::vector<std::string> CoreHosts(const TCoreList& cores);

// The host chooser's list text: "ip mac" per core, joined by "|".
std::string HostListText(const TCoreList& cores);

class TGatewayCores {
 public:
  // Over the shell's current plant, whose rows are in database `databaseName`.
  TGatewayCores(TShellState& shell, std::string databaseName);

  // The settings "BroadcastPort" (6873) and "DiscoveryTimeout" (10 seconds),
  // their defaults when empty or not a number.
  static int BroadcastPort();
  static int DiscoveryTimeoutSeconds();

  // The current plant's ImpDiscover flag (false when it has no row).
  bool PlantUsesDiscovery() const;

  // Drops the cache; then, for a Vusk plant without discovery, caches the
  // plant's gateway rows.
  void RefreshCoreList();
  void ClearCoreList() { cache_.reset(); }
  bool HasCoreList() const { return cache_.has_value(); }
  // The cached list; null when there is none.
  const TCoreList* CachedCoreList() const { return cache_ ? &*cache_ : nullptr; }

  // With discovery: the cores answering now (announceAll: then all cores are
  // announced); otherwise the cache, else the plant's gateway rows.
  TCoreList GetCoreList(bool announceAll);
  // The plant's rows of Norvik in table order (partial on a read error).
  TCoreList DiscoverCoresGetFromPlant();
  // Broadcasts the request, collects the answers for "DiscoveryTimeout"
  // seconds, then announces "ff:ff:ff:ff:ff:ff" when `announceAll`. A reader
  // thread of its own takes the answers as they come; when its socket's
  // queue overflowed all the same, a box tells the installer the list may be
  // incomplete. Any other failure ends it silently with the cores found so
  // far.
  TCoreList DiscoverCoresByBroadcast(bool announceAll);
  // Why the last discovery could not listen for answers ("" when it could):
  // its box said it, and a connection that found no core says it again.
  const std::string& DiscoveryProblem() const { return discoveryProblem_; }

  // The MAC addresses of the plant's rows of Norvik but that of device `id`.
  std::vector<std::string> PlantCoreMacs(const std::string& exceptId);

  // The address of the core to connect: the core whose MAC equals `mac`
  // ignoring case (or whose address is `mac`, a gateway known only by its
  // external address), or the one the user chooses (SelectHost) when there is no
  // such core; "" when none. When several addresses answer for that MAC, the
  // user chooses among them. A chosen core is announced and becomes the
  // current core; the current address is the result in every case.
  std::string ChooseCore(const std::string& mac);
  // The address of the first core of `list` whose MAC is `mac` exactly, or
  // (without a list) of the plant's gateway row with that MAC; "" when none.
  std::string LookupCoreIpAddress(const std::string& mac, const TCoreList* list);

  const std::string& GetCoreMacAddress() const { return currentMac_; }
  const std::string& GetCoreIpAddress() const { return currentIp_; }
  void SetCoreMacAddress(const std::string& mac) { currentMac_ = mac; }
  void SetCoreIpAddress(const std::string& ip) { currentIp_ = ip; }

  // The host chooser: shows the list text's cores, answers the chosen
  // address or "" (cancelled). Without one no core can be chosen.
  std::function<std::string(const std::string& hostList)> SelectHost;

 private:
  // The plant's rows of Norvik in table order, but that of device
  // `exceptId` when given (partial on a read error, traced for `caller`).
  TCoreList PlantCores(const char* caller, const std::string* exceptId);

  TShellState& shell_;
  std::string databaseName_;
  std::optional<TCoreList> cache_;
  std::string currentMac_;
  std::string currentIp_;
  std::string discoveryProblem_;
};
