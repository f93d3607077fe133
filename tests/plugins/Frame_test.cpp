// The plug-in frame, linked into this test as into a library: its dispatch
// of the event codes, its common GetData and SetData protocol and its
// exception barrier. The frame's Main is the real host of the host harness,
// whose tree nodes are made by the test plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/PluginFrame.h"
#include "tests/support/host/HostHarness.h"

namespace {

// What the handlers of this test library saw and answer.
struct HandlerCall {
  TTreeNode* Self;
  TTreeNode* Source;
  // Wider than the std::uint8_t the handlers receive, so the code compares directly with the int
  // codes in the test tables.
  int Code;
  void* Record;
};
// Shared by the whole test program, as are g_answer and g_renamed. A test that counts entries
// clears them first, or it would see those of an earlier test.
std::vector<HandlerCall> g_calls;
int g_answer = 0;
std::vector<std::string> g_renamed;

int Record(TTreeNode* self, TTreeNode* source, std::uint8_t code, void* record) {
  g_calls.push_back({self, source, code, record});
  return g_answer;
}

int Throw(TTreeNode*, TTreeNode*, std::uint8_t, void*) { throw std::runtime_error("handler failed"); }

// Logs the identifier before deciding, so a refused rename still shows that the frame got as far
// as calling it.
bool Rename(TTreeNode* node, const std::string& newId) {
  g_renamed.push_back(newId);
  return newId != "refused";
}

std::string ThrowingGetter(const TVariableCall&) { throw std::runtime_error("getter failed"); }
// Throws an int, not a std::exception, so a barrier that caught just std::exception would let it
// through.
bool ThrowingSetter(const TVariableCall&, const std::string&) { throw 42; }

// The prefix is 9 characters long, so a size of 11 leaves exactly two, which LineNumber cuts out
// with substr(9): "Line nr. 07" gives "07". The two characters are not checked to be digits.
bool IsLineRow(const std::string& name) { return name.rfind("Line nr. ", 0) == 0 && name.size() == 11; }
std::string LineNumber(const TVariableCall& call) { return call.Name.substr(9); }

// evBeginDrag is bound although the frame answers that code itself; the binding lets a test prove
// that Record is not reached. evEndDrag and evRenumberingDone have no row, so they stand for known
// but unhandled codes.
constexpr TEventBinding kHandlers[] = {
    {evBeginDrag, Record},          {evAcceptDrop, Record},        {evNodeAdded, Record},
    {evNodeCustomized, Record},     {evSetFactoryDefault, Record}, {evNodeRemove, Record},
    {evProgramDevice, Record},      {evReadDevice, Record},        {evNodeCustomizeEnd, Record},
    {evDisplayCustomizable, Throw},
};

// Order matters, because the first row that matches gives the answer. The first CfgName row has no
// Set, which makes that variable read-only.
constexpr TVariableRow kVariables[] = {
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerTranslated, .Text = "How many frames ?"},
    {.Name = kMetaAddressVyr, .Get = AnswerAddress},
    {.Name = kMetaSubnet, .Get = AnswerSubnet},
    {.Name = kMetaNode, .Get = AnswerNode},
    {.Name = "$$Throw", .Get = ThrowingGetter, .Set = ThrowingSetter},
    {.Match = TNameMatch::Caption,
     .Name = "Frame value",
     .Get = FieldValue,
     .Set = WriteField,
     .Field = "CfgValue"},
    {.Match = TNameMatch::Custom, .Get = LineNumber, .Matches = IsLineRow},
    {.Name = "CfgName", .Get = FieldValue, .Field = "CfgName"},
    // Shadowed by the rows above: never answered.
    {.Name = "Line nr. 99", .Get = AnswerText, .Text = "shadowed"},
    {.Name = "CfgName", .Get = AnswerText, .Text = "shadowed"},
};

}  // namespace

// Stands outside the unnamed namespace because the linked frame needs a definition with external
// linkage. The static local keeps the returned reference valid for the whole run.
const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = "FrameTest",
      .SubnetField = "CfgSubnet",
      .NodeField = "CfgNode",
      .AddressField = "CfgAddr",
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = Rename,
      .Handlers = kHandlers,
      .Variables = kVariables,
  };
  return parameters;
}

