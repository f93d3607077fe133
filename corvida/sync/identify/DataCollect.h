// Data collect without a window: the current plant's pool of collected
// devices (rows of Dispositivi in state "#", not in the plant tree), filled
// by an automatic collect (a node scan), a service-pin collect (devices
// announce themselves one by one) or a manual entry, and edited, emptied and
// printed. Every value reaches SQL as a bound parameter. The window
// (corvida/sync/ui/DlgLoadId.h) shows what the core decides through
// TDataCollectView. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corvida/sync/identify/CollectConnection.h"
#include "corvida/sync/identify/IdentifierAssignment.h"

class TFrmSincronizzazione;
class TMainInterfaceImpl;

// The width of DspDescrizione; a longer note is cut to it.
inline constexpr std::size_t kCollectedNoteWidth = 16;

// The number of the next collected device of the current plant: 1 + the
// highest DspCodice of its "#" rows (1 when it has none).
int NextCollectedNumber(TMainInterfaceImpl& host);

// The count box's text: the number right-aligned in 8 characters.
std::string CollectedCountText(int count);

// Every collected device of the current plant with a real identifier (none
// holding "$"), in the order of `devicesOrder` (LstVewIdDispositiviCompare).
std::vector<TCollectedDevice> ReadCollectedList(TMainInterfaceImpl& host, int devicesOrder);

// Adds one collected device to the current plant and answers whether it is
// (or counts as) added:
// - `id` is upper-cased; false unless it is 8 or 12 hexadecimal digits;
// - a `deviceType` with "?" (an unknown type) or longer than 8 characters is
//   passed over: nothing is added and the answer is true;
// - false when the type (trailing blanks dropped) is not in TipiDispositivo,
//   the identifier does not fit the type's model (read from the host's plant
//   database), the plant already has a row with that identifier (collected
//   or in the tree), or the database takes no changes (read-only); `refusal`
//   (when given) then names the cause, translated;
// - otherwise the row (plant code, identifier, `note` cut to 16 characters,
//   type, state "#", DspCodice `nextNumber`) is added and `nextNumber`
//   advances; for plant 0 the type's data table also gets (or keeps) a row
//   with the plant code and the identifier, in the same transaction.
// A database failure is passed on as EDatabaseError; nothing is added then
// and `nextNumber` stays.
bool AddCollectedDevice(TMainInterfaceImpl& host, int& nextNumber, const std::string& id,
                        const std::string& deviceType, const std::string& note,
                        std::string* refusal = nullptr);

// The collected device `id` of the current plant gets the description
// `description` (cut to 16 characters); false when there is no such row.
bool SetCollectedDescription(TMainInterfaceImpl& host, const std::string& id, const std::string& description);
// Deletes the collected device `id` of the current plant (its type's data
// table is left alone); false when there is no such row.
bool DeleteCollectedDevice(TMainInterfaceImpl& host, const std::string& id);
// Deletes every collected device of the current plant, those with a virtual
// identifier included, each with its row in its type's data table (a type
// whose data table is the plant table, or that has none, keeps nothing to
// delete there). All in one transaction; a failure changes nothing and is
// passed on.
void DeleteAllCollectedDevices(TMainInterfaceImpl& host);

// The lines of the printed list: every collected device of the current plant
// with a real identifier, ordered by `devicesOrder` (0 number, 1 identifier,
// 2 type and number, 3 description, type and number), each as
// "%6d:  %-8.8s  %-12.12s  %s" of number, type, identifier and description.
std::vector<std::string> ReadDeviceListPrintLines(TMainInterfaceImpl& host, int devicesOrder);
// The report's line source over `lines`: each call gives the next line and
// `more` true; past the last one `more` is false and the next call starts
// again at the first line (the report may run a second pass).
std::function<void(std::string& line, bool& more)> DeviceListPrintLine(std::vector<std::string> lines);

