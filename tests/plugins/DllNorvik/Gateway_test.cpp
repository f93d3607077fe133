// The IP gateway (DllNorvik) as the program loads it in a Vusk plant:
// placement, creation, the variables the connection code reads and writes
// by caption, the data sheet and its checks, programming, read-back,
// printout and renumbering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvida/plant/MainInterfaceImpl.h"
#include "platform/DebugOutput.h"
#include "platform/datasheet/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/plugins/common/SkeletonTypes.h"

namespace {

// A bus that is connected and counts every request made of it.
class CountingBus final : public TBusRequestEngine {
 public:
  // Raised by each call that sends, reads or writes; a test that expects no bus traffic checks
  // that it is still 0.
  int requests = 0;
  // Routing, state resets, delays and time-outs have empty bodies and leave the count alone.
  void SetRouteRepliesToEngine(bool) override {}
  // Connected from the start, so that attaching this engine is enough to take the gateway past its
  // offline case.
  bool IsConnected() override { return true; }
  void SendExplicitMessage(const std::string&, int, const std::string&) override { ++requests; }
  void ResetRequestStates() override {}
  void SendConnectionMessage(const std::string&) override { ++requests; }
  void SendWordMessage(const std::string&, int) override { ++requests; }
  void Delay(int) override {}
  void SendDescriptionPreset(const std::string&, const std::string&) override { ++requests; }
  void SendDescriptionRequest(const std::string&) override { ++requests; }
  void SendConfigurationRequest(const std::string&) override { ++requests; }
  void SendRecordPreset(const std::string&, int, int, int, int) override { ++requests; }
  void SendMemoryData(const std::string&, int, const std::string&) override { ++requests; }
  void SendMemoryCrc(const std::string&, int) override { ++requests; }
  // The reference parameters are left as the caller set them; the false result says there is no
  // answer in them.
  bool SetNodeAddress(const std::string&, const std::string&, int, int, int&, int&) override {
    return Asked();
  }
  bool ReadNodeIdentity(const std::string&, int&, int&, std::string&) override { return Asked(); }
  bool SendMessageAndWait(const std::string&, const TPresetAcknowledgers&) override { return Asked(); }
  bool SendMessageNoWait(const std::string&, const TPresetAcknowledgers&) override { return Asked(); }
  bool DeleteDatabaseList(const std::string&, int, int) override { return Asked(); }
  bool WriteRecord(const std::string&, int, int, const std::string&) override { return Asked(); }
  bool WriteRawRecord(const std::string&, int, const std::string&) override { return Asked(); }
  bool WriteTextRecord(const std::string&, const std::string&, int, int) override { return Asked(); }
  bool DeleteUserRecord(const std::string&, const std::string&) override { return Asked(); }
  bool WriteUserRecord(const std::string&, int, const std::string&, int, const std::string&) override {
    return Asked();
  }
  bool ReplaceUserRecord(const std::string&, int, const std::string&, const std::string&, int,
                         const std::string&) override {
    return Asked();
  }
  bool ReadTableRecord(const std::string&, int, void*, bool) override { return Asked(); }
  bool ReadUserRecord(const std::string&, void*, bool) override { return Asked(); }
  bool ReadMemoryBackup(const std::string&, std::string&) override { return Asked(); }
  bool ReadMemoryDataAck(const std::string&, std::string&) override { return Asked(); }
  void StartTimeout(int) override {}
  void StopTimeout() override {}
  // A caller that polls this is never told that its time has run out.
  bool TimedOut() override { return false; }

