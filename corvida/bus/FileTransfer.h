// The file-transfer client of the gateway cores (FTP over libcurl): a login
// that names the core later uploads go to, uploads, downloads and a progress
// report. One client holds one connection, reused between calls. The account
// password is never traced. Transfers go straight to the core, whatever
// proxy the environment names, by the file-transfer protocol only, and count
// as done only on the core's own success reply. GUI thread only. A transfer returns when it is
// done, but the GUI thread's events keep running meanwhile (the window stays
// alive); it ends early when the installer cancels (BusWait.h) or the server
// moves too little for too long.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The low-speed limit of every transfer: fewer than BytesPerSecond bytes a
// second for Seconds seconds in a row ends it. A download capped in size (a
// set-up file, small by nature) also ends when it has taken
// CappedDownloadSeconds in all, however steadily a server drips it. Tests
// shorten the times.
struct TTransferLimits {
  long BytesPerSecond = 100;
  long Seconds = 30;
  long CappedDownloadSeconds = 30;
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
  // empty file. True only when the whole file was stored.
  bool Upload(const std::string& localFile, const std::string& remotePath);
  // Fetches `remotePath` from `host` (the logged-in host when empty) into
  // `localFile`, with the account of the login unless `user` is given. True
  // only when the whole file arrived; a failed fetch leaves no local file. A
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

  // Progress of a running transfer: the bytes moved so far.
  std::function<void(std::int64_t bytes)> OnWork;

 private:
  struct Curl;
  bool EnsureHandle();
  // Runs the transfer set up on the handle; true only on the reply of `host`
  // itself: a success when it `moves` a file, and after `uploadSize` bytes
  // went up (when not negative). `seconds` (when above 0) bounds it in all.
  bool Perform(const std::string& host, const std::string& url, const std::string& user,
               const std::string& password, bool moves, long seconds = 0, std::int64_t uploadSize = -1);
  std::string Url(const std::string& host, const std::string& remotePath) const;

  std::shared_ptr<Curl> curl_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string host_;
  std::uint16_t port_ = 21;
  std::string user_;
  std::string password_;
  std::string lastError_;
  bool busy_ = false;
  bool closeAfterTransfer_ = false;
};
