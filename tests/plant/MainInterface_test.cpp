// The host's TMainInterface: the accessors of the shell's state, the user
// interface commands, the node path, the wiring to the registry, events and
// table services, the bus requests with and without an engine, and the
// packet readers; on a plant database made from the delivered ZeroDB.tar.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZeroDbFixture.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"

namespace {

// Answers every event and every variable with a fixed value.
class AnsweringPlugin : public TDeviceInterface {
 public:
  // Node and code are ignored, so a test sets `answer` just before the call whose result it wants
  // to recognise.
  int HandleEvent(TTreeNode*, TTreeNode*, std::uint8_t, void*) override { return answer; }
  std::string GetData(TTreeNode*, const std::string&) override { return value; }
  bool SetData(TTreeNode*, const std::string&, const std::string&) override { return false; }
  int answer = 0;
  std::string value;
};

// Records each request as one line, with "routed" while replies go to the
// engine, and answers every waiting request with `answer`.
class RecordingEngine : public TBusRequestEngine {
 public:
  // The host switches this on around a request that waits for a reply; Log then marks the lines
  // written in the meantime.
  void SetRouteRepliesToEngine(bool on) override { routed = on; }
  // True here, while a host without an engine reports false, so the tests can tell whether the
  // question reached the engine.
  bool IsConnected() override { return true; }
  void SendExplicitMessage(const std::string& id, int code, const std::string& hex) override {
    Log("explicit " + id + " " + std::to_string(code) + " " + hex);
  }
  void ResetRequestStates() override { Log("reset"); }
  void SendConnectionMessage(const std::string& hex) override { Log("connection " + hex); }
  void SendWordMessage(const std::string& address, int value) override {
    Log("word " + address + " " + std::to_string(value));
  }
  // Only noted, no time passes, so a delay passed to the engine does not move the virtual clock.
  void Delay(int ticks) override { Log("delay " + std::to_string(ticks)); }
  void SendDescriptionPreset(const std::string& address, const std::string& text) override {
    Log("description " + address + " [" + text + "]");
  }
  void SendDescriptionRequest(const std::string& address) override { Log("description? " + address); }
  void SendConfigurationRequest(const std::string& address) override { Log("configuration? " + address); }
  void SendRecordPreset(const std::string& address, int table, int selector, int count, int length) override {
    Log("preset " + address + " " + std::to_string(table) + " " + std::to_string(selector) + " " +
        std::to_string(count) + " " + std::to_string(length));
  }
  void SendMemoryData(const std::string& address, int count, const std::string& data) override {
    Log("data " + address + " " + std::to_string(count) + " " + data);
  }
  void SendMemoryCrc(const std::string& address, int checksum) override {
    Log("crc " + address + " " + std::to_string(checksum));
  }
  // The fixed 3 and 9 let a test see that the engine's results come back through the host. They
  // are set whatever `answer` says, and as this method uses Log and not Wait, `throws` has no
  // effect on it.
  bool SetNodeAddress(const std::string& id, const std::string& domain, int length, int group, int& subnet,
                      int& node) override {
    Log("address " + id + " " + domain + " " + std::to_string(length) + " " + std::to_string(group));
    subnet = 3;
    node = 9;
    return answer;
  }
  // Like SetNodeAddress, but with other numbers, so that results of the two calls cannot be mixed
  // up.
  bool ReadNodeIdentity(const std::string& id, int& subnet, int& node, std::string& programId) override {
    Log("identity " + id);
    subnet = 4;
    node = 10;
    programId = "Vel00001";
    return answer;
  }
  // The acknowledgers are stored before Wait, so they can be checked even when the request fails
  // or throws.
  bool SendMessageAndWait(const std::string& hex, const TPresetAcknowledgers& from) override {
    acknowledgers = from;
    return Wait("wait " + hex);
  }
  bool SendMessageNoWait(const std::string& hex, const TPresetAcknowledgers& from) override {
    acknowledgers = from;
    return Wait("nowait " + hex);
  }
  // The time-out goes into the line because it is what tells the quick erase from the others.
  bool DeleteDatabaseList(const std::string& address, int list, int timeoutMs) override {
    return Wait("erase " + address + " " + std::to_string(list) + " " + std::to_string(timeoutMs));
  }
  bool WriteRecord(const std::string& address, int table, int selector, const std::string& data) override {
    return Wait("record " + address + " " + std::to_string(table) + " " + std::to_string(selector) + " " +
                data);
  }
  bool WriteRawRecord(const std::string& address, int table, const std::string& data) override {
    return Wait("raw " + address + " " + std::to_string(table) + " " + data);
  }
  bool WriteTextRecord(const std::string& address, const std::string& text, int key, int selector) override {
    return Wait("text " + address + " " + text + " " + std::to_string(key) + " " + std::to_string(selector));
  }
  bool DeleteUserRecord(const std::string& address, const std::string& key) override {
    return Wait("user- " + address + " " + key);
  }
  // The name stands in brackets so that its spaces and converted bytes can be checked exactly.
  bool WriteUserRecord(const std::string& address, int key, const std::string& text, int selector,
                       const std::string& name) override {
    return Wait("user+ " + address + " " + std::to_string(key) + " " + text + " " + std::to_string(selector) +
                " [" + name + "]");
  }
  bool ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                         const std::string& oldKey, int selector, const std::string& name) override {
    return Wait("user= " + address + " " + std::to_string(key) + " " + text + " " + oldKey + " " +
                std::to_string(selector) + " [" + name + "]");
  }
  // The record buffer is left untouched; only the "+" in the line shows whether the next record
  // was asked for.
  bool ReadTableRecord(const std::string& address, int table, void*, bool next) override {
    return Wait(std::string(next ? "read+ " : "read ") + address + " " + std::to_string(table));
  }
  bool ReadUserRecord(const std::string& address, void*, bool next) override {
    return Wait(std::string(next ? "readuser+ " : "readuser ") + address);
  }
  // A reply built from the address shows that the text handed back is the engine's own and belongs
  // to this request.
  bool ReadMemoryBackup(const std::string& address, std::string& reply) override {
    reply = "92" + address;
    return Wait("backup " + address);
  }
  // Starts with 95, where the backup reply starts with 92, so the two replies differ for the same
  // address.
  bool ReadMemoryDataAck(const std::string& address, std::string& reply) override {
    reply = "95" + address;
    return Wait("ack " + address);
  }
  void StartTimeout(int ms) override { Log("timeout " + std::to_string(ms)); }
  void StopTimeout() override { Log("timeout off"); }
  // A host without an engine answers true instead.
  bool TimedOut() override { return false; }

