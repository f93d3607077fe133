// Event delivery over a plant tree built in code, with fake plug-ins
// registered as device types: targeted and broadcast deliveries, the order
// and the stop of a broadcast, the nesting limit, a throwing handler, and the
// trace lines of the debug login mode.
#include "corvida/plant/EventDelivery.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvida/plant/DeviceRegistry.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"

namespace {

// A plug-in whose answers and side effects the test chooses; records every
// delivery it receives.
class FakePlugin : public TDeviceInterface {
 public:
  // Text is a copy taken at delivery time. The node itself may be deleted by a handler, after
  // which Node must not be dereferenced, while Visited() can still report it.
  struct Delivery {
    TTreeNode* Node;
    TTreeNode* Source;
    int Code;
    void* Record;
    std::string Text;  // the node's text when it was delivered
  };
  // The delivery is recorded before any answer is worked out, so it is kept even when onEvent
  // throws or deletes the node, and an outer delivery stands before the deliveries nested in it.
  int HandleEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) override {
    deliveries.push_back({node, source, code, record, node ? node->Text() : "NULL"});
    // A set onEvent replaces the answers map altogether; a test that goes back to answers must
    // clear onEvent first.
    if (onEvent) return onEvent(node);
    auto answer = answers.find(node);
    // A node without an entry answers 0, the answer that lets a broadcast go on to the next node.
    return answer == answers.end() ? 0 : answer->second;
  }
  std::string GetData(TTreeNode*, const std::string&) override { return {}; }
  bool SetData(TTreeNode*, const std::string&, const std::string&) override { return false; }

  std::vector<std::string> Visited() const {
    std::vector<std::string> texts;
    for (const Delivery& delivery : deliveries) texts.push_back(delivery.Text);
    return texts;
  }

  std::vector<Delivery> deliveries;
  std::map<TTreeNode*, int> answers;
  std::function<int(TTreeNode*)> onEvent;
};

// One plug-in serves the whole tree, so its single list shows the order of deliveries across
// nodes. Members are built in declaration order: the plug-in comes before the registry that points
// to it, and the registry and the tree before the deliveries that use them.
class EventDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TDeviceInfo info;
    info.Interface = &plugin;
    // The registry gets only a pointer to the plug-in, which stays a member of the fixture.
    registry.AddDeviceType("Fake", info);    // image index 1
    registry.AddDeviceType("NoPlugin", {});  // image index 2, no plug-in
    // The plant tree: a (b (c, d), e) and a second top-level node f.
    a = Add(nullptr, "a");
    b = Add(a, "b");
    c = Add(b, "c");
    d = Add(b, "d");
    e = Add(a, "e");
    f = Add(nullptr, "f");
    // Message boxes get OK as their answer, so the overflow test needs to queue none.
    prompter.SetDefaultAnswer(mrOk);
  }

  // The default image index 1 ties the new node to the "Fake" type and so to the recording
  // plug-in.
  TTreeNode* Add(TTreeNode* parent, const std::string& text, int image = 1) {
    TTreeNode* node = tree.AddChild(parent, text);
    node->SetImageIndex(image);
    return node;
  }

  // The sink captures the fixture, so it must be removed before the fixture is destroyed; TearDown
  // does that.
  void CaptureTrace() {
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
  }
  // Runs after each test, with or without CaptureTrace, so that no later test writes into a trace
  // that is gone.
  void TearDown() override {
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }

  FakePlugin plugin;
  TDeviceRegistry registry;
  TTreeNodes tree;
  std::uint8_t loginMode = lmDesign;
  // The tree and the login mode are handed over as callbacks, so a test can change loginMode after
  // this object is built and the next delivery sees the new value.
  TEventDelivery events{TEventContext{&registry, [this] { return &tree; }, [this] { return loginMode; }}};
  ScriptedPrompter prompter;
  std::vector<std::string> trace;
  TTreeNode *a, *b, *c, *d, *e, *f;
};

