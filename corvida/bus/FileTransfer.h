// The file-transfer client of the gateway cores (the file transfer protocol
// over plain sockets): a login that names the core later uploads go to,
// uploads, downloads and a progress report. One client holds one control
// connection, reused between calls while the core keeps to its turn. The
// account password is never traced nor shown. Transfers go straight to the
// core, whatever proxy the environment names. A transfer counts as done only
// on the core's final reply to it, read after the data has moved: a success
// the core sends before that, pipelined or early, counts for nothing. The
// final reply is settled by a round trip: every reply before the answer to a
// question asked after it (or with it, or before the core ended the
// connection after whole replies) is the transfer's, and a refusal among them fails
// it; a reply read for no command never answers the next, and a refusal
// read so fails the operation that reads it, naming the transfer it
// belongs to. A connection the core closed is opened again by the next
// operation, at once. GUI thread only.
// A transfer returns when it is done, but the GUI thread's events keep
// running meanwhile (the window stays alive); it ends early when the
// installer cancels (BusWait.h) or the server moves too little for too long.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The low-speed limit of every transfer: fewer than BytesPerSecond bytes a
// second for Seconds seconds in a row ends it. A download capped in size (a
// set-up file, small by nature) also ends when it has taken
// CappedDownloadSeconds in all, however steadily a server drips it. A core
// that does not answer a command within ReplySeconds ends the operation.
// Tests shorten the times.
struct TTransferLimits {
  long BytesPerSecond = 100;
  long Seconds = 30;
  long CappedDownloadSeconds = 30;
  long ReplySeconds = 20;
};
TTransferLimits& TransferLimits();

class TFileTransferClient {
 public:
  TFileTransferClient();
  ~TFileTransferClient();
  TFileTransferClient(const TFileTransferClient&) = delete;
  TFileTransferClient& operator=(const TFileTransferClient&) = delete;

  // Logs in to the server at `host` (dotted IPv4) on `port`: true when it
  // accepted the account. The host and account are kept for Upload.
  bool Login(const std::string& host, std::uint16_t port, const std::string& user,
             const std::string& password);
  // Stores the local file `localFile` under `remotePath` (relative to the
  // login folder) on the server logged in to; the local name "nul:" stores an
  // empty file. True only when every byte went up and the server's final
  // reply, read after that and settled, is a success.
  bool Upload(const std::string& localFile, const std::string& remotePath);
  // Fetches `remotePath` from `host` (the logged-in host when empty) into
  // `localFile`, with the account of the login unless `user` is given. True
  // only when the server's final reply, settled, says the file was sent and
  // as many bytes arrived as the server announced for it (where it announced
  // none, the data connection closed before that reply makes the file
  // whole); a failed fetch leaves no local file. A
  // file of more than `maxBytes` bytes (when not negative) is refused, and
  // such a capped download ends after CappedDownloadSeconds.
  bool Download(const std::string& localFile, const std::string& remotePath, const std::string& host = {},
                const std::string& user = {}, const std::string& password = {}, std::int64_t maxBytes = -1);
  // Forgets the login and closes the connection (once a running transfer
  // has ended).
  void Logout();
  // Whether a transfer is running (events run meanwhile; a second transfer
  // on this client is refused).
  bool Busy() const { return busy_; }

  bool LoggedIn() const { return !host_.empty(); }
  const std::string& Host() const { return host_; }
  // Why the last operation failed ("" after a success); never holds the
  // password.
  const std::string& LastError() const { return lastError_; }
  // Whether the last Upload failed after the server accepted the store and
  // every byte of the file went, without the server saying that the store
  // failed (its final reply lost, cut or unsettled, the connection ended
  // before it): the server may hold the file and act on it.
  // LastError then begins "sent, not confirmed".
  bool SentNotConfirmed() const { return sentNotConfirmed_; }

  // Progress of a running transfer: the bytes moved so far.
  std::function<void(std::int64_t bytes)> OnWork;

  // One control connection and what it has received but not yet read.
  struct Session;

 private:
  // Runs `operation` as the one transfer of this client: refused while
  // another runs; LastError set from what it answers ("" on success). The
  // client may be gone when it returns (the events that ran meanwhile may
  // have ended it): nothing of it is touched then.
  bool Run(const std::function<std::string()>& operation);
  // The session of the login, connected and logged in again when the core
  // closed it or spoke out of turn since; "" or why not.
  std::string ReadySession();

  std::shared_ptr<Session> session_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string host_;
  std::uint16_t port_ = 21;
  std::string user_;
  std::string password_;
  std::string lastError_;
  bool busy_ = false;
  bool closeAfterTransfer_ = false;
  bool sentNotConfirmed_ = false;
};
