// Node information without a window; see NodeInformation.h.
#include "corvida/sync/identify/NodeInformation.h"

#include <exception>
#include <memory>

#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "platform/DebugOutput.h"
#include "platform/Translation.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// While it lives, the connection form's free device messages go to `node`'s
// plug-in as evLonUpdateArrived: the form hands them to the service-pin
// listener, which no service-pin dialog holds while an address is read.
class ExchangeRoute final : public TServicePinListener {
 public:
  // The listener is installed before the mode is set, and the destructor undoes both in reverse,
  // so ServicePinMode is never on here without this listener behind it.
  ExchangeRoute(TMainInterfaceImpl& host, TFrmSincronizzazione& form, TTreeNode* node)
      : host_(host), form_(form), node_(node) {
    form_.SetServicePinDialog(this);
    form_.ServicePinMode = true;
  }
  // The listener is set to none, not back to an earlier one. A service-pin wait must therefore
  // have ended before a route is made, or it would stop receiving events.
  ~ExchangeRoute() override {
    form_.ServicePinMode = false;
    form_.SetServicePinDialog(nullptr);
  }
  ExchangeRoute(const ExchangeRoute&) = delete;
  ExchangeRoute& operator=(const ExchangeRoute&) = delete;

  // Scan answers and service-pin announcements are dropped while an address is read; only update
  // messages are passed on.
  void OnNodeFoundReturned(TNetwork*, const std::string&, const std::string&, const std::string&, int, int,
                           int) override {}
  void OnNoMoreNodeReturned(TNetwork*, int) override {}
  void OnServicePinArrived(TNetwork*, const std::string&, const std::string&, const std::string&, int, int,
                           int, int, const std::string&) override {}
  void OnUpdateArrived(TNetwork*, int, int, int, int, const std::string& messageHex) override {
    // The record holds a pointer to the caller's text, not a copy of it.
    TLonUpdateArrivedRecord record{&messageHex};
    host_.PostEventExtended(nullptr, evLonUpdateArrived, &record, node_, 0);
  }

 private:
  TMainInterfaceImpl& host_;
  TFrmSincronizzazione& form_;
  TTreeNode* node_;
};

// A temporary node of a device, removed with its record on every way out.
class TemporaryNode {
 public:
  // The tree node gets only the raw pointer; this object keeps ownership of the device data.
  TemporaryNode(TMainInterfaceImpl& host, TTreeNodes& tree, const std::string& id, const std::string& type)
      : tree_(tree),
        data_(std::make_unique<TTreeNodeDeviceData>(TTreeNodeDeviceData{type, id, kStateModified})) {
    node_ = tree_.Add(nullptr, id, data_.get());
    node_->SetImageIndex(host.GetImageIndex(type));
  }
  // Runs before the members are destroyed, so the node leaves the tree while its data still
  // exists.
  ~TemporaryNode() { tree_.Delete(node_); }
  TemporaryNode(const TemporaryNode&) = delete;
  TemporaryNode& operator=(const TemporaryNode&) = delete;
  TTreeNode* Node() const { return node_; }

 private:
  TTreeNodes& tree_;
  std::unique_ptr<TTreeNodeDeviceData> data_;
  TTreeNode* node_ = nullptr;
};

}  // namespace

std::string QueryDeviceAddress(TMainInterfaceImpl& host, TFrmSincronizzazione& form, TTreeNodes& tree,
                               const std::string& id, const std::string& deviceType) {
  std::string address;
  try {
    // A type without a plug-in ends here with an empty address, before a node is made or the
    // listener touched.
    if (!host.Registry().Find(deviceType)) return address;
    TemporaryNode node(host, tree, id, deviceType);
    // Declared after the node so that it is destroyed first: no message can be routed to a node
    // already deleted.
    ExchangeRoute route(host, form, node.Node());
    address = host.GetData(node.Node(), kMetaDeviceAddressVyr);
  } catch (const std::exception& error) {
    // Failures stop here with an empty address, so AskAddresses goes on to the next row.
    DebugOutput((std::string("TDlgDisplayNodeInfo::QueryDeviceAddress: ") + error.what()).c_str());
  } catch (...) {
    DebugOutput("TDlgDisplayNodeInfo::QueryDeviceAddress: failed");
  }
  return address;
}

TNodeInformationCore::TNodeInformationCore(TMainInterfaceImpl& host, TFrmSincronizzazione& form,
                                           TServicePinWaits& waits, TNodeInformationView& view)
    : host_(host), form_(form), waits_(waits), view_(view) {}

void TNodeInformationCore::AddRow(const std::string& id, const std::string& programId,
                                  const std::string& deviceType, const std::string& note) {
  // The number is taken before the row is added: with two rows listed, the new one becomes "3".
  // Trimming matters because a scan gives types padded to 8, "Brovo   " for "Brovo", and
  // AskAddresses later looks the plug-in up by this stored text.
  rows_.push_back({TrimBlanks(deviceType), std::to_string(rows_.size() + 1), id, programId, note});
  Show();
}

void TNodeInformationCore::AutomaticScan() {
  const TCommandRun command(&host_.Shell());
  if (!command.Started()) return;
  // Emptied once, outside the callback: that runs for each core, and clearing there would lose the
  // rows of the cores before.
  rows_.clear();
  Show();
  TCollectConnection connection(host_, form_, CoreList);
  connection.ForEachCore(Busy, false, [this](const std::string&) {
    THourglass hourglass(host_.Shell());
    {
      // The inner block ends the wait before AskAddresses, which installs its own listener on the
      // same form.
      TOpenServicePinWait wait(waits_, TWaitServicePinCore::kModeScan);
      // Cancelled is tested before each call, because GetNextNode starts a new scan when none is
      // being handed out.
      std::string id, type, programId;
      while (!wait->Cancelled && wait->GetNextNode(id, type, programId)) AddRow(id, programId, type, "");
    }
    AskAddresses();
  });
}

void TNodeInformationCore::ServicePinScan() {
  const TCommandRun command(&host_.Shell());
  if (!command.Started()) return;
  TCollectConnection connection(host_, form_, CoreList);
  connection.Once(Busy, [this] {
    THourglass hourglass(host_.Shell());
    // Cleared inside the callback, unlike in AutomaticScan, so the old rows stay when the callback
    // is not run.
    rows_.clear();
    Show();
    {
      TOpenServicePinWait wait(waits_, TWaitServicePinCore::kModeWait);
      // A cancelled wait adds no row, and AskAddresses then has an empty list to go through.
      if (waits_.ShowModal(*wait)) AddRow(wait->NodeId, wait->ProgramId, wait->DeviceType, "");
    }
    AskAddresses();
  });
}

void TNodeInformationCore::AskAddresses() {
  for (TNodeInfoRow& row : rows_) {
    const std::string address = QueryDeviceAddress(host_, form_, fakeTree_, row.Id, row.DeviceType);
    // Appended, not assigned: each pass covers all rows, so after scans of two cores a row of the
    // first can carry its address twice.
    if (!address.empty()) row.Note += Translate("System Address") + " " + address;
  }
  Show();
}

void TNodeInformationCore::FormClose() { EndBusyWindow(host_.Shell(), Busy); }