  // The routing is read when the line is written, so the log shows it for the time of the request,
  // while `routed` afterwards shows whether the host switched it off again.
  void Log(const std::string& line) { log.push_back(line + (routed ? " routed" : "")); }
  // The line is logged before the throw, so a failing request is still recorded, and the exception
  // leaves while replies are routed to the engine, the state the host has to undo.
  bool Wait(const std::string& line) {
    Log(line);
    if (throws) throw std::runtime_error("bus failure");
    return answer;
  }

  std::vector<std::string> log;
  // Whom the host named for the last preset's acknowledgement.
  TPresetAcknowledgers acknowledgers;
  bool routed = false;
  bool answer = true;
  bool throws = false;
};

class MainInterfaceTest : public ZeroDbTest {
 protected:
  MainInterfaceTest() : ZeroDbTest("host") {}

  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function. The check ends this one
    // too, before module_ is used below.
    ASSERT_NO_FATAL_FAILURE(ZeroDbTest::SetUp());
    FailOnUnansweredBoxes(prompter_);
    // Code 7 is the plant whose rows the record calls read; see the rows inserted for plants 7 and
    // 8.
    shell_.Code = 7;
    shell_.Name = "Via Roma";
    shell_.Kind = "Vusk";

    // The order of registration gives the image indexes the tests expect: "Velmar" 1 and "MAIN" 2.
    // Only "Velmar" has a plug-in and a data table.
    TDeviceInfo panel;
    panel.Description = "Door panel";
    panel.DataTable = "Velmar.db";
    panel.Interface = &plugin_;
    registry_.AddDeviceType("Velmar", panel);
    TDeviceInfo main;
    main.Description = "Main";
    registry_.AddDeviceType("MAIN", main);
    // Built last, as it takes the shell, the filled registry and the database that the base SetUp
    // has made.
    host_ = std::make_unique<TMainInterfaceImpl>(shell_, registry_, module_->DB);
  }

  void TearDown() override {
    // The host was built on the base fixture's database, so it has to go before the base class
    // takes that down.
    host_.reset();
    ZeroDbTest::TearDown();
  }

  TTreeNode* AddPanel(TTreeNode* parent, const std::string& text, const std::string& physicalId) {
    TTreeNode* node = host_->AddNode(parent);
    node->SetText(text);
    // The physical identifier is what links the node to its row in the data table, where it is
    // held as DspNeuronId.
    node->SetData(new TTreeNodeDeviceData{"Velmar", physicalId, "X"});
    // IndexOf counts from 0 and image indexes from 1, as 0 means no device. Without this line
    // events would find no plug-in for the node.
    node->SetImageIndex(registry_.IndexOf("Velmar") + 1);
    return node;
  }

  ScriptedPrompter prompter_;
  VirtualGuiThread gui_;
  // Time is read from gui_, so pauses can be checked to the millisecond. Declared after gui_, this
  // member is destroyed before it.
  ScopedGuiThread scopedGui_{gui_};
  TPlainShellState shell_;
  AnsweringPlugin plugin_;  // outlives the registry, which clears its Main
  TDeviceRegistry registry_;
  // Declared after all it refers to, so it is destroyed first even when TearDown did not reset it.
  std::unique_ptr<TMainInterfaceImpl> host_;
};

