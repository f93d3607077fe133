// The gateway file-transfer client on libcurl's easy interface.
#include "corvida/bus/FileTransfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>

#include "corvida/bus/BusWait.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"

namespace {

// libcurl's global set-up, once per process.
void InitialiseCurl() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

// Path characters that go into the URL as they are; everything else is
// percent-encoded so that a name cannot add commands or leave the path.
bool PlainPathChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
         c == '-' || c == '_';
}

std::string EncodePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : path) {
    if (PlainPathChar(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

// A remote name stays below the login folder: relative, no "." or ".." part.
bool SafeRemotePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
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

int Progress(void* report, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  (void)downTotal;
  (void)upTotal;
  auto* onWork = static_cast<std::function<void(std::int64_t)>*>(report);
  if (*onWork) (*onWork)(static_cast<std::int64_t>(downNow + upNow));
  return 0;
}

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Where a download goes, and how much of it may come.
struct TDownloadTarget {
  std::FILE* File = nullptr;
  std::int64_t Written = 0;
  std::int64_t MaxBytes = -1;  // none when negative
  bool TooLarge = false;
};

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* context) {
  auto* target = static_cast<TDownloadTarget*>(context);
  const std::size_t bytes = size * count;
  if (target->MaxBytes >= 0 && target->Written + static_cast<std::int64_t>(bytes) > target->MaxBytes) {
    target->TooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  const std::size_t written = std::fwrite(data, 1, bytes, target->File);
  target->Written += static_cast<std::int64_t>(written);
  return written;
}

// Why a transfer that libcurl ended well is still not done: it did not come
// from `host` (when dotted IPv4) itself, its last reply was no reply of the
// file-transfer protocol or, for a file moved (`moved`), no success (2xx),
// or fewer than `uploadSize` bytes (when not negative) went up. "" when it
// is done.
std::string ReplyProblem(CURL* curl, const std::string& host, bool moved, std::int64_t uploadSize) {
  long reply = 0;
  char* peer = nullptr;
  curl_off_t sent = 0;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) == 1 &&
      (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &peer) != CURLE_OK || peer == nullptr || host != peer)) {
    return "the reply did not come from " + host;
  }
  const bool confirmed = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK &&
                         (moved ? reply >= 200 && reply <= 299 : reply >= 200 && reply <= 599);
  if (!confirmed) return "the server did not confirm the transfer (reply " + std::to_string(reply) + ")";
  if (uploadSize >= 0 && (curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK ||
                          static_cast<std::int64_t>(sent) != uploadSize)) {
    return "only " + std::to_string(sent) + " of " + std::to_string(uploadSize) + " bytes were sent";
  }
  return {};
}

void Trace(const std::string& text) {
  if (DebugOutputEnabled()) DebugOutput(text.c_str());
}

// Runs the transfer set up on `handle` to its end through `multi`, which
// keeps the connection for the next one; libcurl's result, with the reason
// in `error` when the multi handle itself failed or the installer cancelled.
// The GUI thread's events run between the steps, so the window stays alive.
CURLcode RunTransfer(CURL* handle, CURLM* multi, char* error) {
  // libcurl's own blocking loop may sit out its whole one-second poll before
  // it opens the data connection of a reused control connection, so every
  // download paused that long. This loop lets the library move on after at
  // most kLongestWait, and the window's events run as often.
  constexpr long kLongestWait = 10;  // ms
  CURLMcode state = curl_multi_add_handle(multi, handle);
  int running = 1;
  bool cancelled = false;
  while (state == CURLM_OK) {
    state = curl_multi_perform(multi, &running);
    if (state != CURLM_OK || running == 0) break;
    Gui().ProcessMessages();
    if (BusCancelRequested()) {
      cancelled = true;
      break;
    }
    long wait = -1;
    curl_multi_timeout(multi, &wait);
    if (wait < 0 || wait > kLongestWait) wait = kLongestWait;
    state = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
  }
  CURLcode code = state == CURLM_OK ? CURLE_OK : CURLE_FAILED_INIT;
  if (state != CURLM_OK) std::snprintf(error, CURL_ERROR_SIZE, "%s", curl_multi_strerror(state));
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) code = message->data.result;
  }
  if (cancelled) {
    code = CURLE_ABORTED_BY_CALLBACK;
    std::snprintf(error, CURL_ERROR_SIZE, "%s", "the transfer was cancelled");
  }
  curl_multi_remove_handle(multi, handle);
  return code;
}

}  // namespace

// The transfer handle and the multi handle that drives it and keeps the
// connection between transfers, with what a running transfer reports to; a
// running transfer keeps them, should the client go while its events run.
struct TFileTransferClient::Curl {
  CURL* handle = nullptr;
  CURLM* multi = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  std::function<void(std::int64_t)> progress;
  ~Curl() { Close(); }
  void Close() {
    if (handle) curl_easy_cleanup(handle);
    if (multi) curl_multi_cleanup(multi);
    handle = nullptr;
    multi = nullptr;
  }
};

TTransferLimits& TransferLimits() {
  static TTransferLimits limits;
  return limits;
}