// The source b does not decide where the walk starts: it begins at a, the first node, and takes a
// parent before its children. The second top-level node f is not reached.
TEST_F(EventDeliveryTest, ABroadcastWalksTheFirstNodesSubtreeInPreOrder) {
  int record = 0;
  EXPECT_EQ(events.PostEvent(b, evNodeRemoved, &record), 0);
  EXPECT_EQ(plugin.Visited(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  for (const FakePlugin::Delivery& delivery : plugin.deliveries) {
    EXPECT_EQ(delivery.Source, b);
    EXPECT_EQ(delivery.Code, evNodeRemoved);
    EXPECT_EQ(delivery.Record, &record);
  }
  // Depth is the index of the running delivery's stack entry, hence -1 when none is running and 0
  // inside the first.
  EXPECT_EQ(events.Depth(), -1);
}

TEST_F(EventDeliveryTest, ABroadcastStopsAtTheFirstNonZeroAnswer) {
  plugin.answers[c] = 1;
  // A null target makes this call a broadcast. The answer 1 from c ends the walk before d and e,
  // yet the broadcast itself still returns 0.
  EXPECT_EQ(events.PostEventExtended(nullptr, evRenumberingDone, nullptr, nullptr, 0), 0);
  EXPECT_EQ(plugin.Visited(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(EventDeliveryTest, ATargetedEventReturnsThePluginsAnswer) {
  plugin.answers[d] = 7;
  // The first argument is the source and the fourth the target. With a target there is no walk,
  // and the plug-in's 7 comes back unchanged, unlike the answer of a broadcast.
  EXPECT_EQ(events.PostEventExtended(a, evNodeRemove, nullptr, d, 0), 7);
  EXPECT_EQ(plugin.Visited(), (std::vector<std::string>{"d"}));
  EXPECT_EQ(plugin.deliveries[0].Source, a);
}

TEST_F(EventDeliveryTest, NodesWithoutAPluginAnswerZero) {
  // With 5 stored for c, a result of 0 can only mean that the plug-in was not asked.
  plugin.answers[c] = 5;
  // Image index n stands for the n-th registered type: 0 and -1 name no type, 2 names a type
  // without a plug-in, and 3 lies beyond the two types registered. The last value stays on c for
  // the broadcast below.
  for (int image : {0, -1, 2, 3}) {
    c->SetImageIndex(image);
    EXPECT_EQ(events.PostEventExtended(nullptr, evReadDevice, nullptr, c, 0), 0) << image;
  }
  // In a broadcast they are passed over and the walk goes on.
  EXPECT_EQ(events.PostEvent(nullptr, evNodeReordered, nullptr), 0);
  EXPECT_EQ(plugin.Visited(), (std::vector<std::string>{"a", "b", "d", "e"}));
}

TEST_F(EventDeliveryTest, WithoutAPlantTreeABroadcastReachesNobody) {
  TTreeNodes empty;
  // Neither context has a login mode callback, so a delivery must also cope with that one left
  // empty.
  TEventDelivery noTree{TEventContext{&registry, [] { return nullptr; }, {}}};
  TEventDelivery emptyTree{TEventContext{&registry, [&] { return &empty; }, {}}};
  EXPECT_EQ(noTree.PostEvent(nullptr, evNodeReordered, nullptr), 0);
  EXPECT_EQ(emptyTree.PostEvent(nullptr, evNodeReordered, nullptr), 0);
  EXPECT_TRUE(plugin.deliveries.empty());
}

// The outer delivery to a sits at index 0 and the one posted from its handler at index 1. When the
// inner one returns, entry 0 must still hold the outer code, record and source.
TEST_F(EventDeliveryTest, NestedDeliveriesKeepTheOuterStackEntry) {
  int outer = 1, inner = 2;
  plugin.onEvent = [&](TTreeNode* node) {
    if (node == a) {
      EXPECT_EQ(events.Depth(), 0);
      // Code, record and source all differ from the outer ones, so an overwritten entry would show
      // in the checks that follow.
      events.PostEventExtended(b, evNodeCustomized, &inner, c, 0);
      const TEventStackEntry* entry = events.Entry(0);
      EXPECT_EQ(entry->Code, evNodeAdded);
      EXPECT_EQ(entry->Record, &outer);
      EXPECT_EQ(entry->Source, a);
    } else {
      EXPECT_EQ(events.Depth(), 1);
      EXPECT_EQ(events.Entry(1)->Record, &inner);
    }
    return 0;
  };
  events.PostEventExtended(a, evNodeAdded, &outer, a, 0);
  EXPECT_EQ(plugin.Visited(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(events.Depth(), -1);
  // An index above the current depth gives null, here index 0 with depth -1.
  EXPECT_EQ(events.Entry(0), nullptr);
}

// Each handler posts to its own node again, so the nesting grows until the limit. The accepted
// deliveries have depths 0 to kMaxEventDepth - 1; the next one is answered with 0 and never
// reaches the plug-in.
TEST_F(EventDeliveryTest, TheEleventhNestedDeliveryIsRefusedAfterItsMessage) {
  int deepestAnswer = -1;
  plugin.onEvent = [&](TTreeNode* node) {
    const int answer = events.PostEventExtended(nullptr, evNodeCustomized, nullptr, node, 0);
    // The inner call has returned by now, so Depth is this handler's own level again and the
    // condition holds only in the deepest one, whose post was refused.
    if (events.Depth() == kMaxEventDepth - 1) deepestAnswer = answer;
    // The value 3 tells an accepted delivery from the 0 of a refused one.
    return 3;
  };
  EXPECT_EQ(events.PostEventExtended(nullptr, evNodeCustomized, nullptr, a, 0), 3);
  EXPECT_EQ(plugin.deliveries.size(), static_cast<size_t>(kMaxEventDepth));
  EXPECT_EQ(deepestAnswer, 0);
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.Boxes()[0].text, "Internal error: PostEventExtended: event queue overflow");
  EXPECT_EQ(events.Depth(), -1);

  // The stack works as before afterwards.
  plugin.onEvent = nullptr;
  plugin.answers[b] = 4;
  EXPECT_EQ(events.PostEventExtended(nullptr, evNodeCustomized, nullptr, b, 0), 4);
}

TEST_F(EventDeliveryTest, AThrowingHandlerLeavesTheDepthRestored) {
  // The handler of a posts to c, which throws, so the exception passes through two stack levels
  // and both must be taken back.
  plugin.onEvent = [&](TTreeNode* node) -> int {
    if (node == c) throw std::runtime_error("handler failed");
    if (node == a) return events.PostEventExtended(nullptr, evReadDevice, nullptr, c, 0);
    return 0;
  };
  EXPECT_THROW(events.PostEventExtended(nullptr, evReadDevice, nullptr, a, 0), std::runtime_error);
  EXPECT_EQ(events.Depth(), -1);
  // The walk gets no further than a here: its handler posts to c, and that nested delivery throws.
  EXPECT_THROW(events.PostEvent(nullptr, evNodeReordered, nullptr), std::runtime_error);
  EXPECT_EQ(events.Depth(), -1);
  // The exception reaches the caller and is not turned into a message box.
  EXPECT_TRUE(prompter.Boxes().empty());
}

// The handler answers 0, so it is the deletion that ends the walk. Even e, a sibling of b that is
// still in the tree, gets no delivery, since the walk cannot go on from a deleted node.
TEST_F(EventDeliveryTest, ABroadcastStopsWhenAHandlerDeletesItsNode) {
  plugin.onEvent = [&](TTreeNode* node) {
    if (node == b) tree.Delete(b);
    return 0;
  };
  EXPECT_EQ(events.PostEvent(nullptr, evNodeRemoved, nullptr), 0);
  EXPECT_EQ(plugin.Visited(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(EventDeliveryTest, TheDebugLoginModeTracesEveryDelivery) {
  loginMode = lmDebug;
  CaptureTrace();
  // Two ways of having no plug-in, each with its own error line: c has a type without one, and d
  // has no type at all. Their "Self" lines are still written first, so five nodes give seven
  // lines.
  c->SetImageIndex(2);
  d->SetImageIndex(0);
  events.PostEvent(nullptr, evNodeReordered, nullptr);
  const std::vector<std::string> expected = {
      "    Self: 'a' Source: 'NULL' Event: evNodeReordered",
      "    Self: 'b' Source: 'NULL' Event: evNodeReordered",
      "    Self: 'c' Source: 'NULL' Event: evNodeReordered",
      "Errore: **** Not sent, no device code found",
      "    Self: 'd' Source: 'NULL' Event: evNodeReordered",
      "Errore: **** Not sent, not a valid device on tree node or node is NULL",
      "    Self: 'e' Source: 'NULL' Event: evNodeReordered",
  };
  EXPECT_EQ(trace, expected);

  trace.clear();
  // Debug output is still enabled and the sink still set, so the empty trace depends on the login
  // mode alone.
  loginMode = lmMaintenance;
  events.PostEvent(nullptr, evNodeReordered, nullptr);
  EXPECT_TRUE(trace.empty());
}

TEST(EventTraceLine, EachCodeShowsItsRecord) {
  TTreeNodes tree;
  TTreeNode* node = tree.Add(nullptr, "Panel 1");
  TTreeNode* other = tree.Add(nullptr, "Block");
  // The records below hold pointers to these strings, which must therefore live until the last
  // trace line is made.
  const std::string cls = "Velmar", description = "Hall", id = "0123456789AB", old = "$0001",
                    caption = "Door", value = "5", before = "3", message = "8201";
  TAcceptDropRecord accept{&cls, nullptr};
  TDragDropRecord drop{&cls, &description, nullptr, other};
  TNodeAddressRecord added{&cls, node, 20100, 2};
  TPhysicalIdChangedRecord changed{&cls, node, &id, &old};
  // Of a customized value the trace shows only the length: "5" and "3" both appear as "1
  // characters".
  TNodeCustomizedRecord customized{&cls, node, &caption, &value, &before};
  // The trace prints the set of keys as a number, 5 for Shift with Ctrl.
  const TShiftState shift = ssShift | ssCtrl;
  TNodeClickRecord click{node, mbRight, &shift, 10, -4};
  TLonUpdateArrivedRecord update{&message};
  TProgramDeviceRecord program{&id, node, 1};
  TNodeCustomizeEndRecord post{kCustomizeEndPost}, abort{kCustomizeEndAbort};
  TRenumberingSetNewAddressRecord renumber{20200};

  struct Case {
    std::uint8_t code;
    // Untyped, so the record in each row must be of the type that belongs to its code.
    const void* record;
    const char* expected;
  };
  // An evProgramDevice without a record shows its name alone. Codes 26 and 0xFF leave the text
  // after "Event: " empty, and for 26 the record passed along makes no difference.
  const Case cases[] = {
      {evAcceptDrop, &accept, "evAcceptDrop Class='Velmar' Target: 'NULL'"},
      {evDragDrop, &drop, "evDragDrop Class='Velmar' Description='Hall' Target: 'Block'"},
      {evNodeAdded, &added, "evNodeAdded Class='Velmar' Node='Panel 1' Address Vyr: 20100:2"},
      {evPhysicalIdChanged, &changed,
       "evPhysicalIdChanged Class='Velmar' Target='Panel 1' Physical Id: '0123456789AB' Old physical Id: "
       "$0001"},
      {evNodeCustomized, &customized,
       "evNodeCustomized Class='Velmar' Target='Panel 1' Data: 'Door' Value: 1 characters, old value: 1 characters"},
      {evNodeClick, &click, "evNodeClick Button: mbRight ShiftState: 5 X: 10 Y: -4"},
      {evLonUpdateArrived, &update, "evLonUpdateArrived: message 8201"},
      {evProgramDevice, &program,
       "evProgramDevice Class='0123456789AB' Node='Panel 1' IsFullProgramming=true"},
      {evProgramDevice, nullptr, "evProgramDevice"},
      {evNodeCustomizeEnd, &post, "evNodeCustomizeEnd Reason: POST"},
      {evNodeCustomizeEnd, &abort, "evNodeCustomizeEnd Reason: ABORT"},
      {evRenumberingSetNewAddressVyr, &renumber, "evRenumberingSetNewAddressVyr: new base address 20200"},
      {evRenumberingDone, nullptr, "evRenumberingDone"},
      {26, &accept, ""},
      {0xFF, nullptr, ""},
  };
  for (const Case& c : cases) {
    // The prefix with both node names is the same for each row. On failure the code is shown as an
    // int, because a std::uint8_t would be printed as a character.
    EXPECT_EQ(EventTraceLine(node, other, c.code, c.record),
              std::string("    Self: 'Panel 1' Source: 'Block' Event: ") + c.expected)
        << int(c.code);
  }
  // While codes travel, a device message shows its code only.
  EXPECT_EQ(EventTraceLine(node, other, evLonUpdateArrived, &update, true),
            "    Self: 'Panel 1' Source: 'Block' Event: evLonUpdateArrived: message 82 (codes travel, not shown)");
  // Texts go in as they are: a "%" is never read as a format.
  node->SetText("100% %s");
  EXPECT_EQ(EventTraceLine(node, nullptr, evEndDrag, nullptr),
            "    Self: '100% %s' Source: 'NULL' Event: evEndDrag");
}

}  // namespace
