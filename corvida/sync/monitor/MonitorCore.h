// What the bus monitor window decides, without the window: the recording
// state, the numbering and time-stamping of logged lines, the naming of
// system addresses by the open plant's devices, the button states, and the
// frame of its commands (start, stop, exit, hide, reset of the log, the bus
// commands that connect for their run). It is the connection form's
// TBusMonitorListener and the decoders' TMonitorSink. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/monitor/MonitorDecoder.h"
#include "corvida/sync/monitor/MonitorLog.h"

class TMainInterface;
class TShellState;

namespace monitor {

// Which buttons of the window are enabled.
struct TMonitorButtons {
  bool Start = false;
  bool Stop = false;
  bool Reset = false;
  bool Export = false;
  bool TestLon = false;
  bool ResetPlant = false;
  bool NodeInfo = false;
  bool operator==(const TMonitorButtons&) const = default;
};
TMonitorButtons MonitorButtons(bool recording, bool waitDialogOpen);

// What the monitor needs of its window.
class TMonitorView {
 public:
  virtual ~TMonitorView() = default;
  virtual void ShowButtons(const TMonitorButtons& buttons) = 0;
  // The message number shown in the top strip.
  virtual void ShowMessageNumber(int number) = 0;
  // The log's visible rows changed (a row added, the log emptied, the display
  // mask changed).
  virtual void RowsChanged() = 0;
  virtual void SetHourglass(bool on) = 0;
  virtual void HideWindow() = 0;
  // Whether a node-search dialog exists.
  virtual bool WaitDialogOpen() = 0;
};

// The plant connection as the monitor uses it.
class TMonitorBus {
 public:
  virtual ~TMonitorBus() = default;
  virtual bool PlantConnected() = 0;
  // Connects the plant; true when it is connected afterwards.
  virtual bool Connect() = 0;
  virtual void Disconnect() = 0;
  // Whether the open connection is a modem call, which stays up after the
  // monitor's commands; any other connection the monitor made goes with them.
  virtual bool ModemCallOpen() = 0;
  // Incoming messages go to no node-search dialog.
  virtual void ClearServicePinMode() = 0;
  // The reset message to the whole plant.
  virtual bool ResetPlant() = 0;
  // The main window's on-line display.
  virtual void RefreshOnlineState() = 0;
  // The shell whose status text tells why a command did not start; none by
  // default.
  virtual TShellState* Shell() { return nullptr; }
};

// The devices of the open plant by system address.
class TMonitorAddresses {
 public:
  virtual ~TMonitorAddresses() = default;
  virtual bool PlantTreeOpen() = 0;
  // (address text, device description) of every node of the plant tree, in
  // tree order.
  virtual std::vector<std::pair<std::string, std::string>> DeviceAddresses() = 0;
};

class TMonitorCore final : public TBusMonitorListener, public TMonitorSink {
 public:
  // How long stopping or clearing lets the last messages come in.
  static constexpr int kSettlePause = 1000;

  // None of the parts is owned; all must outlive the core. The core refreshes
  // the view when the log drops rows it could not write.
  TMonitorCore(TMonitorLog& log, TMonitorBus& bus, TMonitorAddresses& addresses, TMonitorView& view);

  // The clock of the time stamps (the current local time with milliseconds).
  std::function<TDateTime()> Clock = MillisecondNow;
  // Set while the node-information dialog exists: nothing is logged.
  bool NodeInfoOpen = false;

  // ---- Decoding and logging ------------------------------------------------
  bool IsRecording() override { return recording_; }
  // A recording the installer started keeps its connection: a command for
  // another line is refused meanwhile (TFrmSincronizzazione::MakeWayFor).
  // One that only follows a bus command of the monitor keeps nothing.
  bool HoldsConnection() override { return recording_ && !inBusCommand_; }
  // Decodes and logs one device message, unless the node-information dialog
  // is open.
  void DecodeBusMessage(const std::string& hex) override;
  void DecodeZqPacket(const std::string& hex) { decoder_.DecodeZqPacket(hex); }
  std::string AddressName(int address) override;
  // While recording: appends the line numbered after the last one, stamped
  // with the clock's date and time to the second and the milliseconds of
  // `subSecond` (0 when negative), at least 1 ms after the last stamp. A
  // line that cannot be written to the table leaves the list again.
  void LogMessage(int subSecond, const std::string& text) override;