namespace {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    frame = PluginInterface();
    ASSERT_NE(frame, nullptr);
    // The frame object outlives the fixture while the harness does not, so Main is set for each
    // test here and cleared again in TearDown.
    frame->Main = &harness.Main();
    const std::string id = "0A0B0C0D0E0F";
    node = harness.Drop("TestDev", nullptr, "Panel", &id);
    ASSERT_NE(node, nullptr);
    data = NodeData(node);
    // The logs are cleared and the trace is hooked up after the drop, so nothing the drop itself
    // caused is counted by a test.
    g_calls.clear();
    g_answer = 0;
    g_renamed.clear();
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture and writes to trace, so it must be gone before the members
    // are destroyed.
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
    // TearDown also runs when an assertion in SetUp has failed, and then frame may still be null.
    if (frame) frame->Main = nullptr;
  }

  void SetRow(const std::string& field, const std::string& value) {
    // A column name cannot be a bound parameter, so it is joined into the text while the value is
    // bound. There is no WHERE clause: every row of the table changes, which suits tests with a
    // single dropped device.
    harness.Execute("UPDATE TestDevice SET " + field + " = :value", {value});
  }

  THostHarness harness;
  TPluginFrame* frame = nullptr;
  TTreeNode* node = nullptr;
  TTreeNodeDeviceData* data = nullptr;
  std::vector<std::string> trace;
};

TEST_F(FrameTest, GetDeviceInterfaceHandsOutTheOneObject) {
  EXPECT_EQ(_GetDeviceInterface(), frame);
  EXPECT_EQ(_GetDeviceInterface(), _GetDeviceInterface());
}

TEST(FrameDispatch, EachCodeAnswersAsItsRoleSays) {
  struct Case {
    int code;
    int answer;
    int expected;
    bool called;
  };
  // Three kinds of answer are told apart. evAcceptDrop and evNodeRemove pass the handler's int
  // through whole, so 0x100 stays 0x100. The yes-or-no codes look at the low byte alone and give 0
  // or 1: 0x100 has low byte 0 and gives 0, while 0x101 and -1 give 1. evNodeAdded calls its
  // handler but drops the 9. Codes without a binding give 0 and call nothing.
  const Case cases[] = {
      {evAcceptDrop, 7, 7, true},
      {evAcceptDrop, 0, 0, true},
      {evNodeRemove, -3, -3, true},
      {evNodeRemove, 0x100, 0x100, true},
      {evNodeCustomized, 0x100, 0, true},
      {evNodeCustomized, 0x101, 1, true},
      {evSetFactoryDefault, 2, 1, true},
      {evProgramDevice, 0x200, 0, true},
      {evReadDevice, -1, 1, true},
      {evNodeCustomizeEnd, 0xFF00, 0, true},
      {evNodeAdded, 9, 0, true},
      {evEndDrag, 9, 0, false},
      {evRenumberingDone, 9, 0, false},
      {26, 9, 0, false},
      {127, 9, 0, false},
      {0x80, 9, 0, false},
      {0xFF, 9, 0, false},
  };
  TPluginFrame* frame = PluginInterface();
  ASSERT_NE(frame, nullptr);
  TTreeNodes tree;
  TTreeNode* self = tree.Add(nullptr, "self");
  TTreeNode* source = tree.Add(nullptr, "source");
  int record = 0;
  for (const Case& c : cases) {
    g_calls.clear();
    g_answer = c.answer;
    // The code travels as an unsigned byte, so 0x80 and 0xFF arrive as 128 and 255 and must not be
    // used as negative indexes.
    EXPECT_EQ(frame->HandleEvent(self, source, static_cast<std::uint8_t>(c.code), &record), c.expected)
        << "code " << c.code << " answer " << c.answer;
    // Has to be an ASSERT, since g_calls[0] is read next and would not exist if the handler was
    // not called.
    ASSERT_EQ(g_calls.size(), c.called ? 1u : 0u) << "code " << c.code;
    if (c.called) {
      EXPECT_EQ(g_calls[0].Self, self);
      EXPECT_EQ(g_calls[0].Source, source);
      EXPECT_EQ(g_calls[0].Code, c.code);
      EXPECT_EQ(g_calls[0].Record, &record);
    }
  }
}

