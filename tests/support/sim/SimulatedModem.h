// A simulated AT-command data modem on a pseudo-terminal, with the plant's
// modem device behind it. The program opens the slave side by its path as
// it would open the serial port of a modem. The modem answers AT commands
// with "OK", dials with "ATD" and then, as told, connects ("CONNECT 19200"),
// or reports "BUSY", "NO CARRIER" or "NO DIALTONE", or never answers. Once
// connected, the plant's modem device greets the caller, takes its login
// word and answers with its identifier; after that every byte goes to the
// simulated adapter's port and back, so the program reaches the adapter's
// bus over the call. "+++" returns to command mode and "ATH" hangs up; the
// program closing its port hangs up too (DTR dropped). DropCarrier ends the
// call from the far side: "NO CARRIER", and the line goes away.
//
// The modem runs on a thread of its own in real time; the plant's modem
// device (a SimulatedDevice) answers on the adapter's bus like any device.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedDevice.h"

namespace sim {

class SimulatedAdapter;

// The plant's modem device: the telephone module that answers the line. On
// the bus it answers its description and its configuration (the two status
// messages that carry the password the identity check compares).
class SimulatedModemDevice : public SimulatedDevice {
 public:
  explicit SimulatedModemDevice(const std::string& neuronIdHex);

  // Sent as soon as the call connects: 13 bytes.
  std::string Greeting = "\r\nLOGIN WORD:";
  // The word the caller must send, followed by a carriage return.
  std::string LoginWord = "tolvin";
  // What it answers to the right login word; its own identifier when unset.
  std::optional<std::string> LoginReply;
  // The password its configuration carries (up to 9 characters, padded with
  // blanks).
  std::string Password = "98076";

  // The answer to a login word.
  std::string AnswerLogin(const std::string& word) const;
};

class SimulatedModem {
 public:
  enum class Answer { Connect, Busy, NoCarrier, NoDialtone, NoAnswer };

  // Opens the pseudo-terminal and starts the modem's thread. `device` is the
  // plant's modem device and `adapter` the adapter whose port the call
  // reaches (both may be null: the call then carries nothing past the
  // login).
  SimulatedModem(const SimulatedModemDevice* device, const SimulatedAdapter* adapter);
  ~SimulatedModem();
  SimulatedModem(const SimulatedModem&) = delete;
  SimulatedModem& operator=(const SimulatedModem&) = delete;

  // The slave side's path, to open as the modem's serial port.
  const std::string& PortPath() const { return portPath_; }

  // How the next "ATD" goes.
  std::atomic<Answer> NextAnswer{Answer::Connect};
  // True: the next command is preceded by a late "NO CARRIER", as from a
  // call that ended just before.
  std::atomic<bool> StrayNoCarrier{false};
  // False: "+++" is carried as data, so only dropping DTR hangs up.
  std::atomic<bool> AnswersEscape{true};
  // How long, in real time, the modem takes over each command before it
  // answers (a modem, or a machine, that is slow).
  std::atomic<int> CommandDelayMs{0};

  // Every command line the modem took, in order (thread-safe copy).
  std::vector<std::string> Commands() const;
  // What the plant's modem device took as login words, in order.
  std::vector<std::string> LoginWords() const;
  std::atomic<int> Calls{0};      // calls connected
  std::atomic<int> Hangups{0};    // calls ended by "ATH"
  std::atomic<int> LineDrops{0};  // calls ended by the program closing its port
  std::atomic<bool> InCall{false};
  // Bytes of the call relayed from the program to the adapter so far.
  std::atomic<std::size_t> Relayed{0};

  // Called on the modem's thread with each command line it took.
  std::function<void(const std::string& command)> OnCommand;
  // Called on the modem's thread after bytes were relayed to the adapter,
  // with the total so far.
  std::function<void(std::size_t relayed)> OnRelay;

  // Waits, in real time and at most about two seconds, until no call is up;
  // true when none is.
  bool WaitCallEnded() const;

  // Whether the modem has nothing in hand: every byte the program and the
  // adapter sent it is read and answered. Any thread (a test's virtual clock
  // waits for it).
  bool Idle() const;
  // Bytes read from the program and from the adapter, and written to each
  // (counted as they are handed to the line), since the modem was made.
  std::uint64_t FromProgram() const { return fromProgram_; }
  std::uint64_t ToProgram() const { return toProgram_; }
  std::uint64_t FromAdapter() const { return fromAdapter_; }
  std::uint64_t ToAdapter() const { return toAdapter_; }
  // Whether the program's side of the line is still there (until the carrier
  // is dropped). Any thread.
  bool PortOpen() const;

  // The far side hangs up: "NO CARRIER", then the line goes away for good.
  // Safe from any thread, OnRelay included.
  void DropCarrier();

 private:
  struct Line;
  std::atomic<std::uint64_t> fromProgram_{0}, toProgram_{0}, fromAdapter_{0}, toAdapter_{0};
  std::shared_ptr<Line> line_;
  std::thread thread_;
  std::string portPath_;
};

}  // namespace sim