 private:
  // Counts the request and reports failure. Code that needed an answer from the bus would
  // therefore both raise the count and miss its success.
  bool Asked() {
    ++requests;
    return false;
  }
};

// Starts from the skeleton types of a Vusk plant and swaps in the real gateway library for the
// Norvik entry, so the gateway under test is the real one while the nodes around it stay
// skeletons.
THostHarnessOptions GatewayOptions() {
  THostHarnessOptions options = SkeletonOptions("Vusk");
  // Taken by reference, since the changes must land in the options that are returned.
  for (THarnessDeviceType& type : options.Types) {
    if (type.ProgramId != "Norvik") continue;
    type.Object = "libDllNorvik.so";
    type.DataTable = "Norvik.db";
  }
  // A user type is added so that the placement test can create a user node and see a gateway
  // refused under it.
  THarnessDeviceType user = TestDeviceType();
  user.ProgramId = "USER";
  user.Description = "USER";
  user.Icon = "USER.svg";
  options.Types.push_back(user);
  return options;
}

// Every test starts from a plant node with one main node below it, so a first gateway is the third
// node of the tree. The helpers below reach the gateway through the host's main interface, as the
// program does, and the debug output is kept in a list for checks on what is traced and what is
// not.
class NorvikGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The drops below need a harness that is up, so a failure here ends the set-up at once.
    ASSERT_TRUE(harness.Ready());
    harness.Shell().Kind = "Vusk";
    plant = harness.Drop("PLANT", nullptr, "Impianto");
    ASSERT_NE(plant, nullptr);
    main = harness.Drop("MAIN", plant, "Ingresso");
    ASSERT_NE(main, nullptr);
    SetDebugOutputEnabled(true);
    // The sink writes into a member of this fixture, so it must be taken away before the fixture
    // is destroyed.
    SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
  }
  void TearDown() override {
    // The order matters for lifetime: the engine is detached and the sink removed here, while the
    // bus and the trace list still exist. The list is the last member and so is destroyed before
    // the harness, which could otherwise still trace into it.
    harness.Host().SetBusEngine(nullptr);
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }

  // The empty caption leaves the naming to the creation code. A null parent means the plant, so
  // this helper cannot ask for a drop at the root. The result is null when the drop is refused or
  // the creation fails.
  TTreeNode* Gateway(TTreeNode* parent = nullptr) {
    return harness.Drop("Norvik", parent ? parent : plant, "");
  }
  // Goes by caption or meta name, so it shows what other code is told; Field shows what the row
  // holds. Tests use both where the two may differ.
  std::string Get(TTreeNode* node, const std::string& name) { return harness.Main().GetData(node, name); }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) {
    return harness.Main().SetData(node, name, value);
  }
  std::string Field(TTreeNode* node, const std::string& field) {
    return harness.Main().GetRecord(node, field);
  }
  // Gives a reference into the node's own data, so a test can put the gateway in a state directly,
  // without a write that would itself mark it modified.
  TTreeNodeDeviceData& Data(TTreeNode* node) { return *static_cast<TTreeNodeDeviceData*>(node->Data()); }
  // Sends the event to this node and returns its answer, which for programming, reading and saving
  // is 1 on success and 0 on failure.
  int Post(TTreeNode* node, std::uint8_t code, void* record = nullptr) {
    return harness.Main().PostEventExtended(nullptr, code, record, node, 0);
  }
  TDeviceData& Sheet(TTreeNode* node) { return *harness.Main().GetDeviceData(node); }
  // Counts the lines that hold all the parts, in whatever order they stand; parts spread over two
  // lines do not count. With an empty list each line would match.
  int TraceCount(const std::vector<std::string>& parts) const {
    int count = 0;
    for (const std::string& line : trace) {
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      count += all ? 1 : 0;
    }
    return count;
  }
  bool TraceHolds(const std::string& part) const { return TraceCount({part}) > 0; }
  // Empties the prompter's record after copying it, so each call returns just the boxes shown
  // since the last one. Anything else wanted from a box, such as its icon, must be read first.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    harness.Prompter().ClearRecord();
    return texts;
  }

  // Declared before the harness and so destroyed after it: the host never outlives an engine it
  // may point to.
  CountingBus bus;
  THostHarness harness{GatewayOptions()};
  TTreeNode* plant = nullptr;
  TTreeNode* main = nullptr;
  std::vector<std::string> trace;
};

TEST_F(NorvikGatewayTest, GatewaysGoUnderThePlantAndTheMainNodeOnly) {
  TTreeNode* garvo = AddPlayed(harness, "Garvo", main);
  // The type comes from GatewayOptions, which adds it to the skeleton set.
  TTreeNode* user = AddPlayed(harness, "USER", main);
  for (int i = 0; i < 3; ++i) ASSERT_NE(Gateway(plant), nullptr) << i;
  ASSERT_NE(Gateway(main), nullptr);
  EXPECT_EQ(Gateway(garvo), nullptr);
  EXPECT_EQ(Gateway(user), nullptr);
  // Dropped through the harness directly, because Gateway would turn the null parent into the
  // plant.
  EXPECT_EQ(harness.Drop("Norvik", nullptr, ""), nullptr);
  // Only direct children count: the gateway under the main node is not among the plant's three,
  // and the refused drops left nothing behind.
  EXPECT_EQ(harness.Main().CountChildrenOfClass(plant, "Norvik"), 3);
  EXPECT_EQ(harness.Main().CountChildrenOfClass(main, "Norvik"), 1);
}