TEST(FrameDispatch, BeginDragIsAnsweredByTheFrame) {
  TPluginFrame* frame = PluginInterface();
  TTreeNodes tree;
  TTreeNode* node = tree.Add(nullptr, "node");
  g_calls.clear();
  g_answer = 5;
  // Without a node the answer is 1, with a plain tree node it is 0. Neither is the 5 that Record
  // would have returned.
  EXPECT_EQ(frame->HandleEvent(nullptr, nullptr, evBeginDrag, nullptr), 1);
  EXPECT_EQ(frame->HandleEvent(node, nullptr, evBeginDrag, nullptr), 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST(FrameDispatch, AThrowingHandlerAnswersZeroAndIsTraced) {
  std::vector<std::string> trace;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&](const std::string& line) { trace.push_back(line); });
  EXPECT_EQ(PluginInterface()->HandleEvent(nullptr, nullptr, evDisplayCustomizable, nullptr), 0);
  // The sink refers to the local trace, so it is removed before the ASSERT below, which may leave
  // the test early.
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  ASSERT_EQ(trace.size(), 1u);
  // The line begins with the ModelWord of PluginParameters followed by "Errore"; rfind with
  // position 0 tests for a prefix.
  EXPECT_EQ(trace[0].rfind("FrameTestErrore: HandleEvent", 0), 0u) << trace[0];
  EXPECT_NE(trace[0].find("handler failed"), std::string::npos);
}

TEST_F(FrameTest, FirstGetDataLoadsTheAddressesOnce) {
  SetRow("CfgSubnet", "3");
  SetRow("CfgNode", "17");
  SetRow("CfgAddr", "20100");
  // -1 marks the addresses as not yet read. Asking for the subnet alone then loads subnet, node
  // and address together and sets the mark to 1.
  data->AddressLoaded = -1;
  EXPECT_EQ(frame->GetData(node, "$$Subnet"), "3");
  EXPECT_EQ(data->Node, 17);
  EXPECT_EQ(data->Address, 20100);
  EXPECT_EQ(data->AddressLoaded, 1);

  // Changes the row behind the frame's back: with the mark at 1 the answer still comes from the
  // node's record, 20100 and not 500.
  SetRow("CfgAddr", "500");
  EXPECT_EQ(frame->GetData(node, "$$AddressVyr"), "20100");
}

TEST_F(FrameTest, AZeroOrInvalidAddressLoadsAsNotLoaded) {
  // Zero, NULL and text that is no number all load as 0. With an address of 0 the mark ends at 0
  // instead of 1.
  harness.Execute("UPDATE TestDevice SET CfgAddr = 0, CfgSubnet = NULL, CfgNode = 'x'");
  data->AddressLoaded = -1;
  EXPECT_EQ(frame->GetData(node, "$$Node"), "0");
  EXPECT_EQ(data->Subnet, 0);
  EXPECT_EQ(data->Address, 0);
  EXPECT_EQ(data->AddressLoaded, 0);
}

TEST_F(FrameTest, GetDataAnswersMetaNamesCaptionsAndFieldsInOrder) {
  SetRow("CfgValue", "v1");
  SetRow("CfgName", "n1");
  EXPECT_EQ(frame->GetData(node, "$$PhysicalId"), "0A0B0C0D0E0F");
  EXPECT_EQ(frame->GetData(node, "$$ClassId"), "TestDev");
  EXPECT_EQ(frame->GetData(node, "$$Description"), "Panel");
  EXPECT_EQ(frame->GetData(node, "Frame value"), "v1");
  EXPECT_EQ(frame->GetData(node, "CfgName"), "n1");
  EXPECT_EQ(frame->GetData(node, "Line nr. 07"), "07");
  // Also matches a later row by its exact name, but the custom row stands first, so the answer is
  // "99" and not "shadowed".
  EXPECT_EQ(frame->GetData(node, "Line nr. 99"), "99");
  EXPECT_TRUE(trace.empty());
}

