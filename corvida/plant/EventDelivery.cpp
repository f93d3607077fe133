// Event delivery: the nesting stack, targeted and broadcast deliveries, and
// the trace lines of the debug login mode.
#include "corvida/plant/EventDelivery.h"

#include <cstdio>
#include <utility>

#include "corvida/plant/DeviceRegistry.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"

namespace {

// Runs an event through plug-in handlers synchronously: PostEventExtended takes the next entry of
// a fixed stack, asks once whether the login mode is debug, and calls Deliver for the target or
// for the nodes of a pre-order walk. Deliver finds the node's plug-in through the registry and
// returns what its HandleEvent answers. Handlers may post again, so nested deliveries share the
// depth counter and the stack, and DepthGuard gives a level back however the delivery ends. The
// text helpers turn a code and its untyped record into a trace line.
constexpr char kNoDeviceCode[] = "Errore: **** Not sent, no device code found";
constexpr char kNoValidDevice[] = "Errore: **** Not sent, not a valid device on tree node or node is NULL";

std::string NodeText(const TTreeNode* node) { return node ? node->Text() : std::string("NULL"); }

// Records hold their texts by pointer; a null pointer reads as an empty text, so the trace shows
// '' for it.
std::string Text(const std::string* text) { return text ? *text : std::string(); }

std::string Decimal(int value) { return std::to_string(value); }

// Lower-case digits without prefix or padding: 26 gives "1a".
std::string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

const char* ButtonName(TMouseButton button) {
  switch (button) {
    case mbLeft:
      return "mbLeft";
    case mbRight:
      return "mbRight";
    case mbMiddle:
      return "mbMiddle";
  }
  return "?";
}

// The code's name and its record's fields; codes whose record is null show
// their name alone. With `codesTravel`, a device message shows its code only.
std::string DescribeEvent(std::uint8_t code, const void* record, bool codesTravel) {
  // The table is indexed without a check here. EventTraceLine compares the code with
  // kEventCodeCount first, and a new caller has to do the same.
  std::string line = kEventCodeNames[code];
  if (!record) return line;
  // The code alone decides which type the untyped record is cast to, so whoever posts an event
  // must pair the code with the record type of its case below.
  switch (code) {
    case evBeginDrag: {
      auto* r = static_cast<const TBeginDragRecord*>(record);
      return line + " Class='" + Text(r->Class) + "'";
    }
    case evAcceptDrop: {
      auto* r = static_cast<const TAcceptDropRecord*>(record);
      return line + " Class='" + Text(r->Class) + "' Target: '" + NodeText(r->Parent) + "'";
    }
    case evDragDrop: {
      auto* r = static_cast<const TDragDropRecord*>(record);
      return line + " Class='" + Text(r->Class) + "' Description='" + Text(r->Description) + "' Target: '" +
             NodeText(r->Parent) + "'";
    }
    case evNodeAdded:
    case evNodeRemoved: {
      auto* r = static_cast<const TNodeAddressRecord*>(record);
      return line + " Class='" + Text(r->Class) + "' Node='" + NodeText(r->Node) +
             "' Address Vyr: " + Decimal(r->First) + ":" + Decimal(r->Count);
    }
    case evNodeAddressChanged: {
      auto* r = static_cast<const TNodeAddressChangedRecord*>(record);
      return line + " Class='" + Text(r->Class) + "' Node='" + NodeText(r->Node) +
             "' Address Vyr: " + Decimal(r->First) + ":" + Decimal(r->Count) +
             " Old Address Vyr: " + Decimal(r->OldFirst) + ":" + Decimal(r->OldCount);
    }
    case evPhysicalIdChanged: {
      auto* r = static_cast<const TPhysicalIdChangedRecord*>(record);
      return line + " Class='" + Text(r->Class) + "' Target='" + NodeText(r->Target) + "' Physical Id: '" +
             Text(r->NewId) + "' Old physical Id: " + Text(r->OldId);
    }
    case evNodeCustomized: {
      auto* r = static_cast<const TNodeCustomizedRecord*>(record);
      // The values stay out of the line: a data-sheet row may hold a door-open
      // or secret code, and the line reaches the debug output.
      return line + " Class='" + Text(r->Class) + "' Target='" + NodeText(r->Target) + "' Data: '" +
             Text(r->Caption) + "' Value: " + Decimal(static_cast<int>(Text(r->NewValue).size())) +
             " characters, old value: " + Decimal(static_cast<int>(Text(r->OldValue).size())) + " characters";
    }
    case evNodeClick: {
      auto* r = static_cast<const TNodeClickRecord*>(record);
      // The shift state is held by pointer; a null one prints as 0.
      return line + " Button: " + ButtonName(r->Button) + " ShiftState: " + Hex(r->Shift ? *r->Shift : 0) +
             " X: " + Decimal(r->X) + " Y: " + Decimal(r->Y);
    }
    case evSetFactoryDefault: {
      auto* r = static_cast<const TSetFactoryDefaultRecord*>(record);
      return line + " Class='" + Text(r->Class) + "' Physical Id: '" + Text(r->PhysicalId) + "'";
    }
    case evLonUpdateArrived: {
      auto* r = static_cast<const TLonUpdateArrivedRecord*>(record);
      // Two characters are the message code: "6A0102" shows as "message 6A". A shorter message is
      // shown as far as it goes, since substr from position 0 accepts any length.
      if (codesTravel)
        return line + ": message " + Text(r->Message).substr(0, 2) + " (codes travel, not shown)";
      return line + ": message " + Text(r->Message);
    }
    case evProgramDevice: {
      // The record carries the physical identifier where the line says Class.
      auto* r = static_cast<const TProgramDeviceRecord*>(record);
      return line + " Class='" + Text(r->PhysicalId) + "' Node='" + NodeText(r->Node) +
             "' IsFullProgramming=" + (r->IsFullProgramming ? "true" : "false");
    }
    case evNodeCustomizeEnd: {
      auto* r = static_cast<const TNodeCustomizeEndRecord*>(record);
      return line + " Reason: " + (r->Reason == kCustomizeEndPost ? "POST" : "ABORT");
    }
    case evRenumberingSetNewAddressVyr: {
      auto* r = static_cast<const TRenumberingSetNewAddressRecord*>(record);
      return line + ": new base address " + Decimal(r->NewFirstAddress);
    }
    // A code without a case of its own shows just its name, even when it has a record.
    default:
      return line;
  }
}

// Lowers the depth when a delivery ends, also when a handler throws.
class DepthGuard {
 public:
  // Expects a depth that the caller has already raised; the guard only lowers it.
  explicit DepthGuard(int& depth) : depth_(depth) {}
  ~DepthGuard() {
    // The end of the outermost delivery takes the depth from 0 to -1, the idle value. Anything
    // lower means raises and lowers do not match, and going back to -1 lets the next delivery
    // start at entry 0 again.
    if (--depth_ < -1) {
      ShowMessage("Internal error: PostEventExtended: event queue underflow");
      depth_ = -1;
    }
  }
  // A copy would lower the same counter a second time.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

std::string EventTraceLine(TTreeNode* node, TTreeNode* source, std::uint8_t code, const void* record,
                           bool codesTravel) {
  std::string line = "    Self: '" + NodeText(node) + "' Source: '" + NodeText(source) + "' Event: ";
  if (code < kEventCodeCount) line += DescribeEvent(code, record, codesTravel);
  return line;
}

TEventDelivery::TEventDelivery(TEventContext context) : context_(std::move(context)) {}

int TEventDelivery::PostEventExtended(TTreeNode* source, std::uint8_t code, void* record, TTreeNode* target,
                                      int reserved) {
  // The new entry would have index depth_ + 1. At depth 9 that is 10, one past the last entry, so
  // the delivery is refused before the counter changes and before a guard exists.
  if (depth_ + 1 >= kMaxEventDepth) {
    // The stack holds kMaxEventDepth entries: a deeper delivery is refused.
    ShowMessage("Internal error: PostEventExtended: event queue overflow");
    return 0;
  }
  ++depth_;
  DepthGuard guard(depth_);
  // The reference stays good through nested deliveries: they write to higher entries of the same
  // member array.
  TEventStackEntry& entry = stack_[depth_];
  entry = TEventStackEntry{code, record, source};
  // Asked once for the whole delivery, so a broadcast traces either all the nodes it reaches or
  // none, even if a handler changes the mode.
  const bool debug = context_.LoginMode && context_.LoginMode() == lmDebug;

  if (target) return Deliver(target, entry, debug);

  TTreeNodes* tree = context_.PlantTree ? context_.PlantTree() : nullptr;
  TTreeNode* first = tree ? tree->GetFirstNode() : nullptr;
  if (!first) return 0;
  // Identifiers are read before the handlers run, because afterwards the node pointers may be
  // dangling and can only be compared, not followed.
  const std::uint64_t firstId = first->Id();
  for (TTreeNode* node = first; node; node = NextInSubtree(node, first)) {
    const std::uint64_t nodeId = node->Id();
    if (Deliver(node, entry, debug) != 0) break;
    // A handler may wait and let other events run: the walk goes on only
    // while the nodes it stands on still exist.
    if (tree->FindById(nodeId) != node || tree->FindById(firstId) != first) {
      DebugOutput("PostEventExtended: broadcast stopped, its node was deleted");
      break;
    }
  }
  return 0;
}

int TEventDelivery::PostEvent(TTreeNode* source, std::uint8_t code, void* record) {
  return PostEventExtended(source, code, record, nullptr, 0);
}

int TEventDelivery::Deliver(TTreeNode* node, const TEventStackEntry& entry, bool debug) {
  if (debug) TraceEvent(node, entry.Source, entry.Code, entry.Record);
  // An image index above 0 is the mark of a device node here. Zero, a negative index or a null
  // node ends in the second trace message and the answer 0.
  if (node && node->ImageIndex() > 0) {
    TDeviceInterface* plugin = context_.Registry ? context_.Registry->InterfaceOf(node) : nullptr;
    if (plugin) return plugin->HandleEvent(node, entry.Source, entry.Code, entry.Record);
    if (debug) DebugOutput(kNoDeviceCode);
    return 0;
  }
  if (debug) DebugOutput(kNoValidDevice);
  return 0;
}

void TEventDelivery::TraceEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) const {
  DebugOutput(EventTraceLine(node, source, code, record, codesTravel_).c_str());
}

// The limit is the current depth and not the array size, so entries left behind by finished
// deliveries cannot be reached.
const TEventStackEntry* TEventDelivery::Entry(int depth) const {
  if (depth < 0 || depth > depth_) return nullptr;
  return &stack_[depth];
}
