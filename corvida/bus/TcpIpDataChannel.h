// The TCP/IP data channel: the adapter's bytes over a TCP connection to a
// gateway core. A client socket, connected once, then polled every 10 ms by a
// GUI-thread timer; what arrives goes to the receive handlers on the GUI
// thread. A peer that closes or resets the connection is noticed and
// reported as a disconnection.
#pragma once

#include <cstdint>
#include <string>

#include "corvida/bus/DataChannel.h"
#include "platform/GuiThread.h"

class TTCPIPDataChannel : public TDataChannel {
 public:
  static constexpr int kBlockSize = 2048;     // most bytes taken per poll
  static constexpr int kPollIntervalMs = 10;  // poll timer period
  static constexpr std::uint16_t kDefaultPort = 5001;
  // How long a connection attempt may go unanswered: the time a core's bus
  // interface has for its welcome.
  static constexpr int kConnectTimeoutMs = 30000;

  // Makes the socket; Initialised stays false (and LastError holds the
  // system's error number) when that fails.
  TTCPIPDataChannel();
  // Stops polling, shuts the socket down and closes it. A failed close is
  // traced, never thrown.
  ~TTCPIPDataChannel() override;

  bool Setup() override;           // true, no dialog
  bool HasSetupDialog() override;  // false
  // The XML declaration, then "<REMOTE ip=", Ip, " port=", PortText and ">".
  std::string GetConfiguration() override;
  // The first element of the text (declarations and comments skipped) must
  // be REMOTE: Ip and PortText take its ip and port values (absent: empty);
  // true when both are non-empty. Any other element changes nothing: false.
  bool SetConfiguration(const std::string& text) override;
  // Resumes a suspended channel at once. Otherwise connects to Ip (dotted
  // IPv4, no name lookup) on PortText (kDefaultPort when it is not a port
  // number), then polls. The attempt lets the GUI thread's events run and ends
  // after kConnectTimeoutMs without an answer, or when the installer cancels
  // (BusWait.h). A failed attempt leaves a fresh socket for the next one.
  bool Connect() override;
  // Suspends: the connection stays up and the poll goes on, but what arrives
  // meanwhile is read and dropped.
  bool Disconnect() override;
  bool IsConnected() override;
  // Bytes waiting on the socket, at most kBlockSize.
  int InputCount() override;
  // One socket send; true when all bytes were accepted. A short or refused
  // send keeps the error in LastError.
  bool Send(const std::uint8_t* data, int count) override;
  // One socket read when connected: bytes read, 0 when the peer has closed,
  // -1 on an error (nothing waiting included); 0 when not connected.
  int Read(std::uint8_t* buffer, int size) override;

  const std::string& GetIp() const { return Ip; }
  const std::string& GetPortText() const { return PortText; }
  // The port Connect uses for PortText.
  std::uint16_t PortNumber() const;
  int GetLastError() const { return LastError; }
  // Why the last attempt failed or the connection ended; "" when neither.
  const std::string& LastErrorText() const { return lastErrorText_; }

  // One poll, as the timer runs it (public for tests that drive it directly).
  void Poll();

 private:
  bool MakeSocket();
  void CloseSocket();
  void StartPolling();
  void StopPolling();
  // The connection ended (peer closed or reset it, or a send found it gone):
  // polling stops, the channel is closed and the status reported.
  void ConnectionLost(int error);

  int Socket = -1;
  std::string Ip;
  std::string PortText;
  int LastError = 0;
  bool Polling = false;
  bool used_ = false;  // the socket has been through a connection attempt
  GuiThreadServices::TimerId pollTimer_ = 0;
  GuiThreadServices* timerServices_ = nullptr;
  std::string lastErrorText_;
};
