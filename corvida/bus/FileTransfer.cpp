// The gateway file-transfer client over POSIX sockets: one control
// connection per session, one passive data connection per transfer.
#include "corvida/bus/FileTransfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "corvida/bus/BusGate.h"
#include "corvida/bus/BusWait.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"

// One control connection: its socket, the host it reaches, and the bytes
// received on it that no reply has taken yet.
struct TFileTransferClient::Session {
  int Fd = -1;
  std::string Host;
  std::string Unread;
  // A reply of several lines begun and not yet ended: its code (0: none)
  // and its first line; and whether the rest of an overlong line is being
  // passed over, and whether that line ends the reply.
  int OpenCode = 0;
  std::string OpenLine;
  bool Skipping = false;
  bool SkippingLast = false;
  // The last transfer settled on this connection (its remote name): a
  // refusal the core sends after the settle is that transfer's.
  std::string Settled;
  // The core ended the connection (closed or reset it): nothing more
  // comes, what it sent before is still to be read; and why.
  bool Ended = false;
  std::string EndCause;
  ~Session() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    Host.clear();
    Unread.clear();
    OpenCode = 0;
    OpenLine.clear();
    Skipping = SkippingLast = false;
    Settled.clear();
    Ended = false;
    EndCause.clear();
  }
  // Whether part of a reply has come and not its end.
  bool InReply() const { return !Unread.empty() || OpenCode != 0 || Skipping; }
};

namespace {

using Clock = std::chrono::steady_clock;
using Session = TFileTransferClient::Session;

// How long a connection may take to open.
constexpr std::chrono::milliseconds kConnectLimit{10000};
// How long one look at a socket may block before the window's events run.
constexpr int kLookMs = 10;
// The bounds of one reply: a core that says more is not speaking the protocol.
constexpr std::size_t kLongestReplyLine = 1024;
constexpr std::size_t kMostReplyLines = 64;
constexpr std::size_t kChunk = 64 * 1024;

void Trace(const std::string& text) {
  if (DebugOutputEnabled()) DebugOutput(text.c_str());
}

// Whether `text` can go into a command line: no line end, no control byte.
bool SendableText(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A remote name stays below the login folder: relative, no "." or ".." part,
// nothing that would end the command line.
bool SafeRemotePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || !SendableText(path)) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// `text` with every occurrence of each non-empty `secret` replaced by "***".
std::string Masked(std::string text, std::initializer_list<const std::string*> secrets) {
  for (const std::string* secret : secrets) {
    if (secret->empty()) continue;
    for (std::size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at + 3)) {
      text.replace(at, secret->size(), "***");
    }
  }
  return text;
}

// One reply of the core: its code and its first line.
struct TReply {
  int Code = 0;
  std::string Line;
};

// A reply as a message quotes it: control bytes made blanks, cut to a line.
std::string Shown(const TReply& reply) {
  std::string text;
  for (unsigned char c : reply.Line.substr(0, 120))
    text += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  return "\"" + text + (reply.Line.size() > 120 ? "...\"" : "\"");
}

bool Preliminary(const TReply& reply) { return reply.Code >= 100 && reply.Code <= 199; }
bool Success(const TReply& reply) { return reply.Code >= 200 && reply.Code <= 299; }
bool Refusal(const TReply& reply) { return reply.Code >= 400; }
// A refusal that belongs to a transfer rather than to the connection (421
// is the core's word that it closes the connection).
bool TransferRefusal(const TReply& reply) { return Refusal(reply) && reply.Code != 421; }
bool TransferComplete(const TReply& reply) { return reply.Code == 226 || reply.Code == 250; }

enum class TTake { Whole, Partial, Malformed };