TEST_F(MainInterfaceTest, UserInterfaceCommandsDoOnlyTheirOwnAction) {
  host_->UserInterfaceCommand(uicSetCaption, "Via Roma");
  EXPECT_EQ(shell_.Caption, "Ostrel - Corvida/IP - Via Roma");
  host_->UserInterfaceCommand(uicSetStatusText, "Loading");
  // The text is appended as it is, with its spaces at both ends: "Loading" and " Done " give
  // "Loading Done ".
  host_->UserInterfaceCommand(uicAppendStatusText, " Done ");
  EXPECT_EQ(shell_.StatusText, "Loading Done ");

  host_->UserInterfaceCommand(uicSetPlantModified, "TRUE");
  EXPECT_TRUE(shell_.Modified);
  EXPECT_FALSE(shell_.Hourglass) << "the cursor stays as it was";
  // Only the exact "TRUE" sets the flag; anything else clears it, even "true". The flag is set
  // again in each round so that the clearing can be seen.
  for (const char* argument : {"true", "FALSE", ""}) {
    shell_.Modified = true;
    host_->UserInterfaceCommand(uicSetPlantModified, argument);
    EXPECT_FALSE(shell_.Modified) << argument;
  }

  host_->UserInterfaceCommand(uicSetCursor, "HG");
  EXPECT_TRUE(shell_.Hourglass);
  // The comparison is case-sensitive here too: "hg" is not "HG" and so puts the normal cursor
  // back.
  host_->UserInterfaceCommand(uicSetCursor, "hg");
  EXPECT_FALSE(shell_.Hourglass);

  shell_.IsCustomizing = true;
  // An argument other than the two known ones ends nothing, so customizing is still on for the
  // "OK" that follows.
  host_->UserInterfaceCommand(uicEndCustomizing, "Ok");
  EXPECT_TRUE(shell_.CustomizingEnds.empty()) << "only \"OK\" and \"CAN\"";
  host_->UserInterfaceCommand(uicEndCustomizing, "OK");
  shell_.IsCustomizing = true;
  host_->UserInterfaceCommand(uicEndCustomizing, "CAN");
  // "OK" is passed on as true and "CAN" as false, in the order given.
  EXPECT_EQ(shell_.CustomizingEnds, (std::vector<bool>{true, false}));

  shell_.Modified = true;
  // 6 and 255 are no known commands. Their arguments are ones that other commands accept, and "HG"
  // would show in Hourglass if 255 were taken for the cursor command.
  host_->UserInterfaceCommand(6, "TRUE");
  host_->UserInterfaceCommand(255, "HG");
  EXPECT_EQ(shell_.Caption, "Ostrel - Corvida/IP - Via Roma");
  EXPECT_EQ(shell_.StatusText, "Loading Done ");
  EXPECT_TRUE(shell_.Modified);
  EXPECT_FALSE(shell_.Hourglass);
}

TEST_F(MainInterfaceTest, NodePathAndSynchronizingText) {
  // These texts have spaces and a tab at their ends. The path trims each one before joining them
  // with " - ".
  TTreeNode* plant = AddPanel(nullptr, "  Via Roma ", "000007$00001");
  TTreeNode* main = AddPanel(plant, "Main\t", "000007$00002");
  TTreeNode* panel = AddPanel(main, " Entrance", "04A1B7C3D9E2");
  EXPECT_EQ(host_->GetNodePath(plant), "Via Roma");
  EXPECT_EQ(host_->GetNodePath(panel), "Via Roma - Main - Entrance");
  EXPECT_EQ(host_->GetNodePath(nullptr), "");

  host_->ShowSynchronizing(panel);
  // Here the node text is not trimmed: the space in front of "Entrance" follows the one after
  // "Syncronizing", which makes two. The class and the physical identifier follow in parentheses.
  EXPECT_EQ(shell_.StatusText, "Syncronizing  Entrance (Velmar 04A1B7C3D9E2)");
  host_->ShowSynchronizing(nullptr);
  // Without a node only the fixed beginning is shown, with its closing space.
  EXPECT_EQ(shell_.StatusText, "Syncronizing ");
}