TEST_F(NorvikGatewayTest, ANewGatewayIsAVirtualHostWithTheDefaultsOfItsRow) {
  std::vector<TTreeNode*> gateways;
  for (int i = 0; i < 3; ++i) gateways.push_back(Gateway());
  ASSERT_NE(gateways[2], nullptr);
  TTreeNode* third = gateways[2];
  EXPECT_EQ(gateways[0]->Text(), "Norvik-1");
  EXPECT_EQ(third->Text(), "Norvik-3");
  EXPECT_EQ(Gateway(main)->Text(), "Norvik-1") << "numbered on its own tree level";
  EXPECT_EQ(Data(third).State, kStateVirtual);
  // An identifier given at creation holds a '$', which cannot occur in one made of hexadecimal
  // digits; the printout shows "--" for it.
  EXPECT_NE(Data(third).PhysicalId.find('$'), std::string::npos);

  // Read column by column, since some of these have no caption that reads them back. Numbers are
  // kept as text, and both ports start at 9999.
  const std::pair<const char*, const char*> fields[] = {
      {"ImpCodice", "1"},
      {"CfgMaintenancePassword", "tulipcrate"},
      {"CfgInternalIP", ""},
      {"CfgInternalNetMask", ""},
      {"CfgInternalGateway", ""},
      {"CfgInternalPort", "9999"},
      {"CfgInternalMacAddress", ""},
      {"CfgExternalIP", ""},
      {"CfgExternalNetMask", "255.255.255.0"},
      {"CfgExternalGateway", "0.0.0.0"},
      {"CfgExternalPort", "9999"},
      {"CfgExternalMacAddress", ""},
      {"CfgLine4", "0"},
      {"CfgDefDoorOpen", ""},
  };
  for (const auto& [field, value] : fields) EXPECT_EQ(Field(third, field), value) << field;
  // The row is found by this identifier, so node and row must agree on it.
  EXPECT_EQ(Field(third, "DspNeuronId"), Data(third).PhysicalId);

  // Yes-or-no answers are "TRUE" or empty text, so this gateway may be copied several times but is
  // neither physical nor sequenced. The four line columns come back joined by commas in one
  // answer.
  const std::pair<const char*, std::string> answers[] = {
      {kMetaPhysicalId, Data(third).PhysicalId},
      {"S/N or Id code", Data(third).PhysicalId},
      {kMetaIsPhysical, ""},
      {kMetaState, "V"},
      {kMetaClassId, "Norvik"},
      {kMetaDescription, "Norvik-3"},
      {kMetaNetworkType, "IP"},
      {kMetaIsSequenced, ""},
      {kMetaIsMultipable, "TRUE"},
      {kMetaMultipleCopiesPrompt, "How many blocks ?"},
      {kMetaInsertWizard, ""},
      {kMetaRequiredAddresses, "0"},
      {kMetaOwnAddresses, ""},
      {kMetaAddressVyr, ""},
      {kMetaAVLines, "0,0,0,0"},
      {kMetaActiveAddressVyrList, ""},
      {"Password", "tulipcrate"},
      {"External netmask", "255.255.255.0"},
      {"Audio/Video line", "0"},
  };
  for (const auto& [name, value] : answers) EXPECT_EQ(Get(third, name), value) << name;

  // Each gateway takes its own LON pair, kept in its record only.
  EXPECT_NE(Get(gateways[0], kMetaSubnet) + "/" + Get(gateways[0], kMetaNode),
            Get(third, kMetaSubnet) + "/" + Get(third, kMetaNode));
  // A node number that is not a number reads back as "0", so a number really taken must differ
  // from it.
  EXPECT_NE(Get(third, kMetaNode), "0");
  // The password has been stored and read by column and by caption by now, and none of these steps
  // may trace it.
  EXPECT_FALSE(TraceHolds("tulipcrate"));
}

