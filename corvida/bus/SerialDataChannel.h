// The serial data channel: the adapter's bytes over a local serial port
// (POSIX termios, 19200 baud, 8 data bits, no parity, 1 stop bit; pseudo-
// terminals work too). A reader thread takes what arrives and posts it to
// the GUI thread, where it reaches the receive handlers; nothing else runs
// on that thread. A line that goes away (device unplugged, peer closed) is
// reported as a disconnection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "corvida/bus/DataChannel.h"

// The serial set-up dialog as the channel sees it: shown modally with
// `portName` preselected; true, with `portName` set to the choice (empty when
// nothing was chosen), when the user confirmed. Installed by the window layer
// (corvida/bus/ui); without one, Setup answers false.
using TSerialSetupDialog = std::function<bool(std::string& portName)>;
void SetSerialSetupDialog(TSerialSetupDialog dialog);

// The user's text for a port at `path` that would not open with the system
// error `error` (an errno value). Missing permission names the "dialout"
// group, whose members may open serial ports; a port in use (EBUSY) names
// `holder` when it is known ("name, process N", SerialPortLock.h).
std::string SerialOpenErrorText(const std::string& path, int error, const std::string& holder = {});

class TSerialDataChannel : public TDataChannel {
 public:
  // The most bytes handed to the receivers in one NotifyRx call.
  static constexpr int kBlockSize = 2048;

  TSerialDataChannel();
  // Stops the reader and closes the port; never throws.
  ~TSerialDataChannel() override;

  // Shows the set-up dialog with PortName preselected; on OK PortName becomes
  // the choice. True when PortName changed (used from the next opening).
  bool Setup() override;
  bool HasSetupDialog() override;  // true
  // The XML declaration, then "<SERIAL port=", PortName and ">".
  std::string GetConfiguration() override;
  // Reads the elements in order; each SERIAL element sets PortName from its
  // port value and the first non-empty one ends the reading. True when one
  // was found.
  bool SetConfiguration(const std::string& text) override;
  // Resumes a suspended channel at once; otherwise opens PortName (see
  // SerialDevicePath) at 19200 8N1. A failed opening leaves the port closed,
  // answers false and keeps the reason in LastErrorText().
  bool Connect() override;
  // Suspends: the port stays open and arriving bytes wait until the next
  // Connect resumes the channel.
  bool Disconnect() override;
  bool IsConnected() override;
  // Bytes waiting in the port and not yet handed on; 0 when not connected.
  int InputCount() override;
  // Writes the bytes one at a time, letting the GUI thread process its
  // pending events before each. True when every byte went out; false when
  // not connected or the line refused a byte.
  bool Send(const std::uint8_t* data, int count) override;
  // Takes up to `size` bytes not yet handed on, then from the port; 0 when
  // not connected. Nothing in the program calls it: the reader thread
  // competes for the same bytes.
  int Read(std::uint8_t* buffer, int size) override;

  const std::string& GetPortName() const { return PortName; }
  // Whether the reader holds no bytes it took from the line and has not yet
  // posted to the GUI thread (true without a reader). Together with an
  // empty line, nothing is on its way to the program: what a test's virtual
  // clock waits for.
  bool ReaderQuiet() const;
  // Why the last opening failed or the line was lost; "" when neither.
  const std::string& LastErrorText() const { return lastError_; }

 private:
  struct Reader;

  bool OpenPort(std::string& error);
  void ClosePort();
  void StartReader();
  void StopReader();
  void SetReaderPaused(bool paused);
  // Runs on the GUI thread for what the reader of opening `generation` posted.
  void OnBytes(std::uint64_t generation, std::string bytes);
  void OnLineLost(std::uint64_t generation, int error);
  void Deliver();

  std::string PortName;
  int fd_ = -1;
  std::uint64_t generation_ = 0;  // one per opening; posts of older openings are ignored
  std::shared_ptr<Reader> reader_;
  std::thread readerThread_;
  std::string held_;  // read but not handed on yet (arrived while suspended)
  std::string lastError_;
};