TFileTransferClient::TFileTransferClient() : curl_(std::make_shared<Curl>()) {}

TFileTransferClient::~TFileTransferClient() { *alive_ = false; }

std::string TFileTransferClient::Url(const std::string& host, const std::string& remotePath) const {
  return "ftp://" + host + ":" + std::to_string(port_) + "/" + EncodePath(remotePath);
}

bool TFileTransferClient::EnsureHandle() {
  InitialiseCurl();
  if (!curl_->handle) {
    curl_->handle = curl_easy_init();
    if (curl_->handle) curl_easy_setopt(curl_->handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
  }
  if (!curl_->multi) curl_->multi = curl_multi_init();
  if (!curl_->handle || !curl_->multi) lastError_ = "the transfer library could not start";
  return curl_->handle != nullptr && curl_->multi != nullptr;
}

bool TFileTransferClient::Perform(const std::string& host, const std::string& url, const std::string& user,
                                  const std::string& password, bool moves, long seconds,
                                  std::int64_t uploadSize) {
  if (busy_) {
    lastError_ = "another transfer is running";
    return false;
  }
  if (!EnsureHandle()) return false;
  const std::shared_ptr<Curl> running = curl_;
  const std::shared_ptr<bool> alive = alive_;
  CURL* curl = running->handle;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  // Straight to the core, by the file-transfer protocol only: a proxy that
  // the environment names (ftp_proxy, all_proxy, ...) would receive the
  // account, and its own answer could pass for the core's.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // The data connection goes to the core too, whatever address its passive
  // reply names.
  curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds > 0 ? seconds : 0L);
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 20L);
  // A server that stalls, drips or stops reading ends the transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, TransferLimits().BytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, TransferLimits().Seconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, running->error);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  running->progress = OnWork;
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &running->progress);
  running->error[0] = '\0';
  busy_ = true;
  CURLcode code = RunTransfer(curl, running->multi, running->error);
  // The events that ran meanwhile may have ended the client.
  if (!*alive) return false;
  busy_ = false;
  if (code == CURLE_OK) {
    const std::string refused = ReplyProblem(curl, host, moves, uploadSize);
    if (!refused.empty()) {
      code = CURLE_WEIRD_SERVER_REPLY;
      std::snprintf(running->error, CURL_ERROR_SIZE, "%s", refused.c_str());
    }
  }
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  // Nothing of this transfer may carry into the next one.
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  if (closeAfterTransfer_) {
    // A logout came while the transfer ran: the connection goes now.
    closeAfterTransfer_ = false;
    curl_->Close();
  }
  if (code == CURLE_OK) {
    lastError_.clear();
    return true;
  }
  lastError_ = curl_->error[0] ? curl_->error : curl_easy_strerror(code);
  Trace("TFileTransferClient: " + lastError_);
  return false;
}

bool TFileTransferClient::Login(const std::string& host, std::uint16_t port, const std::string& user,
                                const std::string& password) {
  if (busy_) {
    lastError_ = "another transfer is running";
    return false;
  }
  Logout();
  port_ = port;
  if (!EnsureHandle()) return false;
  curl_easy_setopt(curl_->handle, CURLOPT_NOBODY, 1L);
  // The root folder with no body: the connection and the login, nothing more.
  if (!Perform(host, Url(host, ""), user, password, false)) return false;
  host_ = host;
  user_ = user;
  password_ = password;
  return true;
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
  const auto size = empty ? 0 : std::filesystem::file_size(localFile, error);
  curl_easy_setopt(curl_->handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl_->handle, CURLOPT_READDATA, file);
  curl_easy_setopt(curl_->handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(error ? 0 : size));
  const bool ok = Perform(host_, Url(host_, remotePath), user_, password_, true, 0,
                          error ? -1 : static_cast<std::int64_t>(size));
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
  if (!EnsureHandle()) {
    std::fclose(file);
    std::filesystem::remove(localFile);
    return false;
  }
  TDownloadTarget target{file, 0, maxBytes, false};
  curl_easy_setopt(curl_->handle, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(curl_->handle, CURLOPT_WRITEDATA, &target);
  const std::shared_ptr<bool> alive = alive_;
  const bool ok =
      Perform(from, Url(from, remotePath), user.empty() ? user_ : user, user.empty() ? password_ : password,
              true, maxBytes >= 0 ? TransferLimits().CappedDownloadSeconds : 0);
  const bool closed = std::fclose(file) == 0;
  if (!*alive) {
    std::filesystem::remove(localFile);
    return false;
  }
  if (target.TooLarge) lastError_ = "the file is larger than " + std::to_string(maxBytes) + " bytes";
  if (ok && !closed) lastError_ = "cannot write " + localFile;
  if (!ok || !closed) std::filesystem::remove(localFile);
  return ok && closed;
}

void TFileTransferClient::Logout() {
  if (busy_) {
    closeAfterTransfer_ = true;
  } else {
    curl_->Close();
  }
  host_.clear();
  user_.clear();
  password_.clear();
}