TEST_F(MainInterfaceTest, ShellStateAccessors) {
  EXPECT_EQ(host_->GetPlantCode(), 7);
  EXPECT_EQ(host_->GetPlantName(), "Via Roma");
  EXPECT_EQ(host_->GetPlantKind(), "Vusk");
  // The host keeps no copy of the plant: code and name go straight into the shell state.
  host_->SetCurrentPlant(0, "Physical plant");
  EXPECT_EQ(shell_.Code, 0);
  EXPECT_EQ(shell_.Name, "Physical plant");

  shell_.Login = lmDebug;
  EXPECT_EQ(host_->GetLoginMode(), lmDebug);
  shell_.IsCustomizing = true;
  EXPECT_TRUE(host_->IsCustomizing());
  // The caller gets the address of the shell's own state, so a change made through it is seen by
  // the shell.
  EXPECT_EQ(host_->GetDragAndDropState(), &shell_.DragAndDrop);

  TTreeNode* panel = AddPanel(nullptr, "Entrance", "04A1B7C3D9E2");
  // There is a single sheet, owned by the shell; the call points it at the given node, so a sheet
  // got earlier then shows the new node as well.
  TDeviceData* sheet = host_->GetDeviceData(panel);
  EXPECT_EQ(sheet, &shell_.Sheet);
  EXPECT_EQ(sheet->Node(), panel);

  EXPECT_EQ(host_->NoOperation(), 0);
  TIntPair pair = host_->EmptyPair();
  EXPECT_EQ(pair.First, 0);
  EXPECT_EQ(pair.Second, 0);
  EXPECT_EQ(host_->Translate("Syncronizing"), "Syncronizing");
  // A null text gives an empty string, not a crash.
  EXPECT_EQ(host_->Translate(nullptr), "");
}

TEST_F(MainInterfaceTest, VyrBusConnectionByPlantKindOrRestriction) {
  EXPECT_FALSE(host_->IsVyrBusConnection());
  // The plant kind is still "Vusk", so the restricted node alone turns the answer to true.
  shell_.Restricted = AddPanel(nullptr, "Gateway", "04A1B7C3D9E2");
  EXPECT_TRUE(host_->IsVyrBusConnection());
  // The restriction counts only while the plant editor is open.
  shell_.EditorOpen = false;
  EXPECT_FALSE(host_->IsVyrBusConnection()) << "no plant editor";

  EXPECT_FALSE(IsVyrBusConnection()) << "no host object yet";
  // The free functions work through the global HostInterface. While that is null, setting the kind
  // changes nothing and the connection question is answered with false.
  SetPlantKind("Vyr");
  EXPECT_EQ(shell_.Kind, "Vusk");
  HostInterface = host_.get();
  SetPlantKind("Vyr");
  EXPECT_EQ(host_->GetPlantKind(), "Vyr");
  // The editor is still closed, so it is the kind "Vyr" alone that gives true.
  EXPECT_TRUE(IsVyrBusConnection());
  // Destroying the host clears the global, so the free functions are not left with a dangling
  // pointer.
  host_.reset();
  EXPECT_EQ(HostInterface, nullptr);
}

