// The service-pin wait and node scan; see WaitServicePin.h.
#include "corvida/sync/identify/WaitServicePin.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>

#include "corvida/sync/form/DatMdlWaitServicePin.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"

namespace {

// How long one pass of the scan's wait lets the queue run before the label
// is refreshed; the wait also ends early when anything it watches changes.
constexpr GuiThreadServices::Millis kScanPumpStep{250};

// The widths and offsets describe one layout, shared by MakeFoundNodeEntry, which writes entries,
// and NextNode, which cuts them up. The type starts at 12, the subnet at 20, the node at 23 and
// the program identifier at 26, running to the end. Changing a width moves every later field.
constexpr std::size_t kIdWidth = 12;
constexpr std::size_t kTypeWidth = 8;
constexpr std::size_t kNumberWidth = 3;
constexpr std::size_t kTypeAt = kIdWidth;
constexpr std::size_t kSubnetAt = kTypeAt + kTypeWidth;
constexpr std::size_t kNodeAt = kSubnetAt + kNumberWidth;
constexpr std::size_t kProgramIdAt = kNodeAt + kNumberWidth;

// Whether `text` begins with `model`, letters compared without regard to case.
bool StartsWithModel(const std::string& text, const std::string& model) {
  return text.size() >= model.size() && SameText(text.substr(0, model.size()), model);
}

// The label of a running scan: the count of entries found so far.
std::string DeviceCountText(int count) {
  // The translated text serves as the format, so a translation must keep exactly one integer
  // placeholder. With the text as written, 7 gives "   7 devices".
  const std::string format = TranslateFormat("%4d devices");
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format.c_str(), count);
  return buffer;
}

// A decimal field of an entry as an integer; throws when it is none.
int EntryNumber(const std::string& entry, std::size_t at) {
  // The field is blank-padded to 3, so "17 " must be trimmed to "17" before it is converted.
  const std::string text = TrimBlanks(entry.substr(at, kNumberWidth));
  int value = 0;
  if (!TryStrToInt(text, value)) throw std::invalid_argument("not a number: " + text);
  return value;
}

// Closes a table on every way out of a scope.
struct CloseOnExit {
  TTable& table;
  ~CloseOnExit() { table.Close(); }
};

}  // namespace

TWaitServicePinCore::TWaitServicePinCore(TFrmSincronizzazione& form, TWaitServicePinView& view)
    : form_(form), view_(view), dataModule_(std::make_unique<TDatMdlWaitServicePin>()) {
  // The global pointer refers to the module this object owns, so it is valid only as long as the
  // core lives.
  DatMdlWaitServicePin = dataModule_.get();
  form_.SetServicePinDialog(this);
  attached_ = true;
}

TWaitServicePinCore::~TWaitServicePinCore() {
  Detach();
  dataModule_.reset();  // clears DatMdlWaitServicePin when it is ours
}

void TWaitServicePinCore::Detach() {
  // The flag makes a second call, such as the destructor's after an explicit Detach, do nothing;
  // otherwise it would remove a listener someone else has installed since.
  if (!attached_) return;
  attached_ = false;
  form_.ServicePinMode = false;
  form_.SetServicePinDialog(nullptr);
}

// ---- Showing, closing, the button -----------------------------------------------------

void TWaitServicePinCore::FormShow() {
  shown_ = true;
  Cancelled = false;
  view_.StartAnimation();
  NodeId.clear();
  if (Mode == kModeScan) {
    view_.ShowLabelText("collecting..");
  } else {
    view_.ShowLabelText(Translate("waiting ...."));
    // Only a wait needs the trap; a scan sends its own request from RunScan.
    form_.ServicePinTrapOnAllNetworks();
  }
  // After Detach the form no longer reports to this object, so the mode is left alone.
  if (attached_) form_.ServicePinMode = true;
}

void TWaitServicePinCore::FormClose() {
  shown_ = false;
  form_.ServicePinMode = false;
}

void TWaitServicePinCore::BtnClick() {
  if (Mode == kModeScan) {
    // Only the flag is set: RunScan's loop notices it, stops the time-out and empties the list
    // itself.
    Cancelled = true;
    view_.ShowLabelText(Translate("closing ...."));
    // Gives the queue a turn so that the new label can be painted while the scan winds down.
    Gui().ProcessMessages();
    return;
  }
  // Set by Announce in modes other than kModeWait; in the wait mode the announcement ends the
  // modal wait without a click.
  if (buttonOk_) {
    view_.EndModalWait(true);
    return;
  }
  if (Mode == kModeWait) view_.ShowLabelText("");
  view_.EndModalWait(false);
}

// ---- The scan -------------------------------------------------------------------------

