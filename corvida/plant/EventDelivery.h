// Event delivery: hands an event at once, on the calling thread, to the
// plug-in of one target node, or to the plug-in of every node of the plant
// tree in pre-order (a broadcast). Deliveries nest at most kMaxEventDepth
// deep; each nesting level keeps its own stack entry, so a handler that posts
// again leaves the entry of the delivery around it intact. In the debug login
// mode every delivery is traced to the debug output. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TDeviceRegistry;
class TTreeNode;
class TTreeNodes;

// The deepest nesting of deliveries; a delivery deeper than this is refused.
inline constexpr int kMaxEventDepth = 10;

// One entry of the event stack: the delivery at one nesting depth.
struct TEventStackEntry {
  std::uint8_t Code = 0;
  void* Record = nullptr;
  TTreeNode* Source = nullptr;
};

// What delivery needs of the host. The functions are asked at each delivery,
// since the plant tree comes and goes with the plant editor.
struct TEventContext {
  // The device types, through which a node finds its plug-in.
  TDeviceRegistry* Registry = nullptr;
  // The plant tree; null (or an empty tree) while no plant is open.
  std::function<TTreeNodes*()> PlantTree;
  // The login mode chosen at start-up (3: debug, which traces deliveries).
  std::function<std::uint8_t()> LoginMode;
};

class TEventDelivery {
 public:
  explicit TEventDelivery(TEventContext context);

  // With a `target`: delivers the event to the target's plug-in and returns
  // its answer. Without one: delivers it to every node of the subtree of the
  // plant tree's first node, in pre-order, stopping after the first node
  // that answers non-zero, and returns 0. A node without a device type, or
  // whose type has no plug-in, answers 0. A delivery that would nest deeper
  // than kMaxEventDepth shows "Internal error: PostEventExtended: event queue
  // overflow", delivers nothing and returns 0. An exception from a handler
  // passes to the caller, with the nesting depth restored. A broadcast stops
  // when a handler deleted the node it was given. `reserved` is not read.
  int PostEventExtended(TTreeNode* source, std::uint8_t code, void* record, TTreeNode* target,
                        int reserved = 0);
  // PostEventExtended(source, code, record, null, 0): a broadcast; 0.
  int PostEvent(TTreeNode* source, std::uint8_t code, void* record);

  // Writes one line describing a delivery to `node` to the debug output
  // (EventTraceLine).
  void TraceEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) const;
  // While on, door-open, aux or secret codes travel on the bus: the trace of
  // a device message delivered shows only its code (EventTraceLine).
  void SetCodesTravel(bool on) { codesTravel_ = on; }

  // The current nesting depth: -1 between deliveries, 0 inside the outermost.
  int Depth() const { return depth_; }
  // The stack entry of nesting depth `depth`; null outside 0..Depth().
  const TEventStackEntry* Entry(int depth) const;

 private:
  int Deliver(TTreeNode* node, const TEventStackEntry& entry, bool debug);

  TEventContext context_;
  TEventStackEntry stack_[kMaxEventDepth];
  int depth_ = -1;
  bool codesTravel_ = false;
};

// The trace line of a delivery: "    Self: '<node>' Source: '<source>'
// Event: " ("NULL" for a null node) followed by the code's name and the
// record's fields as each code shows them; nothing after "Event: " for a code
// of 26 or more. Texts are put in as they are, never read as a format. With
// `codesTravel`, a device message shows its code only: it may carry a code.
std::string EventTraceLine(TTreeNode* node, TTreeNode* source, std::uint8_t code, const void* record,
                           bool codesTravel = false);
