// The bus monitor's logic: recording, logging, address names and commands.
#include "corvida/sync/monitor/MonitorCore.h"

#include <cmath>
#include <exception>
#include <optional>

#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/StringList.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"

namespace monitor {

namespace {

constexpr std::int64_t kSecond = 1000;

void Trace(const std::string& text) {
  if (DebugOutputEnabled()) DebugOutput(text.c_str());
}

// Restores the normal cursor however the command ends.
class THourglass {
 public:
  explicit THourglass(TMonitorView& view) : view_(view) { view_.SetHourglass(true); }
  ~THourglass() { view_.SetHourglass(false); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;

 private:
  TMonitorView& view_;
};

}  // namespace

// Start and Stop exclude each other, and both stay off while a node-search dialog is open. Reset
// and Export follow the recording state alone, so an open dialog leaves them enabled.
TMonitorButtons MonitorButtons(bool recording, bool waitDialogOpen) {
  TMonitorButtons buttons;
  buttons.Start = !recording && !waitDialogOpen;
  buttons.Stop = recording && !waitDialogOpen;
  buttons.Reset = !recording;
  buttons.Export = !recording;
  buttons.TestLon = buttons.ResetPlant = buttons.NodeInfo = !recording && !waitDialogOpen;
  return buttons;
}

TMonitorCore::TMonitorCore(TMonitorLog& log, TMonitorBus& bus, TMonitorAddresses& addresses,
                           TMonitorView& view)
    : log_(log), bus_(bus), addresses_(addresses), view_(view) {
  log_.OnRowsLost = [this] { view_.RowsChanged(); };
}

// ---- Decoding and logging ------------------------------------------------------

void TMonitorCore::DecodeBusMessage(const std::string& hex) {
  if (NodeInfoOpen) return;
  decoder_.DecodeBusMessage(hex);
}

// The text goes straight into a log line, so every way out returns something printable: the
// broadcast words for 0, the bare number without an open tree or a match, otherwise number and
// description.
std::string TMonitorCore::AddressName(int address) {
  if (address == 0) return Translate("0 (broadcast) ");
  const std::string number = std::to_string(address);
  if (!addresses_.PlantTreeOpen()) return number;
  if (!addressesBuilt_) {
    // Set before the list is read, so a lookup that throws is not tried again for each logged
    // line; the next StartRecording clears the flag and allows another attempt.
    addressesBuilt_ = true;
    try {
      // Where two nodes share an address text, emplace keeps the one that comes first.
      for (auto& [text, description] : addresses_.DeviceAddresses()) addressNames_.emplace(text, description);
    } catch (const std::exception& error) {
      Trace(std::string("TDlgMonitor::AddressName: ") + error.what());
    }
  }
  // The match is by text: address 12 finds an entry "12" but not "012".
  const auto found = addressNames_.find(number);
  if (found == addressNames_.end()) return number;
  return number + " (" + found->second + ") ";
}

void TMonitorCore::LogMessage(int subSecond, const std::string& text) {
  if (!recording_) return;
  std::int64_t stamp = StampMilliseconds(Clock());
  // Drops the clock's own milliseconds, since the fraction comes from the message: 12345 becomes
  // 12000.
  stamp -= stamp % kSecond;
  // `subSecond` counts 65536ths of a second: 32768 gives 500 ms and 65535 gives 999, so a 16-bit
  // value cannot reach the next second.
  if (subSecond >= 0) stamp += static_cast<std::int64_t>(subSecond) * 1000 / 65536;
  // Keeps stamps strictly rising when lines share a second or the clock steps back: after 5500, a
  // line computed as 5250 is stamped 5501.
  if (stamp <= lastStamp_) stamp = lastStamp_ + 1;
  const int number = counter_ + 1;
  try {
    log_.Append(number, StampFromMilliseconds(stamp), text);
  } catch (const std::exception& error) {
    Trace(std::string("TDlgMonitor::LogMessage: ") + error.what());
    return;
  }
  // Number and stamp advance only once the row is appended, so a failed append uses up no number.
  lastStamp_ = stamp;
  counter_ = number;
  view_.ShowMessageNumber(number);
  view_.RowsChanged();
}

// ---- Window events and commands ---------------------------------------------------

void TMonitorCore::SetRecording(bool recording) {
  recording_ = recording;
  UpdateButtons();
}

void TMonitorCore::UpdateButtons() { view_.ShowButtons(MonitorButtons(recording_, view_.WaitDialogOpen())); }

void TMonitorCore::Settle() { Gui().Sleep(GuiThreadServices::Millis(kSettlePause)); }

void TMonitorCore::FormShow() {
  recording_ = false;
  try {
    log_.Open();
  } catch (const std::exception& error) {
    Trace(std::string("TDlgMonitor::FormShow: ") + error.what());
  }
  view_.ShowMessageNumber(log_.RecordCount());
  view_.RowsChanged();
  UpdateButtons();
}

void TMonitorCore::FormHide() {
  // This call clears `ownConnection_`, so the second call below has no connection left to close.
  if (recording_) StopRecording();
  THourglass hourglass(view_);
  // Once more, so that a monitor that found the plant disconnected leaves it
  // so (a modem call stays up).
  StopRecording();
  // `recording_` is already false here, so LogMessage refuses lines arriving during the pause and
  // none reaches the log as it closes.
  Settle();
  log_.Close();
  view_.RowsChanged();
}

void TMonitorCore::StartRecording() {
  const TCommandRun command(bus_.Shell());
  if (!command.Started()) return;
  // Read before Connect can change the answer; `ownConnection_` is derived from it below.
  connectedAtStart_ = bus_.PlantConnected();
  bus_.ClearServicePinMode();
  // The plant may have changed since the last recording.
  addressNames_.clear();
  addressesBuilt_ = false;
  // Connect is tried only on a plant that is not connected yet; if it fails, recording stays off
  // and the buttons show that.
  SetRecording(connectedAtStart_ || bus_.Connect());
  ownConnection_ = recording_ && !connectedAtStart_;
  try {
    if (!log_.Active()) log_.Open();
  } catch (const std::exception& error) {
    Trace(std::string("TDlgMonitor::BtnStartClick: ") + error.what());
  }
  // Numbering resumes from the rows present: with 12 rows the next line is 13. `lastStamp_` is
  // left alone, so stamps keep rising across recordings.
  counter_ = log_.RecordCount();
}

void TMonitorCore::StopRecording() {
  // Cleared before disconnecting, so HoldsConnection already answers false and lines arriving
  // while the connection closes are not logged.
  recording_ = false;
  // Only the connection the monitor made itself, and only once: a plant
  // connected since by another command stays connected.
  if (ownConnection_ && !bus_.ModemCallOpen() && bus_.PlantConnected()) bus_.Disconnect();
  ownConnection_ = false;
  UpdateButtons();
}

// Neither disconnects nor closes the log. `ownConnection_` keeps its value, so a later
// StopRecording can still close the monitor's connection. The inner block ends before the window
// hides, which restores the cursor first.
void TMonitorCore::Exit() {
  {
    THourglass hourglass(view_);
    if (recording_) {
      recording_ = false;
      Settle();
    }
  }
  view_.HideWindow();
}

void TMonitorCore::ResetMessages() {
  THourglass hourglass(view_);
  const bool recording = recording_;
  // Set directly rather than through SetRecording, so the buttons do not change during the short
  // pause; the old value returns at the end even when clearing throws.
  recording_ = false;
  Settle();
  try {
    log_.Clear();
  } catch (const std::exception& error) {
    Trace(std::string("TDlgMonitor::BtnResetClick: ") + error.what());
  }
  view_.ShowMessageNumber(log_.RecordCount());
  view_.RowsChanged();
  recording_ = recording;
}

void TMonitorCore::RunBusCommand(const std::function<void()>& body, TBodyRuns runs) {
  // Held in an optional so that the command can be ended before the body runs.
  std::optional<TCommandRun> command(std::in_place, bus_.Shell());
  if (!command->Started()) return;
  const bool wasConnected = bus_.PlantConnected();
  if (!wasConnected) bus_.Connect();
  recording_ = bus_.PlantConnected();
  // Must precede the release of the command: from here HoldsConnection answers false, so this
  // recording does not hold the line against commands the body starts.
  inBusCommand_ = true;
  if (runs == TBodyRuns::AsCommandsOfItsOwn) command.reset();
  // The exception is kept until the flag is reset, the connection closed and recording stopped,
  // then thrown on to the caller.
  std::exception_ptr failure;
  if (recording_) {
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  inBusCommand_ = false;
  if (!wasConnected && !bus_.ModemCallOpen() && bus_.PlantConnected()) bus_.Disconnect();
  SetRecording(false);
  if (failure) std::rethrow_exception(failure);
}

void TMonitorCore::ResetPlant() {
  const TCommandRun command(bus_.Shell());
  if (!command.Started()) return;
  THourglass hourglass(view_);
  const bool wasConnected = bus_.PlantConnected();
  if (wasConnected || bus_.Connect()) {
    // A refusal is only traced; the steps after it run as they do on success.
    if (!bus_.ResetPlant()) Trace("TDlgMonitor::SpeedButton1Click: the plant reset was refused");
    if (!wasConnected && !bus_.ModemCallOpen() && bus_.PlantConnected()) bus_.Disconnect();
  }
  bus_.RefreshOnlineState();
}

void TMonitorCore::SetClassShown(std::uint32_t bit, bool shown) {
  // Changes one class and leaves the others: hiding bit 1 in mask 5 leaves 4, and showing it again
  // gives 5.
  log_.SetDisplayMask(shown ? (log_.DisplayMask() | bit) : (log_.DisplayMask() & ~bit));
  view_.RowsChanged();
}

// ---- The program's parts ----------------------------------------------------------------

bool TFormMonitorBus::PlantConnected() {
  return FrmSincronizzazione != nullptr && FrmSincronizzazione->PlantConnected();
}

bool TFormMonitorBus::Connect() {
  // A given `connect_` replaces the form's own way entirely; its false is final and the form is
  // not tried afterwards.
  if (connect_) return connect_();
  return FrmSincronizzazione != nullptr && FrmSincronizzazione->ConnectPlantLine();
}

void TFormMonitorBus::Disconnect() {
  if (FrmSincronizzazione != nullptr) FrmSincronizzazione->Disconnect();
}

TShellState* TFormMonitorBus::Shell() {
  return FrmSincronizzazione != nullptr ? &FrmSincronizzazione->Shell() : nullptr;
}

bool TFormMonitorBus::ModemCallOpen() {
  // The connection is tested first, so OpenLine is asked for only on a connected plant.
  return FrmSincronizzazione != nullptr && FrmSincronizzazione->PlantConnected() &&
         FrmSincronizzazione->OpenLine().ModemCall;
}

void TFormMonitorBus::ClearServicePinMode() {
  if (FrmSincronizzazione != nullptr) FrmSincronizzazione->ServicePinMode = false;
}

bool TFormMonitorBus::ResetPlant() { return engine::ResetPlant(); }

void TFormMonitorBus::RefreshOnlineState() {
  if (refreshOnline_) refreshOnline_();
}

bool THostMonitorAddresses::PlantTreeOpen() {
  return HostInterface != nullptr && HostInterface->Shell().PlantTree() != nullptr;
}

std::vector<std::pair<std::string, std::string>> THostMonitorAddresses::DeviceAddresses() {
  std::vector<std::pair<std::string, std::string>> addresses;
  if (HostInterface == nullptr) return addresses;
  // The host's list is shared and refilled by other callers: copied at once.
  const TStringList* list = HostInterface->ListNodeParameters(nullptr, "", "$$AddressVyr", false);
  if (list == nullptr) return addresses;
  for (int i = 0; i < list->Count(); ++i) {
    const auto* node = static_cast<const TTreeNode*>(list->Objects(i));
    if (node != nullptr) addresses.emplace_back(list->Strings(i), node->Text());
  }
  return addresses;
}

}  // namespace monitor
