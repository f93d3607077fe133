// The test file-transfer server over POSIX sockets.
#include "FtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

// Returns a listening IPv4 socket, or -1 with nothing left open. Port 0 lets the system choose
// one, so the real port is read back with getsockname; `bound` is written only on success.
int Listen(const std::string& address, std::uint16_t port, std::uint16_t& bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  socklen_t size = sizeof local;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    ::close(fd);
    return -1;
  }
  bound = ntohs(local.sin_port);
  return fd;
}

// Waits up to 5 s for `fd` to be readable; false on time-out or stop.
bool Readable(int fd, const std::atomic<bool>& stop) {
  // 100 rounds of 50 ms make the 5 s; the short rounds let a stop be noticed within about 50 ms.
  for (int i = 0; i < 100 && !stop; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

// Holds a data connection open, neither reading nor sending, until the
// client lets it go or the server stops.
void HoldQuiet(int data, const std::atomic<bool>& stop) {
  while (!stop) {
    // POLLIN is left out on purpose: bytes waiting unread must not wake the poll, only the peer
    // closing or an error.
    pollfd p{data, POLLRDHUP, 0};
    if (::poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return;
  }
}

// Whether the client closed `data` within `ms` milliseconds (the pace of a
// drip).
bool ClosedWithin(int data, std::size_t ms) {
  pollfd p{data, POLLRDHUP, 0};
  // The poll is both the pause and the check: it takes the full `ms` while the client stays, and
  // returns early once it closes.
  return ::poll(&p, 1, static_cast<int>(ms)) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Replies and data leave at once, as a server's do: without this, a reply
// that follows another one waits for the client's delayed acknowledgement.
void SendAtOnce(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Reply(int fd, const std::string& line) {
  // MSG_NOSIGNAL makes a send to a client that has gone fail quietly; otherwise SIGPIPE could end
  // the whole test process.
  const std::string text = line + "\r\n";
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// A connection that closes with a reset rather than in order.
void SetAbortive(int fd) {
  // Linger switched on with a time of 0 makes the later close drop unsent data and send a reset.
  // Nothing happens until that close.
  linger abortive{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

// Ends a data connection with a reset, as a core that aborts it.
void Abort(int fd) {
  SetAbortive(fd);
  ::close(fd);
}

// The pace of a peer that takes its time: `ms` milliseconds, ended early
// when the server stops.
void Pause(int ms, const std::atomic<bool>& stop) {
  // Sleeps in steps of at most 10 ms, so 25 ms runs as 10, 10 and 5. A delay of 0 or less returns
  // at once.
  for (int left = ms; left > 0 && !stop; left -= 10) ::poll(nullptr, 0, std::min(left, 10));
}

// A stored path: relative, no "..", no empty part.
bool SafePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  std::size_t start = 0;
  // The bound includes path.size() so that a trailing slash is caught: for "a/" the second round
  // starts at 2, finds an empty part and refuses the path.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace

FtpServer::FtpServer(std::string user, std::string password, const std::string& address, std::uint16_t port)
    : user_(std::move(user)), password_(std::move(password)), address_(address) {
  listener_ = Listen(address, port, port_);
  // Without a listener no accept thread is started, and port 0 tells the test so.
  if (listener_ < 0) {
    port_ = 0;
    return;
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FtpServer::~FtpServer() {
  // The order matters. Joining the accept thread first means no session can be added while the
  // list is walked. The shutdown then wakes sessions waiting on their control connection, and the
  // joins run without the lock because each session takes it before it ends.
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : controls_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& session : sessions_) session.join();
  if (listener_ >= 0) ::close(listener_);
}

void FtpServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms limit brings the loop back to its stop check when nobody connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int control = ::accept(listener_, nullptr, nullptr);
    if (control < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // The descriptor is listed before its thread starts, so the session finds it there when it
    // removes itself at the end.
    controls_.push_back(control);
    sessions_.emplace_back([this, control] { Serve(control); });
  }
}

// Runs one control connection from welcome to close. Received bytes collect in `pending`, and
// complete lines are handled one by one. Login state, the passive listener and the word still to
// be said are local, so sessions share only the members.
void FtpServer::Serve(int control) {
  SendAtOnce(control);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string welcome = welcome_.empty() ? "220 ready" : welcome_;
    // The welcome is copied under the lock and sent without it, so a slow client does not hold up
    // the others.
    lock.unlock();
    Reply(control, welcome);
  }
  std::string pending;
  std::string user;
  bool loggedIn = false;
  int passive = -1;
  // A word said behind a later reply, and how many replies are still to
  // come before it; and whether the connection ends after this command.
  std::string behindWord;
  int behindLeft = 0;
  bool hangUp = false;
  auto reply = [&](const std::string& line) {
    // With Behind 2, the first reply sent through here goes out alone and the second carries the
    // word in the same send.
    if (behindLeft > 0 && --behindLeft == 0) {
      Reply(control, line + "\r\n" + behindWord);
    } else {
      Reply(control, line);
    }
  };
  // The end of a transfer: its final reply (unless it is refused) and what
  // follows it.
  auto finish = [&](const std::string& final, const TReplyFaults& faults) {
    // The count is set only after the final reply has gone out, so that reply is not counted
    // itself.
    hangUp = Finish(control, final, faults);
    if (faults.Moment == TReplyFaults::TMoment::Behind && faults.Behind > 0) {
      behindWord = faults.Word;
      behindLeft = faults.Behind;
    }
  };
  // Takes one data connection from the passive listener and then closes the listener, so each
  // transfer needs its own EPSV or PASV. Gives -1 when there was none or no client connected in
  // time.
  auto openData = [&]() -> int {
    if (passive < 0 || !Readable(passive, stop_)) return -1;
    const int data = ::accept(passive, nullptr, nullptr);
    if (data >= 0) SendAtOnce(data);
    ::close(passive);
    passive = -1;
    return data;
  };
  while (!stop_ && !hangUp) {
    // One receive may bring half a line or several; what follows the first line end stays in
    // `pending` for the next round.
    const std::size_t eol = pending.find("\r\n");
    if (eol == std::string::npos) {
      pollfd p{control, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::recv(control, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const std::string line = pending.substr(0, eol);
    pending.erase(0, eol + 2);
    const std::size_t blank = line.find(' ');
    std::string verb = line.substr(0, blank);
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The verb is already in upper case here, so a password sent with "pass" is hidden as well.
      commands_.push_back(verb == "PASS" ? "PASS ***" : line);
    }
    if (verb == "USER") {
      user = argument;
      reply("331 password please");
    } else if (verb == "PASS") {
      // The user name is judged only here, together with the password. A failed PASS also ends an
      // earlier login on this connection.
      loggedIn = user == user_ && argument == password_;
      if (loggedIn) {
        ++logins_;
        reply("230 logged in");
      } else {
        ++refused_;
        reply("530 login incorrect");
      }
    } else if (verb == "QUIT") {
      reply("221 bye");
      break;
    } else if (!loggedIn) {
      // This branch stops every command below it until the login succeeds; USER, PASS and QUIT
      // stand above it.
      reply("530 not logged in");
    } else if (verb == "PWD") {
      reply("257 \"/\"");
    } else if (verb == "CWD") {
      reply(argument == "/" ? "250 ok" : "550 no such folder");
    } else if (bool close = false; verb == "NOOP" && FaultedNoop(control, close)) {
      if (close) break;
    } else if (verb == "TYPE" || verb == "NOOP" || verb == "OPTS") {
      reply("200 ok");
    } else if (verb == "EPSV" || verb == "PASV") {
      // A passive command names no file, and an empty path matches whatever path the faults name.
      const std::string unasked = FaultsFor({}).AfterPassive;
      // A repeated passive command replaces a listener that no transfer has used.
      if (passive >= 0) ::close(passive);
      std::uint16_t port = 0;
      passive = Listen(address_, 0, port);
      if (passive < 0) {
        reply("425 no data port");
      } else if (verb == "EPSV") {
        reply("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
      } else {
        std::string dotted = address_;
        for (char& c : dotted) c = c == '.' ? ',' : c;
        // The port goes out as two bytes, high first: 50000 becomes 195,80, since 195 * 256 + 80 =
        // 50000.
        reply("227 Entering Passive Mode (" + dotted + "," + std::to_string(port >> 8) + "," +
              std::to_string(port & 255) + ")");
      }
      if (!unasked.empty()) reply(unasked);
    } else if (verb == "SIZE" && (FaultsFor(argument).SizeInPreliminary || FaultsFor(argument).NoLength)) {
      reply("502 not implemented");
    } else if (verb == "SIZE") {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = files_.find(argument);
      Reply(control,
            found == files_.end() ? "550 no such file" : "213 " + std::to_string(found->second.size()));
    } else if (verb == "STOR") {
      // One copy serves the whole transfer, so faults set meanwhile take effect from the next one.
      const TReplyFaults faults = FaultsFor(argument);
      if (!SafePath(argument)) {
        reply("553 name refused");
        continue;
      }
      if (!faults.StoreReply.empty()) {
        reply(faults.StoreReply);
        continue;
      }
      reply(faults.SuccessWithPreliminary ? "150 send it\r\n226 stored" : "150 send it");
      if (faults.Moment == TReplyFaults::TMoment::BeforeData) {
        reply(faults.Word);
        Pause(faults.DelayMs, stop_);
      }
      const int data = openData();
      if (data < 0) {
        reply("425 no data connection");
        continue;
      }
      std::string content;
      char buffer[4096];
      const std::size_t stallAfter = StoreStallAfter.load();
      // The nearer of the two limits bounds the reads, and the tests in the loop decide which one
      // was reached.
      const std::size_t cut = std::min(stallAfter, faults.RefuseAfter);
      bool stalled = false;
      bool refused = false;
      while (Readable(data, stop_)) {
        // Never reads past the limit: with a cut at 5000, a first read of 4096 leaves room for
        // 904.
        const std::size_t room = std::min(sizeof buffer, cut - content.size());
        const ssize_t n = ::recv(data, buffer, room, 0);
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        // Tested before the stall, so the refusal wins when both limits are equal.
        if (content.size() >= faults.RefuseAfter) {
          refused = true;
          break;
        }
        if (content.size() >= stallAfter) {
          stalled = true;
          // The lock is not held here, so the callback may call the accessors that take it.
          if (OnStall) OnStall();
          HoldQuiet(data, stop_);
          break;
        }
      }
      if (refused) {
        // The refusal and the abort of the data connection, in either order.
        if (!faults.AbortFirst) reply(faults.Refusal);
        Abort(data);
        if (faults.AbortFirst) {
          Pause(faults.DelayMs, stop_);
          reply(faults.Refusal);
        }
        continue;
      }
      ::close(data);
      if (stalled) {
        reply("426 transfer aborted");
        continue;
      }
      // A replaced final reply also means the file is not kept.
      if (!faults.AfterData.empty()) {
        if (faults.AfterDataTwice) reply(faults.AfterData);
        finish(faults.AfterData, faults);
        continue;
      }
      {
        // The file is kept before the final reply goes out, so a client that has read "226 stored"
        // finds it. Storing a path again replaces its content but adds another entry to the order.
        std::lock_guard<std::mutex> lock(mutex_);
        files_[argument] = content;
        order_.push_back(argument);
      }
      if (faults.AfterDataTwice) reply("226 stored");
      finish("226 stored", faults);
    } else if (verb == "RETR") {
      const TReplyFaults faults = FaultsFor(argument);
      std::string content;
      bool found = false;
      {
        // Sends from a copy, so a store to the same path during the transfer does not change what
        // this client gets.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto file = files_.find(argument);
        if (file != files_.end()) {
          found = true;
          content = file->second;
        }
      }
      if (!found) {
        reply("550 no such file");
        continue;
      }
      // Taken before HalfFile shortens the content, so the announced length is that of the full
      // file.
      const std::string length = " (" + std::to_string(content.size()) + " bytes)";
      reply(std::string("150 here it comes") + (faults.SizeInPreliminary ? length : "") +
            (faults.SuccessWithPreliminary ? "\r\n226 sent" : ""));
      if (faults.Moment == TReplyFaults::TMoment::BeforeData) {
        reply(faults.Word);
        Pause(faults.DelayMs, stop_);
      }
      if (faults.HalfFile) content.resize(content.size() / 2);
      const int data = openData();
      if (data < 0) {
        reply("425 no data connection");
        continue;
      }
      const std::size_t stallAfter = RetrieveStallAfter.load();
      // A file no longer than the limit goes out whole and ends normally.
      const bool stall = content.size() > stallAfter;
      const std::size_t sent = stall ? stallAfter : content.size();
      // The pace is 1000 / rate milliseconds a byte, so a rate of 20 waits 50 ms. Above 1000 the
      // division gives 0 and there is no wait.
      if (const std::size_t rate = RetrieveBytesPerSecond.load(); rate > 0) {
        bool dripped = true;
        for (std::size_t i = 0; i < sent && dripped && !stop_; ++i) {
          dripped =
              ::send(data, content.data() + i, 1, MSG_NOSIGNAL) == 1 && !ClosedWithin(data, 1000 / rate);
        }
        if (!dripped) {
          ::close(data);
          reply("426 transfer aborted");
          continue;
        }
      } else {
        (void)!::send(data, content.data(), sent, MSG_NOSIGNAL);
      }
      if (stall) {
        if (OnStall) OnStall();
        HoldQuiet(data, stop_);
        ::close(data);
        reply("426 transfer aborted");
        continue;
      }
      ::shutdown(data, SHUT_WR);
      ::close(data);
      const std::string after = faults.AfterData.empty() ? "226 sent" : faults.AfterData;
      if (faults.AfterDataTwice) reply(after);
      finish(after, faults);
    } else {
      reply("502 not implemented");
    }
  }
  if (passive >= 0) ::close(passive);
  // Removal and close happen under one lock; otherwise the destructor could shut down a descriptor
  // number already reused by another connection.
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase(controls_, control);
  ::close(control);
}

bool FtpServer::Finish(int control, const std::string& final, const TReplyFaults& faults) {
  using TMoment = TReplyFaults::TMoment;
  using TFinal = TReplyFaults::TFinal;
  const std::string& word = faults.Word;
  // A lost or cut final reply also drops the word. Cut sends half without a line end: "226 sent"
  // leaves as "226 ".
  if (faults.Final != TFinal::Sent) {
    Pause(faults.DelayMs, stop_);
    if (faults.Final == TFinal::Cut) {
      const std::string head = final.substr(0, final.size() / 2);
      (void)!::send(control, head.data(), head.size(), MSG_NOSIGNAL);
    }
  } else {
    switch (faults.Moment) {
      case TMoment::BeforeFinal:
        Reply(control, word);
        Pause(faults.DelayMs, stop_);
        Reply(control, final);
        break;
      case TMoment::WithFinal:
        Reply(control, final + "\r\n" + word);
        break;
      // The client gets the complete final reply with an unfinished line behind it; the rest of
      // the word and its line end come after the delay.
      case TMoment::CutAfterFinal: {
        const std::string head = final + "\r\n" + word.substr(0, word.size() / 2);
        (void)!::send(control, head.data(), head.size(), MSG_NOSIGNAL);
        Pause(faults.DelayMs, stop_);
        Reply(control, word.substr(word.size() / 2));
        break;
      }
      case TMoment::AfterFinal:
        Reply(control, final);
        Pause(faults.DelayMs, stop_);
        Reply(control, word);
        break;
      case TMoment::None:
      // The word is not sent here; Serve attaches it to a later reply.
      case TMoment::Behind:
        Pause(faults.DelayMs, stop_);
        Reply(control, final);
        break;
      // Serve has already sent the word and paused before the data moved.
      case TMoment::BeforeData:
        Reply(control, final);
        break;
    }
  }
  // This only prepares the reset; it goes out when Serve closes the connection.
  if (faults.End == TReplyFaults::TEnd::Reset) SetAbortive(control);
  return faults.End != TReplyFaults::TEnd::Open;
}

void FtpServer::SetReplyFaults(const TReplyFaults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = faults;
}

FtpServer::TReplyFaults FtpServer::FaultsFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty path on either side matches; two different paths give default faults, which change
  // nothing.
  return faults_.Path.empty() || path.empty() || faults_.Path == path ? faults_ : TReplyFaults{};
}

std::map<std::string, std::string> FtpServer::Files() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_;
}

bool FtpServer::HasFile(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count(path) > 0;
}

std::string FtpServer::File(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = files_.find(path);
  // A missing file and an empty one both give an empty string; HasFile tells them apart.
  return found == files_.end() ? std::string() : found->second;
}

void FtpServer::PutFile(const std::string& path, const std::string& content) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves the store order alone, so StoreOrder lists client uploads only.
  files_[path] = content;
}

std::vector<std::string> FtpServer::StoreOrder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_;
}

std::vector<std::string> FtpServer::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

void FtpServer::SetWelcome(const std::string& welcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  welcome_ = welcome;
}

void FtpServer::SetNoopFault(const TNoopFault& fault, const std::string& answer, int answerDelayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  noopFault_ = fault;
  noopAnswer_ = answer;
  noopAnswerDelayMs_ = answerDelayMs;
  // Restarting the count makes Nth count from this call.
  noops_ = 0;
}

bool FtpServer::FaultedNoop(int control, bool& close) {
  TNoopFault fault;
  std::string answer;
  int answerDelayMs = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock so that the pauses below run without it.
    fault = noopFault_;
    answer = noopAnswer_;
    answerDelayMs = noopAnswerDelayMs_;
  }
  // Every NOOP counts, whichever connection it came on. The count is at least 1 here, so an Nth of
  // 0 matches none.
  if (++noops_ != fault.Nth) return false;
  Pause(fault.DelayMs, stop_);
  if (!fault.Reply.empty()) Reply(control, fault.Reply);
  if (!answer.empty()) {
    Pause(answerDelayMs, stop_);
    Reply(control, answer);
  }
  // Only shuts the connection down; Serve leaves its loop on `close` and releases the descriptor.
  if (fault.Close) ::shutdown(control, SHUT_RDWR);
  close = fault.Close;
  return true;
}

}  // namespace sim