TEST_F(NorvikGatewayTest, TheMaintenancePasswordOfANewGatewayComesFromTheSettings) {
  // Written before the drop, because the creation reads the setting when it fills the row.
  harness.Main().WriteIniString("GatewayMaintenancePassword", "rovere-88");
  TTreeNode* gateway = Gateway();
  // An empty setting gives the default again, for the tests that follow.
  harness.Main().WriteIniString("GatewayMaintenancePassword", "");
  // Checked only after the setting is put back: a failed ASSERT leaves the test at once and would
  // skip that.
  ASSERT_NE(gateway, nullptr);
  EXPECT_EQ(Field(gateway, "CfgMaintenancePassword"), "rovere-88");
  EXPECT_FALSE(TraceHolds("rovere-88"));
}

TEST_F(NorvikGatewayTest, NoGatewayIsLeftWithoutItsRowWhenTheTableDoesNotOpen) {
  // The whole table goes, so the creation can place a node but not give it a row.
  harness.Execute("DROP TABLE Norvik");
  EXPECT_EQ(Gateway(), nullptr);
  // The main node is again the plant's first child and has no sibling after it, so the refused
  // gateway was taken out of the tree.
  EXPECT_EQ(plant->GetFirstChild(), main);
  EXPECT_EQ(main->GetNextSibling(), nullptr);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Cannot open the table"), std::string::npos) << boxes[0];
}

TEST_F(NorvikGatewayTest, TheConnectionCodeReadsAndWritesTheRowByCaption) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  // Each case is checked at both ends: the column that the caption writes, and the caption's own
  // answer. What is stored differs from what is given just for the two MAC addresses, whose
  // letters become capitals.
  struct Case {
    const char* caption;
    const char* value;
    const char* field;
    const char* stored;
  };
  const Case cases[] = {
      {"Password", "nuova-pw", "CfgMaintenancePassword", "nuova-pw"},
      {"Internal IP", "10.0.0.5", "CfgInternalIP", "10.0.0.5"},
      {"Internal netmask", "255.0.0.0", "CfgInternalNetMask", "255.0.0.0"},
      {"Internal default gateway", "10.0.0.1", "CfgInternalGateway", "10.0.0.1"},
      {"Internal port number", "5001", "CfgInternalPort", "5001"},
      {"MAC Address", "00:a0:3f:11:22:33", "CfgInternalMacAddress", "00:A0:3F:11:22:33"},
      {"External IP", "192.168.1.10", "CfgExternalIP", "192.168.1.10"},
      {"External netmask", "255.255.0.0", "CfgExternalNetMask", "255.255.0.0"},
      {"External default gateway", "192.168.1.1", "CfgExternalGateway", "192.168.1.1"},
      {"External port number", "8080", "CfgExternalPort", "8080"},
      {"External network card SN", "0a:0b:0c:0d:0e:0f", "CfgExternalMacAddress", "0A:0B:0C:0D:0E:0F"},
      {"Audio/Video line 1", "4", "CfgLine1", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_TRUE(Set(gateway, c.caption, c.value));
    EXPECT_EQ(Field(gateway, c.field), c.stored);
    EXPECT_EQ(Get(gateway, c.caption), c.stored);
  }
  // Only the first line was written; the other three keep their 0.
  EXPECT_EQ(Get(gateway, kMetaAVLines), "4,0,0,0");

  // The default door-open setting is only taken.
  EXPECT_TRUE(Set(gateway, "Default door open", "True"));
  EXPECT_EQ(Field(gateway, "CfgDefDoorOpen"), "True");
  // The write above succeeded and reached its column, but the caption has no reading side: it
  // answers with empty text and is traced as unknown.
  EXPECT_EQ(Get(gateway, "Default door open"), "");
  EXPECT_TRUE(TraceHolds("NorvikErrore: GetData: variabile 'Default door open' sconosciuta"));
  // The password went through Set and Get in the loop, so this covers both directions.
  EXPECT_FALSE(TraceHolds("nuova-pw"));
}