// A line that begins a reply (or ends one of code `code` when not 0): three
// digits, the first 1 to 5, then the end, a blank or (to go on) a dash.
bool CodedLine(const std::string& line, int code, bool& last) {
  if (line.size() < 3 || line[0] < '1' || line[0] > '5') return false;
  for (int i = 1; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return false;
  if (code != 0 && std::stoi(line.substr(0, 3)) != code) return false;
  last = line.size() == 3 || line[3] == ' ';
  return true;
}

// Takes one whole reply off the front of the session's unread bytes: a
// line "ddd text", or lines from "ddd-text" up to a line "ddd text" of the
// same code. A reply is read to its end however many lines it has, each
// line taken off as it comes; only the first line is kept (its first
// kLongestReplyLine bytes), a longer line is passed over to its end.
TTake TakeReply(Session& session, TReply& reply) {
  std::string& unread = session.Unread;
  for (;;) {
    const std::size_t end = unread.find('\n');
    if (session.Skipping) {
      if (end == std::string::npos) {
        unread.clear();
        return TTake::Partial;
      }
      unread.erase(0, end + 1);
      session.Skipping = false;
      if (!session.SkippingLast) continue;
    } else {
      const bool overlong =
          end == std::string::npos ? unread.size() > kLongestReplyLine : end > kLongestReplyLine;
      if (end == std::string::npos && !overlong) return TTake::Partial;
      std::string line = unread.substr(0, overlong ? kLongestReplyLine : end);
      if (!overlong && !line.empty() && line.back() == '\r') line.pop_back();
      bool last = false;
      if (session.OpenCode == 0) {
        if (!CodedLine(line, 0, last)) return TTake::Malformed;
        session.OpenCode = std::stoi(line.substr(0, 3));
        session.OpenLine = line;
      } else if (!CodedLine(line, session.OpenCode, last)) {
        last = false;  // a line inside a reply of several
      }
      if (overlong && end == std::string::npos) {
        // The rest of the line is still to come: passed over as it does.
        unread.clear();
        session.Skipping = true;
        session.SkippingLast = last;
        return TTake::Partial;
      }
      unread.erase(0, end + 1);
      if (!last) continue;
    }
    reply.Code = session.OpenCode;
    reply.Line = session.OpenLine;
    session.OpenCode = 0;
    session.OpenLine.clear();
    return TTake::Whole;
  }
}

// The port of an extended passive reply: "(|||port|)", any one delimiter.
std::optional<std::uint16_t> ExtendedPassivePort(const std::string& line) {
  const std::size_t open = line.find('(');
  if (open == std::string::npos || line.size() < open + 6) return std::nullopt;
  const char mark = line[open + 1];
  if (mark < 33 || mark > 126 || line[open + 2] != mark || line[open + 3] != mark) return std::nullopt;
  unsigned long port = 0;
  std::size_t i = open + 4;
  for (; i < line.size() && i < open + 9 && line[i] >= '0' && line[i] <= '9'; ++i)
    port = port * 10 + (line[i] - '0');
  if (i == open + 4 || i + 1 >= line.size() || line[i] != mark || line[i + 1] != ')' || port == 0 ||
      port > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

// The port of a passive reply: six numbers "h1,h2,h3,h4,p1,p2" after the
// code (its address is not used: the data goes to the core itself).
std::optional<std::uint16_t> PassivePort(const std::string& line) {
  const std::size_t first = line.find_first_of("0123456789", 4);
  if (first == std::string::npos) return std::nullopt;
  unsigned numbers[6] = {};
  int used = 0;
  if (std::sscanf(line.c_str() + first, "%3u,%3u,%3u,%3u,%3u,%3u%n", &numbers[0], &numbers[1], &numbers[2],
                  &numbers[3], &numbers[4], &numbers[5], &used) != 6) {
    return std::nullopt;
  }
  for (unsigned number : numbers) {
    if (number > 255) return std::nullopt;
  }
  const unsigned port = numbers[4] * 256 + numbers[5];
  if (port == 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// A length the core announces: "213 <bytes>" to SIZE, or "(<bytes> bytes)"
// in the preliminary reply to RETR. Nothing when there is none.
std::optional<std::int64_t> Digits(const std::string& text, std::size_t at) {
  std::int64_t value = 0;
  std::size_t i = at;
  for (; i < text.size() && i < at + 18 && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  if (i == at) return std::nullopt;
  return value;
}
std::optional<std::int64_t> SizeReplyLength(const TReply& reply) {
  if (reply.Code != 213 || reply.Line.size() < 5 || reply.Line[3] != ' ') return std::nullopt;
  const std::optional<std::int64_t> length = Digits(reply.Line, 4);
  if (!length || reply.Line.find_first_not_of("0123456789 ", 4) != std::string::npos) return std::nullopt;
  return length;
}
std::optional<std::int64_t> AnnouncedLength(const TReply& reply) {
  const std::size_t open = reply.Line.find('(');
  if (open == std::string::npos) return std::nullopt;
  const std::optional<std::int64_t> length = Digits(reply.Line, open + 1);
  if (!length || reply.Line.find(" bytes)", open) == std::string::npos) return std::nullopt;
  return length;
}

// Ends a transfer that moves too little: fewer than the limit's bytes a
// second, on average over each stretch of its seconds.
class TLowSpeed {
 public:
  TLowSpeed() : since_(Clock::now()) {}
  // False once the bytes moved (`moved` in all) fell short over a stretch.
  bool Check(std::int64_t moved) {
    const TTransferLimits& limits = TransferLimits();
    if (Clock::now() - since_ < std::chrono::seconds(limits.Seconds)) return true;
    if (moved - at_ < static_cast<std::int64_t>(limits.BytesPerSecond) * limits.Seconds) return false;
    since_ = Clock::now();
    at_ = moved;
    return true;
  }
  static std::string Problem() {
    const TTransferLimits& limits = TransferLimits();
    return "the transfer was too slow: fewer than " + std::to_string(limits.BytesPerSecond) +
           " bytes a second for " + std::to_string(limits.Seconds) + " seconds";
  }

 private:
  Clock::time_point since_;
  std::int64_t at_ = 0;
};

// One operation on one control connection: its commands and replies, its
// data connection, and the ends it may meet (a cancel, the client gone, its
// bound in all). Every wait runs the window's events. `Failure` says why a
// step failed; the session is closed then, since what it would read next is
// no longer known.
class TExchange {
 public:
  TExchange(std::shared_ptr<Session> session, std::shared_ptr<bool> alive, long boundSeconds)
      : session_(std::move(session)),
        alive_(std::move(alive)),
        boundSeconds_(boundSeconds),
        bound_(Clock::now() + std::chrono::seconds(boundSeconds)) {}
  ~TExchange() {
    if (!Failure.empty()) session_->Close();
  }

  std::string Failure;
  // The failure came of a reply this operation never asked for (one left
  // over from the last transfer, say) before any data moved: on a session
  // reused from before, the operation may start again on a fresh one.
  bool Stale = false;
  // The core may hold a stored file whole (it accepted the store and every
  // byte went) but never said that it failed nor, settled, that it took it;
  // or it took its success back in the settle.
  bool SentNotConfirmed = false;
  bool TookBack = false;
  // The transfer's data connection is in use (its preliminary reply came).
  bool DataStarted = false;
  // The first whole reply the core sent before it was asked, when one did.
  std::optional<TReply> Unasked;
  // The installer cancelled, the client went, or the bound passed.
  bool Stopped = false;
  Session& Control() { return *session_; }

  // Runs the window's events once: false once the installer cancelled, the
  // client went, or the bound passed.
  bool Pump() {
    Gui().ProcessMessages();
    if (!*alive_) return Stopped = true, Fail("the client was closed");
    if (BusCancelRequested()) return Stopped = true, Fail("the transfer was cancelled");
    if (boundSeconds_ > 0 && Clock::now() >= bound_) {
      Stopped = true;
      return Fail("the transfer timed out after " + std::to_string(boundSeconds_) + " seconds");
    }
    return true;
  }
  bool Fail(const std::string& why) {
    if (Failure.empty()) Failure = why;
    return false;
  }

  // A TCP connection to `host`:`port`, -1 when none.
  int Connect(const std::string& host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
      Fail("\"" + host + "\" is not an IPv4 address");
      return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      Fail(std::strerror(errno));
      return -1;
    }
    const int error = ConnectWithin(fd, address, kConnectLimit);
    if (error != 0 || !Pump()) {
      ::close(fd);
      if (error == ECANCELED) Fail("the transfer was cancelled");
      Fail("cannot connect to " + host + " port " + std::to_string(port) + ": " + std::strerror(error));
      return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
  }

  // Takes what the control connection has received, without waiting. The
  // core's close or reset ends the connection (Session::Ended) and keeps
  // what came before it to be read.
  void Gather() {
    Session& control = *session_;
    char buffer[4096];
    while (!control.Ended && control.Fd >= 0 && control.Unread.size() < kLongestReplyLine * kMostReplyLines) {
      const ssize_t n = ::recv(control.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        control.Unread.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      control.Ended = true;
      control.EndCause = n == 0 ? "the core closed the connection" : std::string(std::strerror(errno));
    }
  }
  // Why nothing more comes on the control connection.
  std::string EndCause() const {
    const Session& control = *session_;
    if (!control.Ended) return "the core closed the connection";
    return control.EndCause + (control.InReply() ? " in the middle of a reply" : "");
  }

  // A whole reply already received, when there is one; false on a reply that
  // is not one of the protocol.
  bool TakeWaiting(std::optional<TReply>& reply) {
    TReply taken;
    switch (TakeReply(*session_, taken)) {
      case TTake::Whole:
        reply = taken;
        return true;
      case TTake::Partial:
        reply.reset();
        return true;
      case TTake::Malformed:
        break;
    }
    return Fail("the core's reply is not one of the file transfer protocol");
  }

  // The next reply, waiting for it up to the limit's ReplySeconds. A reply
  // the core sent whole before it ended the connection still counts.
  bool Read(TReply& reply) {
    const long seconds = TransferLimits().ReplySeconds;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      std::optional<TReply> waiting;
      if (!TakeWaiting(waiting)) return false;
      if (waiting) {
        reply = *waiting;
        return true;
      }
      if (session_->Ended || session_->Fd < 0) {
        // Ended before any data of this operation moved: nothing of it
        // was done, and a session reused from before may have been ended
        // by the core meanwhile.
        if (!DataStarted) Stale = true;
        return Fail(EndCause());
      }
      pollfd look{session_->Fd, POLLIN, 0};
      if (::poll(&look, 1, kLookMs) > 0) Gather();
      if (!Pump()) return false;
      if (Clock::now() >= deadline) {
        return Fail("the core did not answer within " + std::to_string(seconds) + " seconds");
      }
    }
  }

  // Sends one command line. The core has its turn only once asked: anything
  // it sent since its last reply was read is out of turn, and nothing it
  // says on this connection can be matched to a command any more.
  bool Send(const std::string& command) {
    Gather();
    if (session_->InReply()) {
      Stale = true;
      TReply said;
      said.Line = session_->Unread.substr(0, session_->Unread.find_first_of("\r\n"));
      std::optional<TReply> whole;
      if (TakeWaiting(whole) && whole) Unasked = said = *whole;
      Failure.clear();
      return Fail("the core answered before it was asked: " + Shown(said));
    }
    // A core that closed since its last reply (one that answered the check
    // before this operation and closed) took none of this operation's data:
    // it may start again on a fresh connection.
    if (session_->Ended) Stale = true;
    return SendLine(command);
  }

  // Sends one command line, whatever the core said before it; at once false
  // on a connection the core ended.
  bool SendLine(const std::string& command) {
    if (session_->Ended || session_->Fd < 0) return Fail(EndCause());
    const std::string line = command + "\r\n";
    std::size_t sent = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(TransferLimits().ReplySeconds);
    while (sent < line.size()) {
      pollfd look{session_->Fd, POLLOUT, 0};
      if (::poll(&look, 1, kLookMs) > 0) {
        const ssize_t n =
            ::send(session_->Fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
          return Fail(std::strerror(errno));
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
      if (sent < line.size() && (!Pump() || Clock::now() >= deadline)) {
        return Fail(Failure.empty() ? "the core took no command" : Failure);
      }
    }
    return true;
  }

  // Sends `command` and reads its reply: false when it failed, or when the
  // reply is no refusal (4xx, 5xx) and none of `answers`, so that it
  // answers something else.
  bool Ask(const std::string& command, TReply& reply, std::initializer_list<int> answers) {
    if (!Send(command) || !Read(reply)) return false;
    if (reply.Code >= 400 || std::find(answers.begin(), answers.end(), reply.Code) != answers.end())
      return true;
    Stale = true;
    return Fail("the core's reply does not answer " + command.substr(0, command.find(' ')) + ": " +
                Shown(reply));
  }

  // Opens the data connection of one transfer to the core itself, whatever
  // address its passive reply names: -1 when none.
  int OpenData() {
    TReply reply;
    if (!Ask("EPSV", reply, {229})) return -1;
    std::optional<std::uint16_t> port;
    if (reply.Code == 229) {
      port = ExtendedPassivePort(reply.Line);
    } else if (reply.Code >= 500) {
      if (!Ask("PASV", reply, {227})) return -1;
      if (reply.Code == 227) port = PassivePort(reply.Line);
    }
    if (!port) {
      Fail("the core offered no data connection: " + Shown(reply));
      return -1;
    }
    return Connect(session_->Host, *port);
  }

  // Asks the core a question whose answer is known (NOOP, answered 200)
  // and reads into `before` every reply up to that answer, and those that
  // came with it or behind it: a core answers in turn, so these are what it
  // still had to say before it was asked (or, one reply late, said after
  // the answer). True once all it had to say is known: the answer came, or
  // the core ended the connection after whole replies, before it was asked
  // or without answering (a close and a reset alike: a core's own close
  // turns into a reset when the question reaches it first). False when the
  // answer does not come (the core fell silent, ended the connection in the
  // middle of a reply, or talked on and on); a refusal with no answer after
  // it within the reply limit is NOOP's own, and fails naming it.
  bool RoundTrip(std::vector<TReply>& before) {
    auto takeWaiting = [&] {
      Gather();
      std::optional<TReply> waiting;
      while (TakeWaiting(waiting) && waiting) before.push_back(*waiting);
      return Failure.empty();
    };
    if (!takeWaiting()) return false;
    if (session_->Ended) return EndedWhole();
    if (!SendLine("NOOP")) return false;
    std::optional<TReply> refusal;
    for (;;) {
      TReply reply;
      if (!Read(reply)) {
        if (refusal) {
          Failure.clear();
          return Fail("the core refused NOOP: " + Shown(*refusal));
        }
        if (!session_->Ended || Stopped) return false;
        Failure.clear();
        return EndedWhole();
      }
      if (reply.Code == 200) return takeWaiting();
      before.push_back(reply);
      if (before.size() > kMostReplyLines) return Fail("the core sent reply after reply");
      if (Refusal(reply) && !refusal) refusal = reply;
    }
  }
  // Whether the core, having ended the connection, said all it had to say:
  // it ended after whole replies.
  bool EndedWhole() { return !session_->InReply() || Fail(EndCause()); }

  // Settles a transfer after its final reply (and the `more` replies taken
  // with it) by a round trip: every reply the round trip gathers is the
  // transfer's, and a refusal among them fails the transfer, naming it.
  // Nothing the core said before the answer is left to answer the next
  // command.
  bool Settle(std::vector<TReply> more = {}) {
    if (!RoundTrip(more)) return false;
    for (const TReply& reply : more) {
      if (Success(reply)) continue;
      if (TransferRefusal(reply)) {
        TookBack = true;
        return Fail("the core took back its reply: " + Shown(reply));
      }
      return Fail("the core said more after its reply: " + Shown(reply));
    }
    return true;
  }

  // Whether a session kept from before is still in turn: the round trip's
  // answer is the first thing the core says. Anything before it is a reply
  // read for no command, which must answer nothing: the session is not
  // used then.
  // `late` gets what the core said since its last reply was read: what it
  // had sent before the question, and what came before the answer when the
  // answer came (a refusal without the answer is the question's own).
  bool InTurn(std::vector<TReply>& late) {
    Gather();
    std::optional<TReply> waiting;
    while (TakeWaiting(waiting) && waiting) late.push_back(*waiting);
    std::vector<TReply> before;
    const bool answered = Failure.empty() && RoundTrip(before);
    if (answered) late.insert(late.end(), before.begin(), before.end());
    const bool quiet = answered && late.empty() && !session_->Ended;
    if (!quiet) Trace("TFileTransferClient: the core spoke out of turn since the last transfer");
    Failure.clear();
    Stale = false;
    return quiet;
  }

 private:
  std::shared_ptr<Session> session_;
  std::shared_ptr<bool> alive_;
  long boundSeconds_;
  Clock::time_point bound_;
};

// Connects `session` to `host`:`port` and logs in with the account.
bool OpenSession(TExchange& exchange, const std::string& host, std::uint16_t port, const std::string& user,
                 const std::string& password) {
  Session& control = exchange.Control();
  control.Close();
  if (!SendableText(user) || !SendableText(password)) {
    return exchange.Fail("the account holds a character that cannot be sent");
  }
  const int fd = exchange.Connect(host, port);
  if (fd < 0) return false;
  control.Fd = fd;
  control.Host = host;
  TReply reply;
  if (!exchange.Read(reply)) return false;
  if (reply.Code == 120 && !exchange.Read(reply)) return false;
  if (reply.Code != 220)
    return exchange.Fail("the core at " + host + " refused the connection: " + Shown(reply));
  if (!exchange.Ask("USER " + user, reply, {230, 331})) return false;
  if (reply.Code == 331 && !exchange.Ask("PASS " + password, reply, {230, 202})) return false;
  if (reply.Code != 230 && reply.Code != 202) {
    return exchange.Fail("the core at " + host + " refused the login: " + Shown(reply));
  }
  if (!exchange.Ask("TYPE I", reply, {200})) return false;
  if (reply.Code != 200) return exchange.Fail("the core refused binary transfers: " + Shown(reply));
  return true;
}

// The data connection of a transfer broke (`why`): a core that ends it to
// refuse the transfer says so on the control connection, so its reply is
// read before the cause is named: its refusal, prefixed by `refused`, else
// the broken connection.
bool DataBroke(TExchange& exchange, const std::string& why, const std::string& refused) {
  TReply reply;
  const bool said = exchange.Read(reply);
  if (!said && exchange.Stopped) return false;
  exchange.Failure.clear();
  if (said && Refusal(reply)) return exchange.Fail(refused + Shown(reply));
  return exchange.Fail("the data connection broke: " + why);
}

// Stores `size` bytes of `file` as `remotePath`. Every reply the core sends
// before the data has moved (the data connection closed after the last
// byte) is early: a success then counts for nothing, a refusal ends it.
// Once the core accepted the store and every byte went, it may hold the
// file: only its word that the store failed says it does not; any other
// end leaves it sent, not confirmed.
bool Store(TExchange& exchange, std::FILE* file, std::int64_t size, const std::string& remotePath,
           const std::function<void(std::int64_t)>& onWork) {
  const int data = exchange.OpenData();
  if (data < 0) return false;
  TReply reply;
  if (!exchange.Ask("STOR " + remotePath, reply, {110, 125, 150}) || !Preliminary(reply)) {
    ::close(data);
    return exchange.Fail("the core refused the file: " + Shown(reply));
  }
  exchange.DataStarted = true;
  bool early = false;
  // Replies so far are early; false on a refusal among them, or when the
  // core ended the connection before the data did.
  auto takeEarly = [&] {
    std::optional<TReply> waiting;
    exchange.Gather();
    while (exchange.TakeWaiting(waiting) && waiting) {
      if (Refusal(*waiting)) return exchange.Fail("the core refused the file: " + Shown(*waiting));
      early = early || Success(*waiting);
    }
    if (exchange.Control().Ended) return exchange.Fail(exchange.EndCause());
    return exchange.Failure.empty();
  };
  std::vector<char> buffer(kChunk);
  std::size_t have = 0;
  std::size_t offset = 0;
  bool ended = false;
  std::int64_t sent = 0;
  std::string broke;
  TLowSpeed speed;
  bool moved = takeEarly();
  while (moved) {
    if (offset == have && !ended) {
      have = std::fread(buffer.data(), 1, buffer.size(), file);
      offset = 0;
      ended = have == 0;
      if (ended && std::ferror(file)) moved = exchange.Fail("the local file could not be read");
    }
    if (offset == have && ended) break;
    pollfd look{data, POLLOUT, 0};
    if (::poll(&look, 1, kLookMs) > 0) {
      const ssize_t n = ::send(data, buffer.data() + offset, have - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        broke = std::strerror(errno);
        break;
      }
      if (n > 0) {
        offset += static_cast<std::size_t>(n);
        sent += n;
        if (onWork) onWork(sent);
      }
    }
    moved = takeEarly() && exchange.Pump();
    if (moved && !speed.Check(sent)) moved = exchange.Fail(TLowSpeed::Problem());
  }
  // The last look before the data ends: what came until now came early.
  moved = moved && broke.empty() && takeEarly();
  ::close(data);
  if (!broke.empty()) {
    return DataBroke(exchange, broke + " after " + std::to_string(sent) + " bytes",
                     "the core refused the file: ");
  }
  if (!moved) return false;
  if (size >= 0 && sent != size) {
    return exchange.Fail("only " + std::to_string(sent) + " of " + std::to_string(size) + " bytes were sent");
  }
  if (early) Trace("TFileTransferClient: a success before the data had moved counts for nothing");
  // From here the core may hold the whole file.
  auto unconfirmed = [&exchange] {
    exchange.SentNotConfirmed = true;
    exchange.Failure = "sent, not confirmed: " + exchange.Failure;
    return false;
  };
  if (!exchange.Read(reply)) return unconfirmed();
  if (Refusal(reply)) return exchange.Fail("the core refused the file: " + Shown(reply));
  if (!TransferComplete(reply)) {
    exchange.Fail("the core did not confirm the file: " + Shown(reply));
    return unconfirmed();
  }
  if (exchange.Settle()) return true;
  if (exchange.TookBack) return false;
  return unconfirmed();
}

// Fetches `remotePath` into `file`, at most `maxBytes` bytes (when not
// negative). Whole only on the core's final success, settled, after the data
// connection closed, and at the length it announced, by SIZE or in its
// preliminary reply (both, when it gives both; where it gives neither, the
// protocol's own end is the file's).
bool Retrieve(TExchange& exchange, std::FILE* file, const std::string& remotePath, std::int64_t maxBytes,
              const std::function<void(std::int64_t)>& onWork) {
  const std::string larger = "the file is larger than " + std::to_string(maxBytes) + " bytes";
  TReply reply;
  if (!exchange.Ask("SIZE " + remotePath, reply, {213})) return false;
  const std::optional<std::int64_t> sized = SizeReplyLength(reply);
  if (sized && maxBytes >= 0 && *sized > maxBytes) return exchange.Fail(larger);
  const int data = exchange.OpenData();
  if (data < 0) return false;
  if (!exchange.Ask("RETR " + remotePath, reply, {110, 125, 150}) || !Preliminary(reply)) {
    ::close(data);
    return exchange.Fail("the core refused the file: " + Shown(reply));
  }
  exchange.DataStarted = true;
  const std::optional<std::int64_t> announced = AnnouncedLength(reply);
  // A download's final reply may come while its last bytes are still on
  // their way, and the core may end the control connection behind it: the
  // replies are kept until the data has ended.
  std::vector<TReply> replies;
  auto takeReplies = [&] {
    std::optional<TReply> waiting;
    exchange.Gather();
    while (exchange.TakeWaiting(waiting) && waiting) {
      if (Refusal(*waiting)) return exchange.Fail("the core stopped sending the file: " + Shown(*waiting));
      if (!Preliminary(*waiting)) replies.push_back(*waiting);
      // A core that talks on and on while it sends is no core to trust.
      if (replies.size() > kMostReplyLines) return exchange.Fail("the core sent reply after reply");
    }
    return exchange.Failure.empty();
  };
  std::vector<char> buffer(kChunk);
  std::int64_t received = 0;
  TLowSpeed speed;
  bool whole = false;
  std::string broke;
  bool going = takeReplies();
  while (going) {
    pollfd look{data, POLLIN, 0};
    if (::poll(&look, 1, kLookMs) > 0) {
      const ssize_t n = ::recv(data, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n == 0) {
        whole = true;
        break;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        broke = std::strerror(errno);
        break;
      }
      if (n > 0) {
        if (maxBytes >= 0 && received + n > maxBytes) {
          going = exchange.Fail(larger);
          break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), file) != static_cast<std::size_t>(n)) {
          going = exchange.Fail("the local file could not be written");
          break;
        }
        received += n;
        if (onWork) onWork(received);
      }
    }
    going = takeReplies() && exchange.Pump();
    if (going && !speed.Check(received)) going = exchange.Fail(TLowSpeed::Problem());
  }
  ::close(data);
  if (!broke.empty()) {
    // A refusal among what came before is the cause.
    if (!takeReplies()) return false;
    if (!replies.empty()) return exchange.Fail("the data connection broke: " + broke);
    return DataBroke(exchange, broke + " after " + std::to_string(received) + " bytes",
                     "the core stopped sending the file: ");
  }
  if (!whole || !takeReplies()) return false;
  if (replies.empty()) {
    if (!exchange.Read(reply)) return false;
    replies.push_back(reply);
  }
  if (!TransferComplete(replies.front())) {
    return exchange.Fail("the core did not confirm the file: " + Shown(replies.front()));
  }
  for (const std::optional<std::int64_t>& length : {sized, announced}) {
    if (length && *length != received) {
      return exchange.Fail("only " + std::to_string(received) + " of the " + std::to_string(*length) +
                           " bytes the core announced arrived");
    }
  }
  return exchange.Settle(std::vector<TReply>(replies.begin() + 1, replies.end()));
}

// Runs `transfer` on `session`, logged in to `host` with the account first
// when the core closed it or spoke out of turn since its last reply (a round
// trip asks it before the session is used again). A refusal the core sends
// after a transfer's settle, before this transfer's first command is
// answered (it said it late, or behind the answer to a later question), is
// that transfer's: it is told, and this operation does nothing. A transfer
// that a reply it never asked for upset on a session reused from before
// starts again, once, on a fresh one. The failure ("" on success), without
// the password.
std::string OnReadySession(const std::shared_ptr<Session>& session, const std::shared_ptr<bool>& alive,
                           long boundSeconds, const std::string& host, std::uint16_t port,
                           const std::string& user, const std::string& password,
                           const std::function<bool(TExchange&)>& transfer, bool* sentNotConfirmed,
                           const std::string& remotePath) {
  for (int attempt = 0;; ++attempt) {
    TExchange exchange(session, alive, boundSeconds);
    const std::string settled = session->Settled;
    auto refusedAfterSettle = [&](const TReply& reply) {
      session->Close();
      return Masked("the core refused " + settled + " after it had confirmed it: " + Shown(reply) +
                        "; nothing more was done",
                    {&password});
    };
    std::vector<TReply> late;
    // (A core that answered the question and closed is no session to reuse.)
    const bool reused = session->Fd >= 0 && exchange.InTurn(late);
    exchange.Failure.clear();
    // A refusal since the last transfer's settle is that transfer's (a
    // closing word, 421, is the connection's).
    for (const TReply& reply : late) {
      if (TransferRefusal(reply) && !settled.empty()) return refusedAfterSettle(reply);
    }
    if (!reused && !OpenSession(exchange, host, port, user, password))
      return Masked(exchange.Failure, {&password});
    if (transfer(exchange)) {
      session->Settled = remotePath;
      return {};
    }
    if (sentNotConfirmed) *sentNotConfirmed = exchange.SentNotConfirmed;
    // The core's refusal of the last transfer, said behind the answer to
    // the question before this one.
    if (reused && exchange.Unasked && TransferRefusal(*exchange.Unasked) && !exchange.DataStarted &&
        !settled.empty()) {
      return refusedAfterSettle(*exchange.Unasked);
    }
    if (!exchange.Stale || !reused || attempt > 0) return Masked(exchange.Failure, {&password});
    Trace("TFileTransferClient: " + Masked(exchange.Failure, {&password}) +
          "; once more on a new connection");
  }
}

}  // namespace

TTransferLimits& TransferLimits() {
  static TTransferLimits limits;
  return limits;
}

TFileTransferClient::TFileTransferClient() : session_(std::make_shared<Session>()) {}

TFileTransferClient::~TFileTransferClient() { *alive_ = false; }

bool TFileTransferClient::Run(const std::function<std::string()>& operation) {
  if (busy_) {
    lastError_ = "another transfer is running";
    return false;
  }
  // A gateway is reached only by the command that owns the program.
  if (!BusExchangePermitted("a gateway file transfer")) {
    lastError_ = "no command runs";
    return false;
  }
  const std::shared_ptr<bool> alive = alive_;
  busy_ = true;
  const std::string failure = operation();
  // The events that ran meanwhile may have ended the client.
  if (!*alive) return false;
  busy_ = false;
  if (closeAfterTransfer_) {
    // A logout came while the transfer ran: the connection goes now.
    closeAfterTransfer_ = false;
    session_->Close();
  }
  lastError_ = failure;
  if (!failure.empty()) Trace("TFileTransferClient: " + lastError_);
  return failure.empty();
}

bool TFileTransferClient::Login(const std::string& host, std::uint16_t port, const std::string& user,
                                const std::string& password) {
  if (busy_) {
    lastError_ = "another transfer is running";
    return false;
  }
  Logout();
  port_ = port;
  const std::shared_ptr<Session> session = session_;
  const std::shared_ptr<bool> alive = alive_;
  const bool ok = Run([=] {
    TExchange exchange(session, alive, 0);
    OpenSession(exchange, host, port, user, password);
    return Masked(exchange.Failure, {&password});
  });
  if (ok) {
    host_ = host;
    user_ = user;
    password_ = password;
  }
  return ok;
}

bool TFileTransferClient::Upload(const std::string& localFile, const std::string& remotePath) {
  if (!SafeRemotePath(remotePath)) {
    lastError_ = "the remote name is not a plain relative path";
    return false;
  }
  if (!LoggedIn()) {
    lastError_ = "not logged in";
    return false;
  }
  if (busy_) {
    lastError_ = "another transfer is running";
    return false;
  }
  const bool empty = localFile == "nul:";
  std::FILE* file = empty ? std::fopen("/dev/null", "rb") : std::fopen(localFile.c_str(), "rb");
  if (!file) {
    lastError_ = "cannot open " + localFile;
    return false;
  }
  std::error_code error;
  const std::uintmax_t bytes = empty ? 0 : std::filesystem::file_size(localFile, error);
  const std::int64_t size = error ? -1 : static_cast<std::int64_t>(bytes);
  const std::shared_ptr<Session> session = session_;
  const std::shared_ptr<bool> alive = alive_;
  const std::function<void(std::int64_t)> onWork = OnWork;
  const std::string host = host_, user = user_, password = password_;
  const std::uint16_t port = port_;
  sentNotConfirmed_ = false;
  const auto sentNotConfirmed = std::make_shared<bool>(false);
  const bool ok = Run([=] {
    return OnReadySession(
        session, alive, 0, host, port, user, password,
        [&](TExchange& exchange) {
          std::rewind(file);
          return Store(exchange, file, size, remotePath, onWork);
        },
        sentNotConfirmed.get(), remotePath);
  });
  if (*alive) sentNotConfirmed_ = !ok && *sentNotConfirmed;
  std::fclose(file);
  return ok;
}

bool TFileTransferClient::Download(const std::string& localFile, const std::string& remotePath,
                                   const std::string& host, const std::string& user,
                                   const std::string& password, std::int64_t maxBytes) {
  if (!SafeRemotePath(remotePath)) {
    lastError_ = "the remote name is not a plain relative path";
    return false;
  }
  if (busy_) {
    lastError_ = "another transfer is running";
    return false;
  }
  const std::string from = host.empty() ? host_ : host;
  if (from.empty()) {
    lastError_ = "no host";
    return false;
  }
  std::FILE* file = std::fopen(localFile.c_str(), "wb");
  if (!file) {
    lastError_ = "cannot write " + localFile;
    return false;
  }
  // Another host or account than the login's takes a session of its own.
  const bool own = from != host_ || (!user.empty() && (user != user_ || password != password_));
  const std::shared_ptr<Session> session = own ? std::make_shared<Session>() : session_;
  const std::shared_ptr<bool> alive = alive_;
  const std::function<void(std::int64_t)> onWork = OnWork;
  const std::string account = user.empty() ? user_ : user;
  const std::string secret = user.empty() ? password_ : password;
  const std::string loginSecret = password_;
  const std::uint16_t port = port_;
  const long bound = maxBytes >= 0 ? TransferLimits().CappedDownloadSeconds : 0;
  bool ok = Run([=] {
    const std::string failure = OnReadySession(
        session, alive, bound, from, port, account, secret,
        [&](TExchange& exchange) {
          std::rewind(file);
          return ::ftruncate(::fileno(file), 0) == 0 ? Retrieve(exchange, file, remotePath, maxBytes, onWork)
                                                     : exchange.Fail("the local file could not be written");
        },
        nullptr, remotePath);
    return Masked(failure, {&loginSecret});
  });
  if (own) session->Close();
  const bool closed = std::fclose(file) == 0;
  if (ok && !closed) {
    ok = false;
    if (*alive) lastError_ = "cannot write " + localFile;
  }
  if (!ok) std::filesystem::remove(localFile);
  return ok;
}

void TFileTransferClient::Logout() {
  if (busy_) {
    closeAfterTransfer_ = true;
  } else {
    session_->Close();
  }
  host_.clear();
  user_.clear();
  password_.clear();
}