bool TWaitServicePinCore::GetNextNode(std::string& nodeId, std::string& deviceType, std::string& programId) {
  // NextNode needs somewhere to put the address, but with false it leaves these untouched.
  int subnet = 0;
  int node = 0;
  return NextNode(false, nodeId, deviceType, programId, subnet, node);
}

bool TWaitServicePinCore::GetNextNodeWithAddress(std::string& nodeId, std::string& deviceType,
                                                 std::string& programId, int& subnet, int& node) {
  return NextNode(true, nodeId, deviceType, programId, subnet, node);
}

bool TWaitServicePinCore::NextNode(bool withAddress, std::string& nodeId, std::string& deviceType,
                                   std::string& programId, int& subnet, int& node) {
  try {
    // Collected stays set while entries are handed out, so one scan serves many calls.
    if (!Collected) RunScan(withAddress);
    if (FoundNodes && FoundNodes->Count() > 0) {
      const std::string entry = FoundNodes->Strings(0);
      // An entry of exactly 26 characters passes, with an empty program identifier. A shorter one
      // throws, and the handler below drops the whole list.
      if (entry.size() < kProgramIdAt) throw std::length_error("short found-node entry");
      std::string id = UpperCaseAscii(entry.substr(0, kIdWidth));
      std::string type = entry.substr(kTypeAt, kTypeWidth);
      std::string program = entry.substr(kProgramIdAt);
      // Both numbers are parsed even when the caller wants no address, and before the entry is
      // deleted or an output written, so a bad entry leaves the caller's variables as they were.
      const int entrySubnet = EntryNumber(entry, kSubnetAt);
      const int entryNode = EntryNumber(entry, kNodeAt);
      FoundNodes->Delete(0);
      nodeId = std::move(id);
      deviceType = std::move(type);
      programId = std::move(program);
      if (withAddress) {
        subnet = entrySubnet;
        node = entryNode;
      }
      return true;
    }
    // The list is used up, or the scan gave nothing. Clearing the flag makes the next call scan
    // again.
    Collected = false;
    return false;
  } catch (const std::exception& e) {
    DebugOutput((std::string("TDlgWaitServicePin: scan failed: ") + e.what()).c_str());
  } catch (...) {
    DebugOutput("TDlgWaitServicePin: scan failed");
  }
  // The exception may have left RunScan with the time-out still running. Without a list,
  // OnNodeFoundReturned ignores answers that come late.
  form_.StopTimeout();
  FoundNodes.reset();
  Collected = false;
  ScanEnd = TScanEnd::Failed;
  return false;
}

void TWaitServicePinCore::RunScan(bool withAddress) {
  if (withAddress) Mode = kModeScan;
  // A window already shown skips FormShow, and with it the clearing of Cancelled and the restart
  // of the animation.
  if (!shown_) FormShow();
  view_.ShowModeless();
  // The list, the flag and the counter are reset before the request goes out, so that an answer to
  // it finds them ready and none is wiped afterwards.
  FoundNodes = std::make_unique<TStringList>();
  NoMoreNodes = false;
  answers_ = 0;
  form_.StartTimeout(kFirstAnswerTimeout);
  form_.FindNodesOnAllNetworks();
  while (!form_.TimedOut() && !NoMoreNodes && !Cancelled) {
    // Remembered before the label is drawn: an answer that arrives in between makes the counts
    // differ, and the wait below ends at once instead of after a full step.
    const int shownCount = answers_;
    view_.ShowLabelText(DeviceCountText(FoundNodes ? FoundNodes->Count() : 0));
    Gui().WaitUntil([&] { return form_.TimedOut() || NoMoreNodes || Cancelled || answers_ != shownCount; },
                    kScanPumpStep);
  }
  form_.StopTimeout();
  // TimedOut is read after StopTimeout, so this relies on stopping not clearing that state. A
  // cancelled scan counts as collected too; its list is emptied below, so NextNode returns false
  // and resets the flag.
  Collected = !form_.TimedOut();
  // Cancel takes precedence when the time-out has passed as well.
  ScanEnd = Cancelled ? TScanEnd::Cancelled : form_.TimedOut() ? TScanEnd::TimedOut : TScanEnd::Answered;
  // A scan that the adapter does not end in time yields no node at all, and
  // neither does one the user cancelled.
  if ((form_.TimedOut() || Cancelled) && FoundNodes) FoundNodes->Clear();
}

std::string TWaitServicePinCore::MakeFoundNodeEntry(const std::string& neuronIdHex,
                                                    const std::string& deviceType, int subnet, int node,
                                                    const std::string& programId) {
  // For example, subnet 1 and node 17 give "1  17 " after the 20 characters of identifier and
  // type.
  return FitToWidth(neuronIdHex, kIdWidth) + FitToWidth(deviceType, kTypeWidth) +
         FitToWidth(std::to_string(subnet), kNumberWidth) + FitToWidth(std::to_string(node), kNumberWidth) +
         programId;
}

