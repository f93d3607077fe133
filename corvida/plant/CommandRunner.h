// One command at a time. A command that works on the plant, the bus or a
// gateway runs inside a TCommandRun; while one runs no other can start, from
// any window: the second is refused with a word in the status text, and the
// windows are held (the shell's hold disables every window but the command's
// own wait window and the boxes it shows). A program whose plant database is
// open read-only sends nothing to a device or a gateway: every command that
// would is refused here, in a box that says why. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TShellState;

class TCommandRunner {
 public:
  // True while a command runs.
  bool Running() const { return running_; }
  // The number of the command running now (each command started gets the
  // next); 0 while none runs.
  std::uint64_t RunNumber() const { return running_ ? number_ : 0; }

  // Called with true when a command begins and with false when it ends; the
  // shell holds its windows meanwhile. May be empty.
  std::function<void(bool running)> Hold;

 private:
  friend class TCommandRun;
  bool running_ = false;
  std::uint64_t number_ = 0;
};

// The program's one runner.
TCommandRunner& CommandRunner();

// The text a refused command shows: another command is running.
std::string CommandRefusedText();

// Why nothing may be sent to a device or a gateway now: the plant database
// (kPlantDatabaseName) is open read-only, so that nothing a device or a core
// took could be stored. The text names why the database is read-only. ""
// when it may.
std::string SendingRefusalText();

// The program's gate of bus and gateway exchanges (BusGate.h): an exchange
// may start while a command runs and nothing refuses sending.
bool ExchangePermitted();

// True, after a box that says so, while a command runs: what the installer
// enters meanwhile is refused rather than stored inside that command's work
// (its transaction may still be rolled back).
bool RefuseWhileCommandRuns();

// What a command does: sends to the devices or the gateways (connecting
// included: the welcome and the file-transfer login go out), or works on
// the program alone.
enum class TCommandKind { Sends, Local };

// A command's run: Started() is true when no other command ran and, for a
// command that sends, nothing refuses sending (SendingRefusalText); the
// runner counts this one until the object goes. Otherwise nothing changes:
// another command running is said in `shell`'s status text when given; a
// refusal to send in a warning box, and in the status text.
class TCommandRun {
 public:
  explicit TCommandRun(TShellState* shell = nullptr, TCommandKind kind = TCommandKind::Sends);
  ~TCommandRun();
  TCommandRun(const TCommandRun&) = delete;
  TCommandRun& operator=(const TCommandRun&) = delete;

  bool Started() const { return started_; }

 private:
  bool started_ = false;
};
