// A minimal file-transfer server for tests: listens on a loopback address at
// an ephemeral (or given) port, takes one account, keeps the stored files in
// memory, and serves the commands the program's client uses (login, passive
// mode, store, retrieve, size). Each control connection has its own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class FtpServer {
 public:
  // Listens on `address`:`port` (0: any free port). Port() is 0 when that failed.
  FtpServer(std::string user, std::string password, const std::string& address = "127.0.0.1",
            std::uint16_t port = 0);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  std::uint16_t Port() const { return port_; }

  // The stored files by path, and one put there by the test.
  std::map<std::string, std::string> Files() const;
  bool HasFile(const std::string& path) const;
  std::string File(const std::string& path) const;
  void PutFile(const std::string& path, const std::string& content);
  // Paths in the order they were stored.
  std::vector<std::string> StoreOrder() const;
  // Logins accepted and refused so far.
  int Logins() const { return logins_; }
  int RefusedLogins() const { return refused_; }
  // Every command line received, passwords hidden ("PASS ***").
  std::vector<std::string> Commands() const;

  // A server that stalls, set before the transfer: a retrieve sends only
  // its first RetrieveStallAfter bytes, a store stops reading after
  // StoreStallAfter bytes. Either then holds the data connection open,
  // sending and reading nothing, until the client lets it go; OnStall runs
  // on the server's thread as it goes quiet.
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> RetrieveStallAfter{kNever};
  std::atomic<std::size_t> StoreStallAfter{kNever};
  std::function<void()> OnStall;
  // A server that drips a retrieve, set before the transfer: when not 0, a
  // file is sent one byte at a time at about this many bytes a second (the
  // drip ends early when the client lets the connection go).
  std::atomic<std::size_t> RetrieveBytesPerSecond{0};

  // A server that keeps to no turn, set before the transfer: its replies to
  // the store or retrieve of `Path` (every path when empty).
  struct TReplyFaults {
    std::string Path;
    // The success sent with the preliminary reply, in one send, before the
    // data moves.
    bool SuccessWithPreliminary = false;
    // The reply after the data, instead of the success ("" keeps it).
    std::string AfterData;
    // The reply after the data sent twice.
    bool AfterDataTwice = false;
    // Sent unasked right after the next passive reply.
    std::string AfterPassive;
    // The reply to the store command instead of "150" ("" keeps it).
    std::string StoreReply;
    // A retrieve sends only the first half of the file.
    bool HalfFile = false;
    // SIZE is refused; the preliminary reply to a retrieve names the length.
    bool SizeInPreliminary = false;
    // SIZE is refused and the preliminary reply names no length: the file
    // ends where the data connection closes.
    bool NoLength = false;
    // One more reply, `Word`, said at `Moment` of the transfer, `DelayMs`
    // milliseconds away from what it follows or precedes: right after the
    // preliminary reply (before the data moves); after the data connection
    // closed and before the final reply; in one send with the final reply;
    // cut, its first half with the final reply and the rest later; or after
    // the final reply. The server reads its next command only after it.
    // Without a word, the final reply comes DelayMs after the data. Behind:
    // the word goes in one send with the `Behind`th reply the server sends
    // on that connection after the final reply (a core that answers the
    // next command before its own word on the transfer).
    enum class TMoment { None, BeforeData, BeforeFinal, WithFinal, CutAfterFinal, AfterFinal, Behind };
    TMoment Moment = TMoment::None;
    std::string Word;
    int DelayMs = 0;
    int Behind = 1;
    // What becomes of the final reply of a transfer whose data went through
    // (a store's file is kept whatever becomes of it): sent, lost, or cut
    // (its first half sent, the rest never); and how the control connection
    // ends there, after what was sent of it: kept open, closed, or reset.
    enum class TFinal { Sent, Lost, Cut };
    TFinal Final = TFinal::Sent;
    enum class TEnd { Open, Close, Reset };
    TEnd End = TEnd::Open;
    // A store refused mid-data: once RefuseAfter bytes came, the server
    // says Refusal and aborts the data connection (a reset), or aborts it
    // first and says Refusal DelayMs later when AbortFirst. Nothing is
    // stored.
    std::size_t RefuseAfter = kNever;
    std::string Refusal = "452 Insufficient storage space";
    bool AbortFirst = false;
  };
  void SetReplyFaults(const TReplyFaults& faults);

 private:
  void AcceptLoop();
  // The faults for a transfer of `path`; none when they name another.
  TReplyFaults FaultsFor(const std::string& path) const;
  void Serve(int control);
  // Sends the final reply `final` of a transfer with `faults`' word around it
  // (not its Behind moment, which the session keeps); true when the
  // connection is to end there (a reset is set up on `control`).
  bool Finish(int control, const std::string& final, const TReplyFaults& faults);

  std::string user_;
  std::string password_;
  std::string address_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> logins_{0};
  std::atomic<int> refused_{0};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> order_;
  std::vector<std::string> commands_;
  std::vector<int> controls_;
  TReplyFaults faults_;
  std::vector<std::thread> sessions_;
  std::thread acceptor_;

 public:
  // A server whose answer to one NOOP is faulted, set before the transfers:
  // the `Nth` NOOP it receives from now on (counted from 1 over every
  // connection; 0: none) is answered with `Reply` ("" answers nothing)
  // `DelayMs` late, and the connection is closed right after it when
  // `Close`. `answer`, when given, follows `Reply` `answerDelayMs` later (a
  // word on the transfer before a late answer to the NOOP).
  struct TNoopFault {
    int Nth = 0;
    std::string Reply;
    int DelayMs = 0;
    bool Close = false;
  };
  void SetNoopFault(const TNoopFault& fault, const std::string& answer = {}, int answerDelayMs = 0);
  // The NOOPs received since the fault was set.
  int Noops() const { return noops_; }
  // The welcome each connection gets, set before it connects ("" keeps
  // "220 ready"); its line ends as given.
  void SetWelcome(const std::string& welcome);

 private:
  // Answers the NOOP just read when it is the faulted one: true then, with
  // `close` set when the connection is to end.
  bool FaultedNoop(int control, bool& close);
  TNoopFault noopFault_;
  std::string noopAnswer_;
  int noopAnswerDelayMs_ = 0;
  std::atomic<int> noops_{0};
  std::string welcome_;
};

}  // namespace sim
