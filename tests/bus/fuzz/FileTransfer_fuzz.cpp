// Fuzz target: the file-transfer client against a server on loopback that
// answers whatever the input says, as anything at a core's address may. The
// first byte picks what the client does after its login: nothing more;
// store a file; fetch a set-up file capped in size; or fetch one without a
// cap. The rest, cut at each 0xFF byte, is what the server sends on each
// data connection, then its greeting, then one reply per command in order
// (sent anyway when the client has said nothing for a moment; the one
// control connection closes when they run out). In a reply 0xFE stands for
// the server's data port and 0xFD for its passive address
// ("127,0,0,1,hi,lo"). What the client counts as done must rest on the
// server's own success: a login's 230 or a success after the greeting; a
// store's 226 or 250 on a line the server began after the data of the
// store had ended (a success sent before, pipelined or unasked, counts for
// nothing), with exactly the file's bytes moved; a fetch's 226 or 250 sent
// after the fetch was asked, with every byte the server sent; and either
// settled by a round trip (a 200 sent after the client asked NOOP) or by the
// server's close of the control connection after it said all it had. Its
// commands name only the file asked for; a failed fetch leaves no file, a
// capped one never more than the cap.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvida/bus/FileTransfer.h"
#include "tests/support/FuzzScratch.h"

namespace {

constexpr char kUser[] = "Norvik";
constexpr char kPassword[] = "qarmuno417";
constexpr char kStored[] = "update/status.log";
constexpr char kFetched[] = "configuration/setup_ip.xml";
const std::string kContent = "package";
constexpr std::int64_t kCap = 64;
// How long the client may say nothing before the server goes on.
constexpr int kIdleMs = 5;

int Listener(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
  socklen_t size = sizeof local;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(local.sin_port);
  return fd;
}

// A command the server received and the replies it sent after it.
struct TExchange {
  std::string Command;
  std::vector<std::string> Replies;
};

// The server: one thread that polls the control and data connections.
class ScriptedServer {
 public:
  ScriptedServer(std::string data, std::vector<std::string> replies)
      : data_(std::move(data)), replies_(std::move(replies)) {
    listener_ = Listener(port_);
    dataListener_ = Listener(dataPort_);
    if (listener_ >= 0 && dataListener_ >= 0 && ::pipe2(wake_, O_CLOEXEC) == 0) {
      thread_ = std::thread([this] { Run(); });
    }
  }
  ~ScriptedServer() {
    Stop();
    for (int fd : {listener_, dataListener_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void Stop() {
    stop_ = true;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
  }
  bool Ready() const { return thread_.joinable() || stop_; }
  std::uint16_t Port() const { return port_; }

  // After Stop.
  std::vector<TExchange> Exchanges;
  std::string Received;  // the bytes of every data connection
  bool DataConnected = false;
  // Every reply byte sent, in order, and how many had been sent when a data
  // connection last ended on the client's side (npos: none did).
  std::string Sent;
  std::size_t DataEndedAt = std::string::npos;
  // The server closed the control connection (its replies ran out, or the
  // client closed it).
  bool HungUp = false;

 private:
  std::string Expand(const std::string& reply) const {
    std::string text;
    for (char c : reply) {
      if (c == '\xFE') {
        text += std::to_string(dataPort_);
      } else if (c == '\xFD') {
        text += "127,0,0,1," + std::to_string(dataPort_ >> 8) + "," + std::to_string(dataPort_ & 255);
      } else {
        text += c;
      }
    }
    return text;
  }

  void Run() {
    int control = -1;
    bool controlDone = false;
    std::size_t next = 0;
    std::string pending;
    std::vector<int> data;
    Exchanges.push_back({"", {}});  // the greeting
    // The end of the one control connection: a second one is refused.
    auto hangUp = [&] {
      HungUp = true;
      ::close(control);
      control = -1;
      controlDone = true;
      ::close(listener_);
      listener_ = -1;
    };
    auto reply = [&] {
      if (next >= replies_.size()) {
        hangUp();
        return;
      }
      const std::string text = Expand(replies_[next++]);
      Exchanges.back().Replies.push_back(text);
      Sent += text;
      (void)!::send(control, text.data(), text.size(), MSG_NOSIGNAL);
    };
    while (!stop_) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}};
      if (control < 0 && !controlDone) fds.push_back({listener_, POLLIN, 0});
      if (control >= 0) fds.push_back({control, POLLIN, 0});
      fds.push_back({dataListener_, POLLIN, 0});
      for (int fd : data) fds.push_back({fd, POLLIN, 0});
      const int ready = ::poll(fds.data(), fds.size(), kIdleMs);
      if (ready == 0) {
        // The client waits for something: the next reply that says
        // anything, or the end.
        while (next < replies_.size() && replies_[next].empty()) ++next;
        if (control >= 0) reply();
        continue;
      }
      for (const pollfd& p : fds) {
        if (p.revents == 0 || p.fd == wake_[0]) continue;
        if (p.fd == listener_) {
          control = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
          if (control >= 0) reply();
        } else if (p.fd == control) {
          char buffer[1024];
          const ssize_t n = ::recv(control, buffer, sizeof buffer, 0);
          if (n <= 0) {
            hangUp();
            continue;
          }
          pending.append(buffer, static_cast<std::size_t>(n));
          for (std::size_t end = pending.find("\r\n"); end != std::string::npos && control >= 0;
               end = pending.find("\r\n")) {
            Exchanges.push_back({pending.substr(0, end), {}});
            pending.erase(0, end + 2);
            reply();
          }
        } else if (p.fd == dataListener_) {
          const int fd = ::accept4(dataListener_, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd < 0) continue;
          DataConnected = true;
          (void)!::send(fd, data_.data(), data_.size(), MSG_NOSIGNAL);
          ::shutdown(fd, SHUT_WR);
          data.push_back(fd);
        } else {
          char buffer[4096];
          const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
          if (n > 0) {
            Received.append(buffer, static_cast<std::size_t>(n));
          } else {
            DataEndedAt = Sent.size();
            ::close(p.fd);
            std::erase(data, p.fd);
          }
        }
      }
    }
    if (control >= 0) ::close(control);
    for (int fd : data) ::close(fd);
  }