TEST_F(FrameTest, UnknownNamesAnswerEmptyWithOneTraceLine) {
  // The last two differ from known names in letter case alone, which shows that the comparison is
  // case-sensitive.
  for (const char* name : {"Nothing", "$$classid", "cfgname"}) {
    trace.clear();
    EXPECT_EQ(frame->GetData(node, name), "") << name;
    ASSERT_EQ(trace.size(), 1u) << name;
    EXPECT_EQ(trace[0], std::string("FrameTestErrore: GetData: variabile '") + name + "' sconosciuta");
  }
}

TEST_F(FrameTest, WithoutANodeTheTypeQuestionsAreAnswered) {
  EXPECT_EQ(frame->GetData(nullptr, "$$MultipleCopiesPrompt"), "How many frames ?");
  // A known variable that needs a node answers empty without one, and leaves no trace line, unlike
  // an unknown name.
  EXPECT_EQ(frame->GetData(nullptr, "$$PhysicalId"), "");
  EXPECT_EQ(frame->GetData(nullptr, "Frame value"), "");
  EXPECT_TRUE(trace.empty());
}

TEST_F(FrameTest, CaptionsAreComparedInTheCurrentLanguage) {
  const std::filesystem::path locale = harness.Folder() + "/locale/it/LC_MESSAGES";
  std::filesystem::create_directories(locale);
  // The temporary stream closes at the end of this statement, so the catalogue is complete on disk
  // before the language is switched.
  std::ofstream(locale / "default.po") << "msgid \"Frame value\"\nmsgstr \"Valore quadro\"\n\n"
                                          "msgid \"How many frames ?\"\nmsgstr \"Quanti quadri ?\"\n";
  SetLocaleFolder(harness.Folder() + "/locale");
  UseLanguage("it");
  SetRow("CfgValue", "v1");
  EXPECT_EQ(frame->GetData(node, "Valore quadro"), "v1");
  // The row's English name is only the key for the translation; once a translation is active, the
  // untranslated caption no longer matches.
  EXPECT_EQ(frame->GetData(node, "Frame value"), "");
  EXPECT_EQ(frame->GetData(nullptr, "$$MultipleCopiesPrompt"), "Quanti quadri ?");
  EXPECT_TRUE(frame->SetData(node, "Valore quadro", "v2"));
  EXPECT_EQ(harness.Scalar("SELECT CfgValue FROM TestDevice"), "v2");
  // The chosen language belongs to the process, not to the fixture, and would otherwise change the
  // captions later tests look up.
  ResetTranslation();
}

TEST_F(FrameTest, ASuccessfulWriteMarksTheNodeModified) {
  struct Case {
    const char* name;
    const char* value;
    bool taken;
  };
  // The description can be written under both names although its row in kVariables has no Set: the
  // frame handles that write itself.
  const Case cases[] = {
      {"$$Description", "Panel", true},  // unchanged text still counts
      {"Description", "Hall", true},    {"Frame value", "v9", true},
      {"Nothing", "x", false},          {"CfgName", "x", false},  // read-only field variable
      {"$$ClassId", "x", false},
  };
  for (const Case& c : cases) {
    // Put back before every case, so the state checked afterwards can come from this write alone.
    data->State = kStateInStep;
    trace.clear();
    EXPECT_EQ(frame->SetData(node, c.name, c.value), c.taken) << c.name;
    EXPECT_EQ(data->State, c.taken ? kStateModified : kStateInStep) << c.name;
    if (!c.taken) {
      ASSERT_EQ(trace.size(), 1u) << c.name;
      // The value never reaches the line: it may be a secret code.
      EXPECT_EQ(trace[0], std::string("FrameTestErrore: SetData: variabile '") + c.name + "' sconosciuta.");
    }
  }
  EXPECT_EQ(node->Text(), "Hall");
  EXPECT_EQ(harness.Scalar("SELECT CfgValue FROM TestDevice"), "v9");
}