TEST_F(MainInterfaceTest, RegistryEventsAndRecordsAreWired) {
  EXPECT_EQ(host_->GetImageIndex("Velmar"), 1);
  EXPECT_EQ(host_->GetImageIndex("MAIN"), 2);
  // An unknown class gives -1, which matches no device type.
  EXPECT_EQ(host_->GetImageIndex("Tolma"), -1);
  EXPECT_EQ(host_->GetStateImageIndex("X"), -1) << "no state icons loaded";
  EXPECT_EQ(host_->GetTreeImages(), &registry_.DeviceImages());
  EXPECT_EQ(host_->GetTreeStateImages(), &registry_.StateImages());
  // The class is found whatever its case; an unknown one gives an empty table name.
  EXPECT_EQ(host_->GetDataTableName("VELMAR"), "Velmar.db");
  EXPECT_EQ(host_->GetDataTableName("Tolma"), "");
  EXPECT_EQ(host_->GetDatabaseName(), "Ostrel");
  EXPECT_EQ(host_->GetSessionName(), "Default");

  TTreeNode* panel = AddPanel(nullptr, "Entrance", "04A1B7C3D9E2");
  plugin_.answer = 7;
  EXPECT_EQ(host_->PostEventExtended(nullptr, evReadDevice, nullptr, panel, 0), 7);
  // The same plug-in answers 7 here as well, but a broadcast does not hand on its nodes' answers.
  EXPECT_EQ(host_->PostEvent(nullptr, evReadDevice, nullptr), 0);

  // A node's row: the current plant's row of its type's data table.
  module_->DB.ExecuteDirect(
      "INSERT INTO Velmar (ImpCodice, DspNeuronId, CfgAddr) VALUES (7, '04A1B7C3D9E2', 10010),"
      " (8, '04A1B7C3D9E2', 20020)");
  // Both plants have a row with this identifier, so 10010 shows that the plant code is part of the
  // search.
  EXPECT_EQ(host_->GetRecord(panel, "CfgAddr"), "10010");
  EXPECT_TRUE(host_->SetRecord(panel, "CfgAddr", "10011"));
  EXPECT_EQ(host_->GetRecordDefault(panel, "CfgAddr", "0"), "10011");
  // The code is read from the shell at each call. The 20020 also shows that SetRecord changed the
  // row of plant 7 only.
  shell_.Code = 8;
  EXPECT_EQ(host_->GetRecord(panel, "CfgAddr"), "20020");

  plugin_.value = "Entrance hall";
  EXPECT_EQ(host_->FormatParameterValue(panel, "Description", "CH", 16, ""), "Entrance hall");
  // A value equal to the last argument gives an empty text; with "" as that argument, as above,
  // the value itself comes back.
  EXPECT_EQ(host_->FormatParameterValue(panel, "Description", "CH", 16, "Entrance hall"), "");

  TTable* table = nullptr;
  // On success the table stands on the node's row for the current plant, now 8. The caller has to
  // give it back through CloseTable, which also sets the caller's pointer to null.
  EXPECT_TRUE(host_->AccessRecord(panel, table));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->FieldByName("CfgAddr").AsInteger(), 20020);
  host_->CloseTable(table);
  EXPECT_EQ(table, nullptr);
}

TEST_F(MainInterfaceTest, SettingsAndTextHelpersForward) {
  host_->WriteIniString("PreProgramDelay", "7");
  EXPECT_EQ(host_->ReadIniString("PreProgramDelay"), "7");
  EXPECT_EQ(host_->ReadIniStringDefault("NoSuchKey", "5"), "5");
  EXPECT_EQ(host_->MakePair(10010, 3), "10010:3");
  int first = 0, count = 0;
  host_->SplitPair("10010:3", first, count, "");
  EXPECT_EQ(first, 10010);
  EXPECT_EQ(count, 3);
  // Three fields of two characters give a line of six. Field 1, counted from 0, starts at offset
  // 2, so "AB" has two blanks on each side.
  EXPECT_EQ(host_->SetFixedField("", "AB", 1, 3, 2), "  AB  ");
  EXPECT_EQ(host_->GetFontLineLength(2), 15);
  EXPECT_EQ(host_->GetFontLineCount(4), 1);
}

// Every request with a result must come back false at once when no engine is set, and those
// without a result must simply return.
TEST_F(MainInterfaceTest, BusRequestsWithoutEngineFailAndSendNothing) {
  std::string address = "0A1B";
  // Holds text beforehand to show that a failed memory read empties the reply, whereas the subnet
  // and the program identifier keep their old values.
  std::string reply = "stale";
  int subnet = -1, node = -1;
  std::string programId = "unchanged";
  const bool answers[] = {
      host_->SetNodeAddress("04A1B7C3D9E2", "17", 1, 0, subnet, node),
      host_->ReadNodeIdentity("04A1B7C3D9E2", subnet, node, programId),
      host_->SendMessageAndWait("BD", 0),
      host_->SendMessageNoWait("BD"),
      host_->DeleteDatabaseList(address, 7),
      host_->DeleteDatabaseListQuick(address, 7),
      host_->DeleteDatabaseListA(address, 7),
      host_->DeleteDatabaseListB(address, 7),
      host_->WriteRecord(address, 1, 2, "00"),
      host_->WriteRawRecord(address, 1, "00"),
      host_->WriteRecordDefault(address, 1, "00"),
      host_->WriteTextRecord(address, 0, "Hello", 1, 2),
      host_->DeleteUserRecord(address, "12"),
      host_->WriteUserRecord(address, 12, "00", 1, "Rossi"),
      host_->ReplaceUserRecord(address, 12, "00", "11", 1, "Rossi"),
      host_->ReadTableRecord(address, 8, nullptr),
      host_->ReadTableRecordNext(address, 8, nullptr),
      host_->ReadUserRecord(address, nullptr),
      host_->ReadUserRecordNext(address, nullptr),
      host_->ReadMemoryBackup(address, reply),
      host_->ReadMemoryDataAck(address, reply),
      host_->IsConnected(),
  };
  // The elements of a braced list are evaluated in order, so the number printed on failure is the
  // position of the request in the list above.
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_FALSE(answers[i]) << "request " << i;
  EXPECT_EQ(reply, "");
  EXPECT_EQ(subnet, -1);
  EXPECT_EQ(programId, "unchanged");
  EXPECT_TRUE(host_->TimedOut()) << "no wait on a missing time-out may last";

  host_->SendExplicitMessage("04A1B7C3D9E2", 3, "00");
  host_->ResetRequestStates();
  host_->SendConnectionMessage("BD");
  host_->SendWordMessage(address, 1);
  host_->SendDescriptionPreset(address, "Entrance");
  host_->SendDescriptionRequest(address);
  host_->SendConfigurationRequest(address);
  host_->SendRecordPreset(address, 1, 2, 3, 4);
  host_->SendMemoryData(address, 1, "00");
  host_->SendMemoryCrc(address, 5);
  host_->StartTimeout(100);
  host_->StopTimeout();

  const auto before = gui_.Now();
  host_->Delay(21);
  // A tick is 10 ms: 21 ticks move the virtual clock by 210 ms.
  EXPECT_EQ(gui_.Now() - before, std::chrono::milliseconds(210)) << "Delay still waits, pumping events";
}