TEST_F(NorvikGatewayTest, TheNewExternalAddressIsTheInternalOneOnceSet) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  ASSERT_TRUE(Set(gateway, "External IP", "192.168.1.10"));
  // While CfgInternalIP is empty, the caption answers with the external address.
  EXPECT_EQ(Get(gateway, "New external IP"), "192.168.1.10");
  ASSERT_TRUE(Set(gateway, "New external IP", "10.1.1.20"));
  EXPECT_EQ(Field(gateway, "CfgInternalIP"), "10.1.1.20");
  EXPECT_EQ(Field(gateway, "CfgExternalIP"), "192.168.1.10");
  EXPECT_EQ(Get(gateway, "New external IP"), "10.1.1.20");
}

TEST_F(NorvikGatewayTest, WritesMarkTheGatewayModifiedAndTheIdentifierStays) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  const std::string id = Data(gateway).PhysicalId;
  // Put in step first, so that the change to modified can be seen to come from the write.
  Data(gateway).State = kStateInStep;
  // The write is answered with success and marks the gateway modified, but the identifier stays
  // the same in the node and in the row. A caller cannot tell from the result that it was not
  // taken.
  EXPECT_TRUE(Set(gateway, kMetaPhysicalId, "0102030405AB"));
  EXPECT_EQ(Data(gateway).PhysicalId, id);
  EXPECT_EQ(Field(gateway, "DspNeuronId"), id);
  EXPECT_EQ(Data(gateway).State, kStateModified);

  EXPECT_TRUE(Set(gateway, "Description", "Torre-B"));
  // The description is the node's text in the tree, so the write renames the node.
  EXPECT_EQ(gateway->Text(), "Torre-B");
  EXPECT_TRUE(Set(gateway, "LON Subnet", "7"));
  // Text that is no number is not refused: the write succeeds and the node number becomes 0.
  EXPECT_TRUE(Set(gateway, kMetaNode, "x"));
  EXPECT_EQ(Get(gateway, kMetaSubnet), "7");
  EXPECT_EQ(Get(gateway, kMetaNode), "0");

  Data(gateway).State = kStateInStep;
  // An unknown name is refused without touching the state. The trace names the variable but leaves
  // out the value, which might be a password.
  EXPECT_FALSE(Set(gateway, "Segreto", "s3greto"));
  EXPECT_EQ(Data(gateway).State, kStateInStep);
  EXPECT_TRUE(TraceHolds("NorvikErrore: SetData: variabile 'Segreto' sconosciuta"));
  EXPECT_FALSE(TraceHolds("s3greto"));
}

TEST_F(NorvikGatewayTest, ANewLineIsToldToEveryNodeWithItsOldValue) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  harness.Shell().Login = lmDebug;  // deliveries are traced
  // Drops what the creation traced, so that the count below covers the one write.
  trace.clear();
  // The new "12" replaces the default "0", so the trace must give lengths 2 and 1; it tells the
  // sizes and not the texts. The event goes to the plant, the main node and the gateway itself.
  EXPECT_TRUE(Set(gateway, "Audio/Video line", "12"));
  EXPECT_EQ(Field(gateway, "CfgLine1"), "12");
  // One delivery to each of the three nodes of the tree.
  EXPECT_EQ(TraceCount({"evNodeCustomized", "Class='Norvik'", "Data: 'Audio/Video line'",
                        "Value: 2 characters, old value: 1 characters"}),
            3);
}