  // ---- Window events and commands --------------------------------------------
  // Shown: not recording, the log opened, its row count shown.
  void FormShow();
  // Hidden: recording stops (disconnecting a plant the monitor connected,
  // unless on the modem line; never a connection another command made), a
  // pause, the log closed.
  void FormHide();
  // Start recording: connects when needed, as a command of its own
  // (CommandRunner.h; refused, with a word in the status text, while another
  // runs); recording
  // follows the connection and goes on after the command, listening only.
  // The next line is numbered after the log's last row.
  void StartRecording();
  void StopRecording();
  // Exit (also Escape): recording stops with a pause, the window hides.
  void Exit();
  // After the user confirmed: the log emptied (recording paused meanwhile).
  void ResetMessages();
  // Where the body of a bus command runs: inside the frame's command (Test
  // LON's scan), or after it, the body's own exchanges being commands of
  // their own (Node info's window, whose scans are).
  enum class TBodyRuns { InTheCommand, AsCommandsOfItsOwn };
  // The frame of Test LON and Node info: a command (CommandRunner.h; refused
  // like Start recording) that connects when needed and records
  // while `body` runs on a connected plant, then disconnects again when it
  // connected (not on the modem line) and stops recording. `body` runs only
  // when the plant is connected; an exception from it is passed on after the
  // frame's end ran.
  void RunBusCommand(const std::function<void()>& body, TBodyRuns runs = TBodyRuns::InTheCommand);
  // Reset plant: the reset message to the whole plant, connecting for it
  // when needed, as one command (refused like Start recording).
  void ResetPlant();
  // A display check box: shows or hides the class of `bit`.
  void SetClassShown(std::uint32_t bit, bool shown);
  void UpdateButtons();

  int MessageCounter() const { return counter_; }
  TMonitorLog& Log() { return log_; }

 private:
  void SetRecording(bool recording);
  void Settle();

  TMonitorLog& log_;
  TMonitorBus& bus_;
  TMonitorAddresses& addresses_;
  TMonitorView& view_;
  TMonitorDecoder decoder_{*this};

  bool recording_ = false;
  // RunBusCommand runs: the recording follows its command.
  bool inBusCommand_ = false;
  bool connectedAtStart_ = false;
  // The plant connection was made by the last start of recording and is
  // still the monitor's to close.
  bool ownConnection_ = false;
  // Device descriptions by address text; rebuilt at each start of recording,
  // so that no lookup outlives the tree it was made from by long.
  std::map<std::string, std::string> addressNames_;
  bool addressesBuilt_ = false;

  int counter_ = 0;
  std::int64_t lastStamp_ = 0;  // milliseconds
};

// The program's parts of the monitor: the connection form FrmSincronizzazione
// (the engine's reset message, the window's on-line display through
// `refreshOnline`, the connection through `connect` when given, as under the
// window's wait with Abort), and the host's plant tree.
class TFormMonitorBus final : public TMonitorBus {
 public:
  explicit TFormMonitorBus(std::function<void()> refreshOnline = {}, std::function<bool()> connect = {})
      : refreshOnline_(std::move(refreshOnline)), connect_(std::move(connect)) {}
  bool PlantConnected() override;
  bool Connect() override;
  void Disconnect() override;
  bool ModemCallOpen() override;
  void ClearServicePinMode() override;
  bool ResetPlant() override;
  void RefreshOnlineState() override;
  TShellState* Shell() override;

 private:
  std::function<void()> refreshOnline_;
  std::function<bool()> connect_;
};

class THostMonitorAddresses final : public TMonitorAddresses {
 public:
  // Over the host object in force when asked (HostInterface) and its shell.
  bool PlantTreeOpen() override;
  std::vector<std::pair<std::string, std::string>> DeviceAddresses() override;
};

}  // namespace monitor