TEST_F(FrameTest, SubnetAndNodeAreWrittenToTheRowAndTheRecord) {
  EXPECT_TRUE(frame->SetData(node, "$$Subnet", "5"));
  // "LON Node" has no row in kVariables; the frame takes it as the caption of the node number and
  // writes the column named by NodeField.
  EXPECT_TRUE(frame->SetData(node, "LON Node", "12"));
  EXPECT_EQ(harness.Scalar("SELECT CfgSubnet FROM TestDevice"), "5");
  EXPECT_EQ(harness.Scalar("SELECT CfgNode FROM TestDevice"), "12");
  EXPECT_EQ(data->Subnet, 5);
  EXPECT_EQ(data->Node, 12);
}

TEST_F(FrameTest, PhysicalIdGoesToTheLibrarysRename) {
  data->State = kStateInStep;
  EXPECT_TRUE(frame->SetData(node, "$$PhysicalId", "111111111111"));
  EXPECT_EQ(data->State, kStateModified);
  data->State = kStateInStep;
  // The IdentifierCaption leads to the same rename as $$PhysicalId. A false from Rename becomes
  // the result of SetData and leaves the node in step.
  EXPECT_FALSE(frame->SetData(node, "S/N or Id code", "refused"));
  EXPECT_EQ(data->State, kStateInStep);
  EXPECT_EQ(g_renamed, (std::vector<std::string>{"111111111111", "refused"}));
}

// One identifier is one device: an identifier another node holds, however
// its letters were typed, is refused with the editor's box, and neither
// node changes; the node's own identifier and a free one are taken.
TEST_F(FrameTest, AnIdentifierAnotherNodeHoldsIsRefused) {
  const std::string other = "0A0B0C0D0E10";
  TTreeNode* second = harness.Drop("TestDev", nullptr, "Second", &other);
  ASSERT_NE(second, nullptr);
  // Drops the record of boxes from the setup, so the counts below concern the cases alone.
  harness.Prompter().ClearRecord();
  struct Case {
    const char* name;
    const char* variable;
    std::string id;
    bool taken;
  };
  const Case cases[] = {
      {"held by the other node", "$$PhysicalId", other, false},
      {"held by the other node, typed in small letters", "S/N or Id code", "0a0b0c0d0e10", false},
      {"the node's own", "$$PhysicalId", "0A0B0C0D0E0F", true},
      {"free", "S/N or Id code", "0A0B0C0D0E11", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_renamed.clear();
    data->State = kStateInStep;
    EXPECT_EQ(frame->SetData(node, c.variable, c.id), c.taken);
    // An empty log on refusal proves that the duplicate check comes before the library's rename is
    // called.
    EXPECT_EQ(g_renamed, c.taken ? std::vector<std::string>{c.id} : std::vector<std::string>{});
    EXPECT_EQ(data->State, c.taken ? kStateModified : kStateInStep);
    const auto& boxes = harness.Prompter().Boxes();
    if (c.taken) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "ERROR:\nS/N or Id code duplicated!");
      EXPECT_EQ(boxes[0].icon, MsgIcon::Error);
    }
    harness.Prompter().ClearRecord();
  }
  EXPECT_EQ(NodeData(second)->PhysicalId, other);
}

TEST_F(FrameTest, ExceptionsInVariablesNeverLeaveTheFrame) {
  data->State = kStateInStep;
  EXPECT_EQ(frame->GetData(node, "$$Throw"), "");
  // The setter's int carries no message, so the second trace line can be checked by its prefix but
  // not by a text, as the getter's can.
  EXPECT_FALSE(frame->SetData(node, "$$Throw", "1"));
  EXPECT_EQ(data->State, kStateInStep);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_NE(trace[0].find("getter failed"), std::string::npos);
  EXPECT_EQ(trace[1].rfind("FrameTestErrore: SetData", 0), 0u);
}

TEST_F(FrameTest, SetDataWithoutANodeIsRefused) {
  // Writing needs a node even for a known name, whereas GetData still answers the questions about
  // the type without one.
  EXPECT_FALSE(frame->SetData(nullptr, "$$Description", "x"));
}

}  // namespace