  std::string data_;
  std::vector<std::string> replies_;
  int listener_ = -1;
  int dataListener_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t dataPort_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The replies sent after one command, as one text.
std::string RepliesText(const TExchange& exchange) {
  std::string text;
  for (const std::string& reply : exchange.Replies) text += reply;
  return text;
}

// The lines of every reply sent, in order.
std::vector<std::string> ReplyLines(const std::vector<TExchange>& exchanges) {
  std::string stream;
  for (const TExchange& exchange : exchanges) {
    for (const std::string& reply : exchange.Replies) stream += reply;
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < stream.size();) {
    const std::size_t end = stream.find('\n', start);
    lines.push_back(stream.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The lines of `stream` that begin at byte `from` or later.
std::vector<std::string> LinesFrom(const std::string& stream, std::size_t from) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < stream.size();) {
    const std::size_t end = stream.find('\n', start);
    if (start >= from)
      lines.push_back(stream.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Whether one of `lines` from the `from`th on begins with one of `codes`.
bool Sent(const std::vector<std::string>& lines, std::size_t from, std::initializer_list<const char*> codes) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    for (const char* code : codes) {
      if (lines[i].rfind(code, 0) == 0) return true;
    }
  }
  return false;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The files of this process, gone when it ends.
  static const struct TFolder {
    TFolder() {
      std::filesystem::create_directories(path);
      std::ofstream(path / "package", std::ios::binary) << kContent;
      // Nothing hangs for long, whatever the server leaves unsaid.
      TransferLimits().Seconds = 1;
      TransferLimits().CappedDownloadSeconds = 2;
      // A reply the server never sends (a connection the kernel left without
      // a peer) ends the operation well inside the fuzzer's time-out.
      TransferLimits().ReplySeconds = 2;
    }
    ~TFolder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
    TFuzzScratch scratch{"ftp"};
    std::filesystem::path path = scratch.Path();
  } files;
  const std::filesystem::path& folder = files.path;
  if (size == 0) return 0;
  const int operation = data[0] % 4;
  std::vector<std::string> parts(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  ScriptedServer server(parts[0], std::vector<std::string>(parts.begin() + 1, parts.end()));
  if (!server.Ready()) return 0;
  const std::filesystem::path local = folder / "fetched";
  std::filesystem::remove(local);

  TFileTransferClient client;
  const bool loggedIn = client.Login("127.0.0.1", server.Port(), kUser, kPassword);
  bool done = false;
  if (operation == 1) done = client.Upload((folder / "package").string(), kStored);
  if (operation >= 2) {
    done = client.Download(local.string(), kFetched, {}, {}, {}, operation == 2 ? kCap : -1);
  }
  server.Stop();

  // Replies and commands cross at any time: the client's success must be in
  // what was sent, whenever it was. A login's is 230 (also as the greeting)
  // or a success after the greeting; a transfer's 226 or 250.
  const std::vector<std::string> lines = ReplyLines(server.Exchanges);
  if (loggedIn && !Sent(lines, 0, {"230"}) && !Sent(lines, 1, {"2"})) std::abort();
  for (const TExchange& exchange : server.Exchanges) {
    const std::string& command = exchange.Command;
    if (command.rfind("STOR ", 0) == 0 && command.substr(5) != kStored) std::abort();
    if (command.rfind("RETR ", 0) == 0 && command.substr(5) != kFetched) std::abort();
  }
  if (operation == 1 && done) {
    // The success of a store comes after its data, on a line of its own.
    if (!server.DataConnected || server.Received != kContent || server.DataEndedAt == std::string::npos) {
      std::abort();
    }
    if (!Sent(LinesFrom(server.Sent, server.DataEndedAt), 0, {"226", "250"})) std::abort();
  }
  if (operation >= 2) {
    const bool exists = std::filesystem::exists(local);
    if (!done && exists) std::abort();
    if (done) {
      // The fetch's success comes after it was asked for.
      std::vector<std::string> afterFetch;
      bool asked = false;
      for (const TExchange& exchange : server.Exchanges) {
        asked = asked || exchange.Command.rfind("RETR ", 0) == 0;
        if (!asked) continue;
        const std::vector<std::string> replyLines = LinesFrom(RepliesText(exchange), 0);
        afterFetch.insert(afterFetch.end(), replyLines.begin(), replyLines.end());
      }
      if (!exists || !server.DataConnected || !Sent(afterFetch, 0, {"226", "250"})) std::abort();
      // Every byte sent.
      const std::string fetched = FileText(local);
      if (fetched != parts[0]) std::abort();
      if (operation == 2 && static_cast<std::int64_t>(fetched.size()) > kCap) std::abort();
    }
  }
  if (operation >= 1 && done) {
    // The transfer was settled: the server answered 200 after NOOP was
    // asked, or closed the connection after it had said all it had.
    bool asked = false;
    bool answered = false;
    for (const TExchange& exchange : server.Exchanges) {
      asked = asked || exchange.Command == "NOOP";
      if (asked) answered = answered || Sent(LinesFrom(RepliesText(exchange), 0), 0, {"200"});
    }
    if (!answered && !server.HungUp) std::abort();
  }
  if (client.LastError().find(kPassword) != std::string::npos) std::abort();
  return 0;
}