// What the collect needs of its window.
class TDataCollectView {
 public:
  virtual ~TDataCollectView() = default;
  // The list shows `rows` in this order, numbered from 1, and the count box
  // their number.
  virtual void ShowDevices(const std::vector<TCollectedDevice>& rows) = 0;
  // "&Automatic collect", "&Service pin collect", "&Manual collect" and
  // "Delete &all" enabled or disabled ("&Exit" stays enabled).
  virtual void EnableCollectButtons(bool enabled) = 0;
  // The wait dialog shows `text`, with an Abort button, while a collect
  // connects and scans, then goes.
  virtual void ShowQueryWait(const std::string& text) = 0;
  virtual void CloseQueryWait() = 0;
  // Whether Abort was pressed in the wait dialog.
  virtual bool QueryWaitAborted() { return false; }
};

class TDataCollectCore {
 public:
  // The pool of `host`'s current plant; `form` connects, `waits` makes the
  // service-pin windows, `view` shows. All outlive the core.
  TDataCollectCore(TMainInterfaceImpl& host, TFrmSincronizzazione& form, TServicePinWaits& waits,
                   TDataCollectView& view);

  bool Busy = false;           // a collect holds the plant connection
  int NextNumber = 1;          // DspCodice of the next collected device
  std::string LastDeviceType;  // the type chosen in the last manual entry
  // The gateway cores an automatic collect visits on a plant reached through
  // gateways; none when empty.
  TCoreListSource CoreList;

  // The window is shown: Busy cleared, NextNumber read, the list filled and
  // the buttons set.
  void FormShow();
  // Reads the pool again and shows it.
  void FillDeviceList();
  // The collect buttons enabled exactly when Busy is false.
  void UpdateButtons();
  // The devices listed now, in list order.
  const std::vector<TCollectedDevice>& Rows() const { return rows_; }

  // AddCollectedDevice on this pool with NextNumber; the list is shown again
  // after an addition. A database failure answers false (traced). Refusal()
  // then names the cause.
  bool AddCollectedDevice(const std::string& id, const std::string& deviceType, const std::string& note);
  // Why the last addition (or manual entry) was refused, translated: the
  // identifier's form, an unknown type, an identifier that does not fit the
  // type, a duplicate, a read-only database or the database's own failure
  // (named); "" after one that was not refused.
  const std::string& Refusal() const { return refusal_; }

  // "&Automatic collect": a node scan of the plant (once per gateway core for
  // a plant reached through gateways); each node found is added with the
  // program identifier it reported as note (followed by " (" + core + ")"
  // through gateways); nodes that do not fit are dropped silently. A
  // connection that fails says so itself; a plant reached through gateways
  // without any is told in a box. Abort in the wait dialog ends the
  // connection attempt or the scan at once; no further core is visited and
  // a scan that did not end adds nothing.
  void AutomaticCollect();
  // "&Service pin collect": connects (under the wait dialog, whose Abort
  // ends the attempt), then waits for one announcement after another until
  // the user gives up, adding each device with its program identifier (or,
  // for an 8-character identifier, its type) as note.
  void ServicePinCollect();
  // One manual entry: LastDeviceType becomes the type text before its first
  // blank, and the device is added; false when it was refused (Refusal()
  // says why, for the window's box). While a
  // command runs (CommandRunner.h) nothing is stored: a box says so and the
  // answer is true (the installer was told).
  bool ManualEntry(const std::string& typeText, const std::string& id, const std::string& description);
  // "&Edit" and "&Delete single" on the device `id`; the list is shown again.
  // These, "Delete &all" and the two collects are refused while a command
  // runs (a collect is a command of its own).
  bool EditDescription(const std::string& id, const std::string& description);
  bool DeleteDevice(const std::string& id);
  // "Delete &all" (after the window's confirmation): Busy held off during a
  // pause of 1000 ms, then every collected device goes; the list is shown again.
  void DeleteAll();
  // The window closes: when Busy is set it is cleared and the close waits
  // 1000 ms, so that a running collect ends first.
  void FormClose();

 private:
  // The box of a collect on a plant reached through gateways that has none.
  void TellNoGateway();
  TMainInterfaceImpl& host_;
  TFrmSincronizzazione& form_;
  TServicePinWaits& waits_;
  TDataCollectView& view_;
  std::vector<TCollectedDevice> rows_;
  std::string refusal_;
};

// The type text of a manual entry's type box item before its first blank,
// blanks trimmed.
std::string TypeOfItemText(const std::string& itemText);