// ---- Events ---------------------------------------------------------------------------

void TWaitServicePinCore::OnNodeFoundReturned(TNetwork*, const std::string& programId, const std::string&,
                                              const std::string& neuronIdHex, int, int subnet, int node) {
  // Outside a scan there is no list to add to, and the shared time-out is
  // left alone.
  if (!FoundNodes) return;
  try {
    // Stopped during the lookup so that reading the table does not use up the waiting time; the
    // longer time-out then starts afresh with the entry stored.
    form_.StopTimeout();
    const std::string entry =
        MakeFoundNodeEntry(neuronIdHex, LookupDeviceType(programId), subnet, node, programId);
    FoundNodes->Add(entry);
    // RunScan's wait watches this counter, so raising it is what gets the label refreshed.
    ++answers_;
    form_.StartTimeout(kNextAnswerTimeout);
  } catch (const std::exception& e) {
    DebugOutput((std::string("TDlgWaitServicePin::OnNodeFoundReturned: ") + e.what()).c_str());
  } catch (...) {
    DebugOutput("TDlgWaitServicePin::OnNodeFoundReturned: failed");
  }
}

// Ends RunScan's loop, whichever network sent the answer.
void TWaitServicePinCore::OnNoMoreNodeReturned(TNetwork*, int) { NoMoreNodes = true; }

void TWaitServicePinCore::OnServicePinArrived(TNetwork*, const std::string& programId, const std::string&,
                                              const std::string& neuronIdHex, int, int, int, int,
                                              const std::string&) {
  Announce(false, neuronIdHex, programId, programId);
}

void TWaitServicePinCore::OnUpdateArrived(TNetwork*, int, int, int, int length,
                                          const std::string& messageHex) {
  // Only the announcement message (code 0xFB) of a device with an 8-character
  // identifier: the 4 bytes after the code.
  if (length < 5 || messageHex.compare(0, 2, "FB") != 0) return;
  // Two hex digits stand for a byte, so the identifier follows the code's two digits: "FB12345678"
  // gives "12345678".
  const std::string id = messageHex.substr(2, 8);
  // The identifier itself is the lookup text, as such a device reports no program identifier.
  Announce(true, id, std::string(), id);
}

void TWaitServicePinCore::Announce(bool shortId, const std::string& nodeId, const std::string& programId,
                                   const std::string& lookupText) {
  const bool previousShortId = ShortId;
  // LookupDeviceType reads this member to choose the kind of row, so it has to be set first. A
  // failed lookup puts the old value back, keeping it in step with the NodeId still stored.
  ShortId = shortId;
  std::string type;
  try {
    type = LookupDeviceType(lookupText);
  } catch (const std::exception& e) {
    ShortId = previousShortId;
    DebugOutput((std::string("TDlgWaitServicePin: device type lookup failed: ") + e.what()).c_str());
    ShowMessage(e.what(), {}, MsgIcon::Error, MsgButtons::Ok);
    return;
  }
  // From here on the announcement is taken; the fields are filled before EndModalWait so that the
  // caller finds them complete.
  view_.StopAnimation();
  NodeId = nodeId;
  ProgramId = programId;
  DeviceType = type;
  view_.ShowLabelText(NodeId);
  if (Mode == kModeWait) {
    view_.EndModalWait(true);
  } else {
    buttonOk_ = true;
    view_.TurnButtonIntoOk();
  }
}

// ---- Device types ---------------------------------------------------------------------

std::string TWaitServicePinCore::LookupDeviceType(const std::string& text) {
  const std::string t = TrimBlanks(text);
  TTable& table = dataModule_->TblTipiDispositivo;
  // Made before Open, so the table is closed on a match, at the end of the rows and when reading
  // throws.
  CloseOnExit closer{table};
  table.Open();
  for (table.First(); !table.Eof(); table.Next()) {
    const std::string model = TrimBlanks(table.FieldByName("TipDspModello").AsString());
    const std::string kind = table.FieldByName("TipDspTipoId").AsString();
    // With ShortId set, "3A120045" fits a row of kind "A" with model "3a", but not one with "3B",
    // and rows of kind "P" are passed over. The length is checked after trimming.
    const bool matches = (kind == "A" && ShortId && t.size() == 8 && StartsWithModel(t, model)) ||
                         (kind == "P" && !ShortId && StartsWithModel(t, model));
    if (matches) return table.FieldByName("DspProgramId").AsString();
  }
  // The "?" marks a text no row fitted: "XYZ" comes back as "XYZ?".
  return t + "?";
}