TEST_F(MainInterfaceTest, BusRequestsReachTheEngine) {
  RecordingEngine engine;
  host_->SetBusEngine(&engine);
  const std::string address = "0A1B";
  EXPECT_TRUE(host_->IsConnected());
  EXPECT_FALSE(host_->TimedOut());
  EXPECT_TRUE(host_->DeleteDatabaseList(address, 7));
  // The quick form gives the engine 5000 ms; the other three give it 60000.
  EXPECT_TRUE(host_->DeleteDatabaseListQuick(address, 8));
  EXPECT_TRUE(host_->DeleteDatabaseListA(address, 9));
  EXPECT_TRUE(host_->DeleteDatabaseListB(address, 10));
  // No selector is passed here; the host puts in 1, the figure after table 3 in the expected line
  // "record 0A1B 3 1 0102".
  EXPECT_TRUE(host_->WriteRecordDefault(address, 3, "0102"));
  // The 99 does not reach the engine: the expected line holds only the address, the text, 5 and 2.
  EXPECT_TRUE(host_->WriteTextRecord(address, 99, "Hello", 5, 2));
  // Names and descriptions go in the device code page (437 by default).
  EXPECT_TRUE(host_->WriteUserRecord(address, 12, "00", 1, "M\xFCller"));
  EXPECT_TRUE(host_->ReplaceUserRecord(address, 12, "00", "11", 1, "Rossi"));
  EXPECT_TRUE(host_->ReadTableRecordNext(address, 8, nullptr));
  std::string reply;
  EXPECT_TRUE(host_->ReadMemoryBackup(address, reply));
  EXPECT_EQ(reply, "920A1B");
  // Byte C4 becomes 8E in code page 437, and this text goes out with a space in front of it.
  // "Entrance", sent next, is passed on unchanged.
  host_->SendDescriptionPreset(address, "\xC4rzte");
  host_->SendDescriptionPreset(address, "Entrance");
  // With an engine set the delay is the engine's to make, so it appears in the log.
  host_->Delay(5);
  int subnet = 0, node = 0;
  EXPECT_TRUE(host_->SetNodeAddress("04A1B7C3D9E2", "17", 1, 0, subnet, node));
  EXPECT_EQ(subnet, 3);
  EXPECT_EQ(node, 9);

  // Reply routing is on for the erase, write and read requests only. The descriptions, the delay
  // and the node address go out without it, although the address request returns an answer too.
  EXPECT_EQ(engine.log, (std::vector<std::string>{
                            "erase 0A1B 7 60000 routed",
                            "erase 0A1B 8 5000 routed",
                            "erase 0A1B 9 60000 routed",
                            "erase 0A1B 10 60000 routed",
                            "record 0A1B 3 1 0102 routed",
                            "text 0A1B Hello 5 2 routed",
                            "user+ 0A1B 12 00 1 [M\x81ller] routed",
                            "user= 0A1B 12 00 11 1 [Rossi] routed",
                            "read+ 0A1B 8 routed",
                            "backup 0A1B routed",
                            "description 0A1B [ \x8Erzte]",
                            "description 0A1B [Entrance]",
                            "delay 5",
                            "address 04A1B7C3D9E2 17 1 0",
                        }));
  // Each request has to switch the routing off again, so nothing is left on after the last one.
  EXPECT_FALSE(engine.routed);
}