TEST_F(NorvikGatewayTest, TheDataSheetShowsTheExternalSideAndTheLine) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  ASSERT_TRUE(Set(gateway, "MAC Address", "00:A0:3F:11:22:33"));
  ASSERT_TRUE(Set(gateway, "External IP", "192.168.1.10"));
  Post(gateway, evNodeCustomizeBegin);
  // The key is the name a row is read and written by. It equals the caption except for the
  // description and the line, which use a meta name and a column name.
  struct Row {
    const char* name;
    const char* type;
    const char* key;
    const char* value;
    // The limits fit the longest value: 17 characters for six pairs with five colons, 5 for a port
    // up to 65535, 3 for a line up to 255.
    int maxLength;
  };
  const Row rows[] = {
      {"Description", "CH", "$$Description", "Norvik-1", 16},
      {"MAC Address", "CH", "MAC Address", "00:A0:3F:11:22:33", 17},
      {"External IP", "CH", "External IP", "192.168.1.10", 16},
      {"New external IP", "CH", "New external IP", "192.168.1.10", 16},
      {"External netmask", "CH", "External netmask", "255.255.255.0", 16},
      {"External default gateway", "CH", "External default gateway", "0.0.0.0", 16},
      {"External port number", "IT:1:65535", "External port number", "9999", 5},
      {"Audio/Video line", "IT:0:255", "CfgLine1", "0", 3},
  };
  TDeviceData& sheet = Sheet(gateway);
  ASSERT_EQ(sheet.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    const TDeviceVariable& v = *sheet.GetVariable(i);
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(v.Name, rows[i].name);
    EXPECT_EQ(v.Type, rows[i].type);
    EXPECT_EQ(v.Key, rows[i].key);
    EXPECT_EQ(v.Value, rows[i].value);
    EXPECT_EQ(v.MaxLength, rows[i].maxLength);
    EXPECT_EQ(v.Access, 0);
  }
  // The password can be read by caption but has no row in the sheet.
  EXPECT_EQ(sheet.FindVariable("Password"), nullptr);
  // Ends the customizing without saving, so the gateway keeps its values for the second half of
  // the test.
  TNodeCustomizeEndRecord abort{kCustomizeEndAbort};
  Post(gateway, evNodeCustomizeEnd, &abort);

  // The debug login mode adds the sixteen "$$" rows, read-only.
  harness.Shell().Login = lmDebug;
  // This event fills the sheet anew under the debug login: the eight rows from before, then
  // sixteen at indexes 8 to 23.
  Post(gateway, evDisplayCustomizable);
  ASSERT_EQ(Sheet(gateway).Count(), 24);
  EXPECT_EQ(Sheet(gateway).GetVariable(8)->Name, "$$PhysicalId");
  EXPECT_EQ(Sheet(gateway).GetVariable(23)->Name, "$$AVLines");
  EXPECT_EQ(Sheet(gateway).GetVariable(23)->Value, "0,0,0,0");
  // The added rows carry access 5, where the eight editable ones carry 0.
  EXPECT_EQ(Sheet(gateway).GetVariable(23)->Access, 5);
  EXPECT_TRUE(TakeBoxes().empty());

  // Without its row the sheet does not open.
  harness.Execute("DELETE FROM Norvik");
  // Back to the login used before the debug part, so that the missing row is the one thing that
  // differs from the first opening.
  harness.Shell().Login = lmDesign;
  Post(gateway, evNodeCustomizeBegin);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Cannot open the tableNorvik.db"}));
}

