// Node information without a window: which devices answer on the bus (by a
// node scan of every open network, or the one device whose service pin is
// pressed) and the call address each of them holds, asked of the device
// through its type's plug-in. Nothing of the plant's tables changes. The
// window (corvida/sync/ui/DlgDisplayNodeInfo.h) shows the rows through
// TNodeInformationView. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "corvida/sync/identify/CollectConnection.h"
#include "platform/tree/TreeNodes.h"

class TFrmSincronizzazione;
class TMainInterfaceImpl;

// One listed device.
struct TNodeInfoRow {
  std::string DeviceType;  // the type, blanks trimmed (a DspProgramId, or the unmatched text and "?")
  std::string Number;      // the row's running number, from 1
  std::string Id;          // the device identifier
  std::string ProgramId;   // the program identifier it reported; empty for an 8-character identifier
  std::string Note;        // empty, or "System Address" and the address (once per answer)
};

// What the node information needs of its window.
class TNodeInformationView {
 public:
  virtual ~TNodeInformationView() = default;
  // The list shows `rows` and the count box their number.
  virtual void ShowRows(const std::vector<TNodeInfoRow>& rows) = 0;
};

// The call address the device `id` of type `deviceType` holds, as its type's
// plug-in reads it from the device ("$$DeviceAddressVyr"); empty when the type
// has no plug-in, the plug-in cannot read the device, or anything fails. The
// device is asked through a temporary node of `tree` (state "M", addresses not
// loaded), removed again afterwards; while the plug-in waits, the free device
// messages of `form` go to that node as evLonUpdateArrived, as they go to the
// plant editor's waiting node.
std::string QueryDeviceAddress(TMainInterfaceImpl& host, TFrmSincronizzazione& form, TTreeNodes& tree,
                               const std::string& id, const std::string& deviceType);

class TNodeInformationCore {
 public:
  // All four outlive the core.
  TNodeInformationCore(TMainInterfaceImpl& host, TFrmSincronizzazione& form, TServicePinWaits& waits,
                       TNodeInformationView& view);

  bool Busy = false;  // a scan holds the plant connection
  // The gateway cores a scan visits on a plant reached through gateways.
  TCoreListSource CoreList;

  const std::vector<TNodeInfoRow>& Rows() const { return rows_; }
  // Appends a row numbered after the others and shows the list.
  void AddRow(const std::string& id, const std::string& programId, const std::string& deviceType,
              const std::string& note);

  // The window is shown: Busy cleared.
  void FormShow() { Busy = false; }
  // "&Automatic": the list emptied, then a node scan (once per gateway core,
  // the rows of every core kept) lists the devices, and after each scan every
  // listed device is asked for its address.
  void AutomaticScan();
  // "&By service pin": the list emptied, one service-pin wait; the device
  // that announced itself is listed and asked for its address.
  void ServicePinScan();
  // The window closes: when Busy is set it is cleared and the close waits
  // 1000 ms.
  void FormClose();

 private:
  void AskAddresses();
  void Show() { view_.ShowRows(rows_); }

  TMainInterfaceImpl& host_;
  TFrmSincronizzazione& form_;
  TServicePinWaits& waits_;
  TNodeInformationView& view_;
  std::vector<TNodeInfoRow> rows_;
  TTreeNodes fakeTree_;  // holds the temporary nodes through which the plug-ins are asked
};