TEST_F(MainInterfaceTest, WaitingRequestsPauseAfterwardsAndRestoreRouting) {
  RecordingEngine engine;
  host_->SetBusEngine(&engine);
  auto before = gui_.Now();
  // The second argument is a pause in milliseconds that the host makes after the engine has
  // answered.
  EXPECT_TRUE(host_->SendMessageAndWait("BD0A1B", 300));
  EXPECT_EQ(gui_.Now() - before, std::chrono::milliseconds(300));
  before = gui_.Now();
  // The engine's refusal is passed on to the caller. It does not shorten the pause, as the 2500 ms
  // below show.
  engine.answer = false;
  EXPECT_FALSE(host_->SendMessageAndWait("BD0A1B", -1));
  EXPECT_EQ(gui_.Now() - before, std::chrono::milliseconds(0)) << "no pause below 0";
  before = gui_.Now();
  // Called without a pause, this one uses its default of 2500 ms.
  EXPECT_FALSE(host_->SendMessageNoWait("BD0A1B"));
  EXPECT_EQ(gui_.Now() - before, std::chrono::milliseconds(2500));
  EXPECT_EQ(engine.log,
            (std::vector<std::string>{"wait BD0A1B routed", "wait BD0A1B routed", "nowait BD0A1B routed"}));

  // The engine throws while replies are routed to it. The host must let the exception through and
  // still switch the routing off, or later replies would keep going to the engine.
  engine.throws = true;
  EXPECT_THROW(static_cast<void>(host_->WriteRecord("0A1B", 1, 1, "00")), std::runtime_error);
  EXPECT_FALSE(engine.routed);
}

// A preset's acknowledgement is taken from the device it names, as the tree
// holds its identifier, and from the block controller above a Zq device.
TEST_F(MainInterfaceTest, APresetNamesTheDeviceAndTheBlockControllerServingIt) {
  RecordingEngine engine;
  host_->SetBusEngine(&engine);
  shell_.EditorOpen = true;
  // No image index is set, as only the class, the identifier and the place in the tree matter for
  // naming the acknowledgers.
  auto add = [this](TTreeNode* parent, const std::string& cls, const std::string& id) {
    TTreeNode* node = host_->AddNode(parent);
    node->SetData(new TTreeNodeDeviceData{cls, id, "M"});
    return node;
  };
  // Stored in lower case but expected in upper case below, so the host has to convert the
  // identifier before it names the controller.
  TTreeNode* controller = add(nullptr, "Garvo", "0a1b2c3d0001");
  TTreeNode* block = add(controller, "BLOCKZq", "000001$00007");
  // The device is three levels below its controller, so the search has to climb past the plate and
  // the block, whose identifiers contain a "$".
  add(add(block, "PLATEZq", "000001$00008"), "Simbra", "C0000001");
  add(controller, "Velmar", "0A1B2C3D0011");
  // An identifier with a "$" is not a real one, so this controller cannot be named although it
  // stands above the device.
  TTreeNode* unidentified = add(nullptr, "Garvo", "000001$00009");
  add(unidentified, "Lustra", "42000001");
  // In each preset the target's identifier follows the first two digits: "B1C0000001002A" names
  // C0000001, and "900A1B2C3D0011" the twelve digits 0A1B2C3D0011. The device is named even when
  // no node holds it; then only the controller stays empty.
  struct Case {
    const char* name;
    std::string preset;
    std::string device, controller;
  } cases[] = {
      {"Zq plate under its block controller", "B1C0000001002A", "C0000001", "0A1B2C3D0001"},
      {"a Neuron identifier, served by nobody", "900A1B2C3D0011", "0A1B2C3D0011", ""},
      {"Zq device under an unidentified controller", "AB4200000100", "42000001", ""},
      {"no node holds the target", "AB9900000107D1", "99000001", ""},
  };
  for (const Case& c : cases) {
    // Emptied before each call, so that names left by the call before cannot satisfy the check.
    engine.acknowledgers = {};
    EXPECT_TRUE(host_->SendMessageAndWait(c.preset, -1)) << c.name;
    // Joining both names in one string makes a failure show the pair together.
    EXPECT_EQ(engine.acknowledgers.Device + " " + engine.acknowledgers.Controller,
              c.device + " " + c.controller)
        << c.name;
    engine.acknowledgers = {};
    // Only whom the acknowledgement is owed by matters here.
    static_cast<void>(host_->SendMessageNoWait(c.preset));
    EXPECT_EQ(engine.acknowledgers.Device + " " + engine.acknowledgers.Controller,
              c.device + " " + c.controller)
        << c.name;
  }
}