TEST_F(NorvikGatewayTest, TheSheetIsSavedOnlyWithValidValues) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  // Shared by the six refused names in the table and by the last check of the test.
  const std::string host = "Wrong host name. Only letters, digits and dash allowed";
  struct Case {
    const char* caption;
    const char* value;
    std::string message;  // empty: saved
  };
  const Case cases[] = {
      {"Description", "N", ""},
      {"Description", "Norvik-3", ""},
      {"Description", "gate7", ""},
      {"Description", "3com", host},
      {"Description", "gate-", host},
      {"Description", "-gate", host},
      {"Description", "gate_1", host},
      {"Description", "gate 1", host},
      {"Description", "", host},
      {"External IP", "192.168.1.10", ""},
      {"External IP", "", ""},
      {"External IP", "1.2.3.4.", ""},
      {"External IP", "192.168.1", "Wrong external ip address."},
      {"External IP", "192.168.1.10.5", "Wrong external ip address."},
      {"External IP", "256.1.1.1", "Wrong external ip address."},
      {"External IP", "a.b.c.d", "Wrong external ip address."},
      {"External IP", "1..2.3", "Wrong external ip address."},
      {"External netmask", "255.0.255.0", ""},
      {"External netmask", "255.255.255.-1", "Wrong external netmask."},
      {"External default gateway", "0.0.0.300", "Wrong external gateway ip address."},
      {"External port number", "0", ""},
      {"External port number", "65535", ""},
      {"External port number", "", ""},
      {"External port number", "65536", "Wrong external port."},
      {"External port number", "-1", "Wrong external port."},
      {"External port number", "80a", "Wrong external port."},
      {"MAC Address", "00:A0:3F:11:22:33", ""},
      {"MAC Address", "0:a:3f:1:2:3", ""},
      {"MAC Address", "", ""},
      {"MAC Address", "00-A0-3F-11-22-33", "Wrong internal mac address."},
      {"MAC Address", "00:A0:3F:11:22", "Wrong internal mac address."},
      {"MAC Address", "100:0:0:0:0:0", "Wrong internal mac address."},
      {"MAC Address", "00:A0:3F:11:22:3G", "Wrong internal mac address."},
      {"MAC Address", "0x1:0:0:0:0:0", "Wrong internal mac address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " '" + c.value + "'");
    // Gives each case the same valid name, so that an earlier case's description cannot affect
    // this one.
    ASSERT_TRUE(Set(gateway, "Description", "Norvik-1"));
    Post(gateway, evNodeCustomizeBegin);
    // Changes the open sheet only; the row is written when the end event below asks for a save and
    // the checks pass.
    Sheet(gateway).SetValue(c.caption, c.value);
    TNodeCustomizeEndRecord post{kCustomizeEndPost};
    const bool saved = Post(gateway, evNodeCustomizeEnd, &post) == 1;
    EXPECT_EQ(saved, c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(TakeBoxes().empty());
    } else {
      // One error box: the message, the row and the value refused, what
      // the row takes; the row shows its stored value again.
      ASSERT_FALSE(harness.Prompter().Boxes().empty());
      // Read before TakeBoxes, which clears the record the icon is kept in.
      EXPECT_EQ(harness.Prompter().LastBox().icon, MsgIcon::Error);
      const std::vector<std::string> boxes = TakeBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      // Finding the text at position 0 means that the message starts with it; the words after
      // "Expected: " differ by row and are left open.
      EXPECT_EQ(boxes[0].rfind(c.message + "\n" + c.caption + ": \"" + c.value + "\"\nExpected: ", 0), 0u)
          << boxes[0];
      // The description is read by its meta name, the key its row has in the sheet; the other rows
      // are read by their captions.
      const std::string stored = std::string(c.caption) == "Description"
                                     ? harness.Main().GetData(gateway, "$$Description")
                                     : harness.Main().GetData(gateway, c.caption);
      EXPECT_EQ(Sheet(gateway).GetValueText(c.caption), stored);
      // A refused save leaves the sheet open, so it is ended without saving before the next case
      // begins.
      TNodeCustomizeEndRecord abort{kCustomizeEndAbort};
      Post(gateway, evNodeCustomizeEnd, &abort);
    }
  }

  // The first wrong value is the only one reported, and nothing is written.
  ASSERT_TRUE(Set(gateway, "External IP", "192.168.1.10"));
  Post(gateway, evNodeCustomizeBegin);
  Sheet(gateway).SetValue("Description", "gate_1");
  // Both values are wrong. The description stands at row 0 and the address at row 2, so the host
  // name message is the one expected.
  Sheet(gateway).SetValue("External IP", "256.1.1.1");
  TNodeCustomizeEndRecord post{kCustomizeEndPost};
  EXPECT_EQ(Post(gateway, evNodeCustomizeEnd, &post), 0);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(host + "\n", 0), 0u) << boxes[0];
  TNodeCustomizeEndRecord abort{kCustomizeEndAbort};
  Post(gateway, evNodeCustomizeEnd, &abort);
  // The stored address is still the one set before the sheet was opened.
  EXPECT_EQ(Field(gateway, "CfgExternalIP"), "192.168.1.10");
}

TEST_F(NorvikGatewayTest, ProgrammingConfirmsTheRowAndMarksNodeAndPlant) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  const std::string id = Data(gateway).PhysicalId;

  // Offline, or in a state that needs nothing: a success with nothing shown.
  harness.Shell().StatusText = "";
  harness.Shell().Modified = false;
  Data(gateway).State = kStateModified;
  // No engine is attached yet, which is the offline case. The modified state is one that would
  // otherwise be programmed.
  EXPECT_EQ(Post(gateway, evProgramDevice), 1);
  // From here the bus is connected, so the next three successes come from the states alone.
  harness.Host().SetBusEngine(&bus);
  for (const char* skipped : {kStateVirtual, kStateInStep, kStateNotInTree}) {
    Data(gateway).State = skipped;
    EXPECT_EQ(Post(gateway, evProgramDevice), 1) << skipped;
  }
  // Covers the offline call and the three skipped states together: none of them wrote a status
  // text or marked the plant.
  EXPECT_EQ(harness.Shell().StatusText, "");
  EXPECT_FALSE(harness.Shell().Modified);

  Data(gateway).State = kStateModified;
  // The same state as in the offline call, now with a bus: the gateway ends in step, and the plant
  // is marked as changed.
  EXPECT_EQ(Post(gateway, evProgramDevice), 1);
  EXPECT_EQ(harness.Shell().StatusText, "Syncronizing Norvik " + id + " Done ");
  EXPECT_EQ(Data(gateway).State, kStateInStep);
  EXPECT_TRUE(harness.Shell().Modified);

  EXPECT_EQ(Post(gateway, evReadDevice), 1);
  // Reading back shows the same text without the "Done " that ends a programming.
  EXPECT_EQ(harness.Shell().StatusText, "Syncronizing Norvik " + id);

  // Without its row: " FAIL! " and no success.
  harness.Execute("DELETE FROM Norvik");
  harness.Shell().StatusText = "";
  // The successful programming set this flag, so it is cleared to show that the failed one does
  // not.
  harness.Shell().Modified = false;
  Data(gateway).State = kStateModified;
  EXPECT_EQ(Post(gateway, evProgramDevice), 0);
  EXPECT_EQ(harness.Shell().StatusText, " FAIL! ");
  // The gateway stays modified, so a later programming does not skip it.
  EXPECT_EQ(Data(gateway).State, kStateModified);
  EXPECT_FALSE(harness.Shell().Modified);
  harness.Shell().StatusText = "";
  EXPECT_EQ(Post(gateway, evReadDevice), 0);
  EXPECT_EQ(harness.Shell().StatusText, " FAIL! ");
  // Programming and reading both ran with a connected bus and made no request of it: their result
  // hangs on the row alone.
  EXPECT_EQ(bus.requests, 0);
}

TEST_F(NorvikGatewayTest, ThePrintoutShowsTheExternalSideInDetail) {
  // Under the main node, one level deeper than most gateways here, which the indent below has to
  // follow.
  TTreeNode* gateway = Gateway(main);
  ASSERT_NE(gateway, nullptr);
  ASSERT_TRUE(Set(gateway, "MAC Address", "00:A0:3F:11:22:33"));
  int indent = 0;
  std::string title;
  std::string body;
  TNodePrintRecord print{&indent, &title, &body};
  Post(gateway, evNodePrint, &print);
  EXPECT_EQ(indent, gateway->Level() * 8 + 10);
  EXPECT_EQ(title, "Norvik-1");
  // The identifier given at creation is not printed; "--" stands in its place.
  EXPECT_EQ(body, "S/N or Id code: --");
  // The same record is passed again, and the detail lines are added after the line already in the
  // body.
  Post(gateway, evNodePrintDetail, &print);
  // A value that is empty still gets its line, as the external IP shows; the password has none.
  EXPECT_EQ(body,
            "S/N or Id code: --"
            "\n\rMAC Address: 00:A0:3F:11:22:33"
            "\n\rExternal IP: "
            "\n\rExternal netmask: 255.255.255.0"
            "\n\rExternal default gateway: 0.0.0.0"
            "\n\rExternal port number: 9999"
            "\n\rAudio/Video line: 0");
  EXPECT_FALSE(TraceHolds("tulipcrate"));
}

TEST_F(NorvikGatewayTest, AnyRenumberingMarksTheGatewayModified) {
  TTreeNode* gateway = Gateway();
  ASSERT_NE(gateway, nullptr);
  Data(gateway).State = kStateInStep;
  // With no entries the map says that nothing was renumbered, so the state stays.
  const TRenumberingMap empty;
  TRenumberingDoneRecord none{&empty};
  EXPECT_EQ(Post(gateway, evRenumberingDone, &none), 0);
  EXPECT_EQ(Data(gateway).State, kStateInStep);
  // One entry whose old and new address are both 5 is enough: the gateway looks at whether the map
  // has entries, not at whether an address changed.
  const TRenumberingMap unchanged{{5, 5}};
  TRenumberingDoneRecord some{&unchanged};
  // The answer is 0 here as it is for the empty map, so only the state tells the two apart.
  EXPECT_EQ(Post(gateway, evRenumberingDone, &some), 0);
  EXPECT_EQ(Data(gateway).State, kStateModified);
}

}  // namespace