TEST_F(MainInterfaceTest, PacketReaders) {
  const std::string packet = "82FFFE41";
  struct Case {
    int position;
    int value;
    int after;
  };
  // Positions count characters from 1 and each byte takes two of them. The byte at 7 is the last,
  // and 9 is the position just past the end.
  for (const Case& c : {Case{1, 0x82, 3}, Case{3, 0xFF, 5}, Case{7, 0x41, 9}}) {
    int position = c.position;
    EXPECT_EQ(host_->ReadPacketByte(packet, position), c.value) << c.position;
    EXPECT_EQ(position, c.after);
  }
  int position = 3;
  // The high byte comes first: FF and FE give 0xFFFE, that is 65534, or -2 when read as a signed
  // word below.
  EXPECT_EQ(host_->ReadPacketWord(packet, position), 65534);
  position = 3;
  EXPECT_EQ(host_->ReadPacketSignedWord(packet, position), -2);
  position = 1;
  // 0x82FF is 33535, above the largest signed word, so 65536 is taken off and -32001 remains.
  EXPECT_EQ(host_->ReadPacketSignedWord(packet, position), 0x82FF - 0x10000);
  position = 7;
  EXPECT_EQ(host_->ReadPacketText(packet, position, 1), "A");
  position = 1;
  int bytes[4] = {};
  // The length of the array decides how many bytes are read: four bytes move the position from 1
  // to 9.
  host_->ReadPacketBytes(packet, position, bytes);
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x82, 0xFF, 0xFE, 0x41}));
  EXPECT_EQ(position, 9);

  const int values[4] = {0x1FF, -1, 10, 0};
  // Only the low eight bits of each number are written: 0x1FF and -1 both become FF.
  EXPECT_EQ(host_->BytesToHex(values), "FFFF0A00");
  // The second argument is the length in characters: a shorter text is filled up with 00, and a
  // length of 0 gives nothing.
  EXPECT_EQ(host_->TextToHex("AB", 4), "41420000");
  EXPECT_EQ(host_->TextToHex("\xFE", 1), "FE");
  EXPECT_EQ(host_->TextToHex("AB", 0), "");
  // The checksum is 65536 minus the sum of the bytes, so 1 gives 65535. An empty text gives 0 and
  // not 65536, which keeps the result within 16 bits.
  EXPECT_EQ(host_->CalcChecksum("\x01"), 65535);
  EXPECT_EQ(host_->CalcChecksum(""), 0);
  // The bytes are summed as unsigned values, 255 + 255 = 510; as signed characters they would add
  // up to -2.
  EXPECT_EQ(host_->CalcChecksum("\xFF\xFF"), 65536 - 510);
  // Reading up to the very last byte does not count as reading beyond the end.
  EXPECT_TRUE(prompter_.Boxes().empty());
}

TEST_F(MainInterfaceTest, ReadingBeyondThePacketShowsItAndMovesOn) {
  // This test expects message boxes, so they need an answer before the first one appears.
  prompter_.SetDefaultAnswer(mrOk);
  const std::string packet = "0A1B";
  int position = 3;
  EXPECT_EQ(host_->ReadPacketByte(packet, position), 0x1B);
  EXPECT_EQ(position, 5);
  // Position 5 is past the four characters: the value is 0 and a box is shown, but the position
  // still moves on by two, so a caller that steps through a packet makes progress.
  EXPECT_EQ(host_->ReadPacketByte(packet, position), 0);
  EXPECT_EQ(position, 7);
  // One box only, so the valid read before it showed none.
  ASSERT_EQ(prompter_.Boxes().size(), 1u);
  EXPECT_EQ(prompter_.LastBox().text, "Attempt to read beyond the end of data packet:\n'0A1B'");

  // A single character is not a whole byte. It is treated like a read beyond the end and not taken
  // as half a value.
  position = 4;  // one character left
  EXPECT_EQ(host_->ReadPacketByte(packet, position), 0);
  EXPECT_EQ(position, 6);
  position = 5;
  EXPECT_EQ(host_->ReadPacketByte("%s%n", position), 0);
  EXPECT_EQ(prompter_.LastBox().text, "Attempt to read beyond the end of data packet:\n'%s%n'")
      << "the packet is shown, never read as a format";
}

TEST_F(MainInterfaceTest, TraceEventWritesOneLine) {
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  // The sink writes into a local vector, so it has to be removed before the test returns.
  SetDebugOutputSink([&](const std::string& line) { lines.push_back(line); });
  TTreeNode* panel = AddPanel(nullptr, "Entrance", "04A1B7C3D9E2");
  host_->TraceEvent(panel, nullptr, evNodeReordered, nullptr);
  // Taken back before the first ASSERT, which would leave the test early and keep the sink on a
  // vector that no longer exists.
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  ASSERT_EQ(lines.size(), 1u);
  // Only this part of the line is compared, so text around it does not matter.
  EXPECT_NE(lines[0].find("Self: 'Entrance' Source: 'NULL' Event: evNodeReordered"), std::string::npos)
      << lines[0];
}

}  // namespace
