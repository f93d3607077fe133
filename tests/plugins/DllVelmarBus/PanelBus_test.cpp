// The door panel's bus side end to end: the bus handlers, loaded as a plug-in
// by the real host, drive the real engine over a pseudo-terminal to a
// simulated door panel. Device messages that the engine does not take reach
// the plug-in as evLonUpdateArrived, as the connection form forwards them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "SimulatedPlant.h"
#include "corvida/plant/TemporaryFolder.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/EngineBusRequests.h"
#include "platform/DebugOutput.h"
#include "platform/ProgramPaths.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "tests/plugins/PlantProgramming/PanelFactoryState.h"
#include "tests/plugins/common/DescriptionCases.h"
#include "tests/plugins/common/LostPresetCases.h"
#include "tests/support/host/HostHarness.h"

namespace {

const std::string kPanel = "0A1B2C3D4E5F";

THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("Velmar", "libDllVelmarBusTest.so", "Velmar.db")};
  options.Types.push_back(PluginType("Garvo", "libDllVelmarNeighbour.so", "Neighbour"));
  options.Sql = {
      "CREATE TABLE Neighbour (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER, CfgLine1 INTEGER, "
      "CfgLine2 INTEGER, CfgLine3 INTEGER, CfgLine4 INTEGER, CfgGarvoFirst INTEGER, CfgGarvoLast INTEGER)"};
  return options;
}

class PanelBus : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    engine::State() = engine::TEngineState();
    harness.Host().SetBusEngine(&requests);
    plant.adapter.AddDevice(device);
    ASSERT_TRUE(plant.Connect());
    root = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(root, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    panel = Add(root, "Velmar", kPanel);
    NodeData().Subnet = 1;
    NodeData().Node = 9;
    NodeData().Address = 120;
    harness.Execute(
        "INSERT INTO Velmar (ImpCodice, DspNeuronId, CfgAddr, CfgSubnet, CfgNode, CfgLine1, CfgLine2, "
        "CfgLine3,"
        " CfgLine4, CfgDevsFirst, CfgDevsLast, CfgUsersFirst, CfgUsersLast, CfgDoorTmt, CfgModeDCon1, "
        "CfgModeDCon2,"
        " CfgModeDCon3, CfgModeDCon4, CfgModeFix_Lum, CfgModeEPType, CfgAuxTmt, CfgPPAddr, CfgFarselAddr,"
        " CfgDisplayOstrelLogo, CfgLu_Start, CfgLu_Stop, UtnDefaultCodApriporta)"
        " VALUES (1, :id, 120, 1, 9, 1, 2, 3, 4, 100, 199, 1, 500, 7, 1, 0, 1, 0, 1, 1, 7, 300, 400, 0,"
        " '1899-12-30 07:30:00', '1899-12-30 19:45:00', '4711')",
        {kPanel});
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspProgramId, DspStato) VALUES (1, :id, 'Velmar', "
        "'I')",
        {kPanel});
    harness.Execute(
        "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstMessaggioLinea1,"
        " TstMessaggioLinea2, TstStato) VALUES (1, :id, 2, 1, 2, 'DOOR', 'OPEN', 'I')",
        {kPanel});
    for (int i = 1; i <= 3; ++i) {
      const std::string user = "00000000010" + std::to_string(i);
      harness.Execute(
          "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, FntCodice, UtnNomeLinea1, "
          "UtnNomeLinea2,"
          " UtnCodPersonalizzato, UtnDisplayOnPlate, DspStato) VALUES (1, :id, :key, 2, 'Rossi', :second, "
          ":code, 1, 'I')",
          {user, std::to_string(10 + i), "Flat " + std::to_string(i), std::to_string(200 + i)});
      harness.Execute(
          "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) VALUES (1, :p, "
          ":u, 'I')",
          {kPanel, user});
    }
    // The connection form's forwarding of the messages the engine leaves.
    forward = Gui().StartTimer(GuiThreadServices::Millis(500), true, [this] {
      while (!plant.Unrouted.empty()) {
        std::string message = plant.Unrouted.front();
        plant.Unrouted.erase(plant.Unrouted.begin());
        TLonUpdateArrivedRecord record{&message};
        harness.Main().PostEventExtended(nullptr, evLonUpdateArrived, &record, panel, 0);
      }
    });
  }
  void TearDown() override {
    Gui().StopTimer(forward);
    harness.Host().SetBusEngine(nullptr);
  }

  TTreeNode* Add(TTreeNode* parent, const std::string& classId, const std::string& id) {
    TTreeNode* node = harness.Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    data->PhysicalId = id;
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(classId == "Velmar" ? "Main door" : classId);
    node->SetImageIndex(harness.Main().GetImageIndex(classId));
    return node;
  }
  TTreeNodeDeviceData& NodeData() { return *static_cast<TTreeNodeDeviceData*>(panel->Data()); }
  int Post(std::uint8_t code, void* record = nullptr) {
    return harness.Main().PostEventExtended(nullptr, code, record, panel, 0);
  }
  const std::vector<sim::RecordListDevice::Record>& List(int kind) {
    return device.Lists[engine::DeviceTableByte(kind)];
  }
  static std::string Text(const sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  THostHarness harness{Options()};
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  SimulatedPlant plant{gui};
  sim::DoorPanelDevice device{kPanel, "VELMAR01"};
  engine::TEngineBusRequests requests;
  TTreeNode* root = nullptr;
  TTreeNode* panel = nullptr;
  GuiThreadServices::TimerId forward = 0;
};

// Programming writes exactly the rows' configuration, bands, pages, codes
// and users; reading back into emptied rows brings record, links and pages
// back; no code reaches a trace.
TEST_F(PanelBus, ProgramsThePanelAndReadsItBack) {
  std::vector<std::string> traces;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&traces](const std::string& line) { traces.push_back(line); });
  const int programmed = Post(evProgramDevice);
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  ASSERT_EQ(programmed, 1) << harness.Shell().GetStatusText();

  EXPECT_EQ(device.Subnet, 1);
  EXPECT_EQ(device.Node, 9);
  EXPECT_EQ(device.Group, 3);
  EXPECT_EQ(device.Domain, sim::Bytes{0x17});
  EXPECT_EQ(device.Description.substr(0, 9), "Main door");
  // Aux time 7 s goes as 1 (5 s); mode: DCon1, DCon3, backlight, panel type.
  EXPECT_EQ(sim::ToHex(device.Configuration),
            "0078"
            "01020304"
            "0064"
            "00C7"
            "0001"
            "01F4"
            "07"
            "95"
            "01"
            "012C"
            "0190");
  EXPECT_EQ(sim::ToHex(device.TimeBands[0]), "071E132D");
  EXPECT_EQ(sim::ToHex(device.TimeBands[6]), "00000000");
  ASSERT_EQ(List(2).size(), 1u);
  EXPECT_EQ(Text(List(2)[0].bytes), std::string("DOOR           OPEN") + '\0');
  ASSERT_EQ(List(8).size(), 1u);
  EXPECT_EQ(Text(List(8)[0].bytes), std::string("4711") + '\0');
  EXPECT_TRUE(List(9).empty());
  EXPECT_TRUE(List(10).empty());
  ASSERT_EQ(List(7).size(), 3u);
  EXPECT_EQ(Text(List(7)[0].bytes), std::string("\0\x0B"
                                                "201\0Rossi          Flat 1\0",
                                                2 + 4 + 22));
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspStato = 'X'"), "3");
  EXPECT_EQ(harness.Scalar("SELECT TstStato FROM Testi"), "X");
  EXPECT_EQ(NodeData().State, kStateInStep);
  EXPECT_NE(harness.Shell().GetStatusText().find(" Done "), std::string::npos);
  // Neither as text nor as the hex bytes of the frames that carried it.
  for (const std::string& line : traces) {
    EXPECT_EQ(line.find("4711"), std::string::npos) << line;
    EXPECT_EQ(Lower(line).find("34373131"), std::string::npos) << line;
  }
  EXPECT_GT(std::count_if(traces.begin(), traces.end(),
                          [](const std::string& line) { return line.find("DoTx") != std::string::npos; }),
            0);

  // Read back into emptied rows.
  harness.Execute("DELETE FROM ListaDispositivi");
  harness.Execute("DELETE FROM Testi");
  harness.Execute("UPDATE Velmar SET CfgAddr = 0, CfgDoorTmt = 0, CfgAuxTmt = 0, CfgLu_Start = NULL");
  panel->SetText("renamed");
  ASSERT_EQ(Post(evReadDevice), 1) << harness.Shell().GetStatusText();
  EXPECT_EQ(panel->Text(), "Main door");
  EXPECT_EQ(harness.Main().GetRecord(panel, "CfgAddr"), "120");
  EXPECT_EQ(harness.Main().GetRecord(panel, "CfgDoorTmt"), "7");
  EXPECT_EQ(harness.Main().GetRecord(panel, "CfgAuxTmt"), "5");
  EXPECT_EQ(harness.Main().GetRecord(panel, "Software"), "VELMAR01");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :p AND DspStato = 'X'",
                           {kPanel}),
            "3");
  EXPECT_EQ(harness.Scalar("SELECT RTRIM(TstMessaggioLinea1) || '|' || RTRIM(TstMessaggioLinea2) FROM Testi"
                           " WHERE TstTipo = 2 AND TstPagina = 1 AND FntCodice = 2"),
            "DOOR|OPEN");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), "3");  // the names were recognised
}

// The code lists and the users list a panel under a block controller gets
// from its users (one table of cases), and the aliases it gives back.
TEST_F(PanelBus, ProgramsCodeListsAndUsersAndReadsAliasesBack) {
  struct User {
    const char* id;
    int key;
    const char* userState;
    const char* linkState;
    const char* door;
    const char* aux;
    const char* secret;  // the first secret code, with module 300
    int relay;
    const char* code;    // the call code
    const char* porter;  // the call code outside the block controller's range
    const char* name;
    const char* alias;
  };
  const User users[] = {
      // In the controller's range 21-22: the call code, even with a porter code.
      {"000000000201", 21, "I", "I", "1111", "5555", "9001", 1, "301", "", "Bianchi", "Studio"},
      {"000000000202", 22, "M", "X", "1111", "", "9001", 2, "302", "802", "Verdi", ""},
      // Outside it: the porter code when there is one.
      {"000000000203", 23, "I", "I", "", "5555", "", 0, "303", "803", "Neri", ""},
      {"000000000206", 26, "X", "I", "", "", "", 0, "306", "", "Gialli", ""},
      // A link removed, a user removed: nothing of theirs is sent.
      {"000000000204", 24, "I", "C", "3333", "3434", "3535", 1, "304", "", "Rosa", "Rosa2"},
      {"000000000205", 25, "C", "I", "4444", "4545", "4646", 1, "305", "", "Blu", ""},
  };
  harness.Execute("DELETE FROM Utenti");
  harness.Execute("DELETE FROM ListaDispositivi");
  harness.Execute("DELETE FROM Testi");
  for (const User& u : users) {
    // An alias is four fields of 20 characters.
    const std::string alias =
        *u.alias ? std::string(u.alias) + std::string(80 - std::strlen(u.alias), ' ') : "";
    harness.Execute(
        "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, FntCodice, UtnNomeLinea1,"
        " UtnNomeAlias1, UtnCodPersonalizzato, UtnCodPersonalizzatoDronik, UtnDisplayOnPlate, DspStato,"
        " UtnDefaultCodApriporta, UtnDefaultCodAusiliario, UtnDefaultCodSegreto1,"
        " UtnDefaultIndirizzoFarsel1, UtnDefaultIndiceRele1) VALUES (1, :id, :key, 2, :name, :alias,"
        " :code, :porter, 1, :state, :door, :aux, :secret, 300, :relay)",
        {u.id, std::to_string(u.key), u.name, alias, u.code, u.porter, u.userState, u.door, u.aux, u.secret,
         std::to_string(u.relay)});
    harness.Execute(
        "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) VALUES (1, :p, :u, "
        ":state)",
        {kPanel, u.id, u.linkState});
  }
  // The panel's own codes come on top: door 4711, aux 6666, secret 7777 on relay 3.
  harness.Execute(
      "UPDATE Velmar SET UtnDefaultCodAusiliario = '6666', UtnDefaultCodSegreto2 = '7777',"
      " UtnDefaultIndiceRele2 = 3");
  // The panel sits under a block controller serving users 21 to 22.
  const std::string controllerId = "0000000000AA";
  TTreeNode* controller = Add(root, "Garvo", controllerId);
  harness.Execute(
      "INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgGarvoFirst, CfgGarvoLast) VALUES (1, :id, 21, 22)",
      {controllerId});
  ASSERT_TRUE(harness.Tree().MoveTo(panel, controller, TNodeAttachMode::AddChild));

  ASSERT_EQ(Post(evProgramDevice), 1) << harness.Shell().GetStatusText();

  // What the device holds, each record as text, in sorted order: the order
  // of the codes is the query's.
  auto held = [this](int kind) {
    std::vector<std::string> texts;
    for (const auto& record : List(kind)) {
      const std::string bytes = Text(record.bytes);
      if (kind == 9) {
        const int module = (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
        texts.push_back(std::to_string(module) + ":" + bytes.substr(2, bytes.find('\0', 2) - 2) + ":" +
                        std::to_string((record.classByte & 0x60) >> 5));
      } else if (kind == 7) {
        const int key = (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
        const std::size_t end = bytes.find('\0', 2);
        texts.push_back(std::to_string(key) + ":" + bytes.substr(2, end - 2) + ":" +
                        bytes.substr(end + 1, bytes.find('\0', end + 1) - end - 1));
      } else {
        texts.push_back(bytes.substr(0, bytes.find('\0')));
      }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(held(8), (Texts{"1111", "4711"}));  // the same code from two users goes once
  EXPECT_EQ(held(10), (Texts{"5555", "6666"}));
  EXPECT_EQ(held(9), (Texts{"0:7777:3", "300:9001:1", "300:9001:2"}));  // another relay: twice
  EXPECT_EQ(held(7),
            (Texts{"21:301:Bianchi", "21:301:Studio", "22:302:Verdi", "23:803:Neri", "26:306:Gialli"}));
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspStato = 'C'"), "0");

  // Read back with the first user's alias forgotten: it comes back; a second
  // read recognises it and adds nothing.
  harness.Execute("UPDATE Utenti SET UtnNomeAlias1 = NULL WHERE UtnIndirizzoVyr = 21");
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    ASSERT_EQ(Post(evReadDevice), 1) << harness.Shell().GetStatusText();
    EXPECT_EQ(harness.Scalar("SELECT RTRIM(UtnNomeAlias1) || '|' || COALESCE(RTRIM(UtnNomeAlias2), '')"
                             " FROM Utenti WHERE UtnIndirizzoVyr = 21"),
              "Studio|");
    EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), "6");
    EXPECT_EQ(harness.Scalar("SELECT GROUP_CONCAT(DspNeuronIdList || DspStato, ' ') FROM (SELECT * FROM"
                             " ListaDispositivi WHERE DspNeuronId = :p ORDER BY DspNeuronIdList)",
                             {kPanel}),
              "000000000201X 000000000202X 000000000203X 000000000206X");
  }
}

// "$$DeviceAddressVyr" reads the call address the panel holds, whether the
// panel pads its configuration status to 31 bytes or sends it at the
// layout's own length; a silent panel gives "" and " FAIL! "; a virtual
// panel or a closed connection give "" without a frame or a status text.
TEST_F(PanelBus, TheDeviceAddressIsReadFromThePanel) {
  device.Configuration = sim::Bytes(21, 0);
  device.Configuration[0] = 0x01;
  device.Configuration[1] = 0x2C;  // 300
  struct Case {
    const char* what;
    bool pads;
    bool silent;
    const char* state;
    const char* answer;
    const char* statusEnd;  // null: status and bus untouched
  };
  const Case cases[] = {
      {"padded status", true, false, kStateIdentified, "300", " Done "},
      {"status at the layout's length", false, false, kStateInStep, "300", " Done "},
      {"silent panel", true, true, kStateIdentified, "", " FAIL! "},
      {"virtual panel", true, false, kStateVirtual, "", nullptr},
      {"device row not in the tree", true, false, kStateNotInTree, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.PadsMessages = c.pads;
    device.Silent = c.silent;
    NodeData().State = c.state;
    harness.Shell().SetStatusText("before");
    const std::size_t sent = plant.FramesSent;
    EXPECT_EQ(harness.Main().GetData(panel, kMetaDeviceAddressVyr), c.answer);
    const std::string status = harness.Shell().GetStatusText();
    if (c.statusEnd == nullptr) {
      EXPECT_EQ(status, "before");
      EXPECT_EQ(plant.FramesSent, sent);
    } else {
      EXPECT_NE(status.find("Main door"), std::string::npos) << status;
      EXPECT_EQ(status.substr(status.size() - std::string(c.statusEnd).size()), c.statusEnd) << status;
    }
  }
  device.Silent = false;
  device.PadsMessages = true;
  NodeData().State = kStateIdentified;
  plant.Disconnect();
  harness.Shell().SetStatusText("before");
  EXPECT_EQ(harness.Main().GetData(panel, kMetaDeviceAddressVyr), "");
  EXPECT_EQ(harness.Shell().GetStatusText(), "before");
}

// Faults: with a value out of range or with a panel that does not answer,
// programming fails and changes no state (without the bus it has nothing to
// do); a read-back that fails keeps links and pages.
// A panel reset right after its address was set answers at node 0: the
// programming reads the node back, fails and names it.
TEST_F(PanelBus, ANodeLostAfterTheAddressWriteFailsTheProgramming) {
  device.OnReceived = [this](const sim::Bytes& message) {
    if (!message.empty() && message[0] == lost_preset_cases::kDescriptionPreset) device.Node = 0;
  };
  TakeBusMismatches();
  EXPECT_EQ(Post(evProgramDevice), 0) << harness.Shell().GetStatusText();
  EXPECT_EQ(device.Node, 0);
  EXPECT_NE(lost_preset_cases::ToldMismatches(), "");
}

TEST_F(PanelBus, FailuresKeepTheState) {
  // A value that does not fit its message: nothing at all is sent.
  harness.Execute("UPDATE Velmar SET CfgDoorTmt = 300");
  EXPECT_EQ(Post(evProgramDevice), 0);
  EXPECT_EQ(plant.FramesSent, 0u);
  harness.Execute("UPDATE Velmar SET CfgDoorTmt = 7");

  device.Silent = true;
  EXPECT_EQ(Post(evProgramDevice), 0);
  EXPECT_EQ(NodeData().State, kStateIdentified);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspStato = 'I'"), "3");
  EXPECT_EQ(Post(evReadDevice), 0);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi"), "3");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Testi"), "1");
  EXPECT_EQ(device.ConfigurationPresets, 0);

  // Without the bus there is nothing to do: nothing is sent, no state changes.
  device.Silent = false;
  plant.Disconnect();
  const std::size_t sent = plant.FramesSent;
  EXPECT_EQ(Post(evProgramDevice), 1);
  EXPECT_EQ(plant.FramesSent, sent);
  EXPECT_EQ(NodeData().State, kStateIdentified);
}

// The factory reset leaves the physical panel in its factory state, with the
// logo from LOGO.BIN; nothing of it reaches the database. The test points the
// panel at a folder of its own, so the file the build delivers beside the
// program is never touched.
TEST_F(PanelBus, FactoryResetWritesTheFactoryState) {
  using SetLogoFolder = void (*)(const char*);
  void* library = dlopen((ProgramFolder() + "/libDllVelmarBusTest.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto setLogoFolder = reinterpret_cast<SetLogoFolder>(dlsym(library, "DllVelmarBusTestSetLogoFolder"));
  ASSERT_NE(setLogoFolder, nullptr);
  TemporaryFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Make(error)) << error;
  struct Restore {
    SetLogoFolder set;
    void* library;
    ~Restore() {
      set("");
      dlclose(library);
    }
  } restore{setLogoFolder, library};
  setLogoFolder(folder.path().c_str());
  // A virtual identifier is refused before anything is sent; without the
  // logo file the reset fails after the user codes.
  {
    const std::string announced = "VELMAR01";
    const std::string virtualId = "$00000000001";
    TSetFactoryDefaultRecord refused{&announced, &virtualId};
    EXPECT_EQ(Post(evSetFactoryDefault, &refused), 0);
    EXPECT_EQ(plant.FramesSent, 0u);

    const std::string id = kPanel;
    TSetFactoryDefaultRecord record{&announced, &id};
    EXPECT_EQ(Post(evSetFactoryDefault, &record), 0);
    EXPECT_EQ(List(7).size(), 100u);
    EXPECT_TRUE(List(1).empty());
    EXPECT_TRUE(List(2).empty());
    const std::string status = harness.Shell().GetStatusText();
    EXPECT_NE(status.find(" FAIL! "), std::string::npos) << status;
  }

  const std::string logo = std::string("\x5B\x20", 2) + std::string(364, '\x55');
  {
    std::ofstream file(folder.path() + "/LOGO.BIN", std::ios::binary);
    file << logo;
  }
  const std::string announced = "VELMAR01";
  const std::string id = kPanel;
  TSetFactoryDefaultRecord record{&announced, &id};
  ASSERT_EQ(Post(evSetFactoryDefault, &record), 1) << harness.Shell().GetStatusText();
  panel_factory_state::ExpectFactoryConfiguration(device);
  ASSERT_EQ(List(7).size(), 100u);
  EXPECT_EQ(Text(List(7)[99].bytes), std::string("\0\x64"
                                                 "100\0\0",
                                                 7));
  ASSERT_EQ(List(1).size(), 5u);
  EXPECT_EQ(Text(List(1)[0].bytes), std::string(1, '\0') + logo);
  EXPECT_EQ(Text(List(1)[2].bytes), std::string("FIND NUMBER    WITH \x18\x19 PRESS \xFE") + '\0');
  for (const int list : {2, 3, 4}) EXPECT_EQ(List(list).size(), 4u) << list;
  EXPECT_EQ(Text(List(2)[1].bytes), std::string("     DOOR           OPEN      ") + '\0');
  EXPECT_EQ(Text(List(3)[0].bytes), std::string(" OCCUPATO") + '\0');
  for (const int list : {5, 6, 8, 9, 10}) EXPECT_TRUE(List(list).empty()) << list;
  EXPECT_EQ(harness.Scalar("SELECT TstStato FROM Testi"), "I");
  EXPECT_EQ(List(3)[0].classByte & 0x60, engine::SelectorBits(4));

  // The Cyrillic set differs only where it has texts of its own.
  const std::string cyrillic = "QUL7T001";
  TSetFactoryDefaultRecord cyrillicRecord{&cyrillic, &id};
  ASSERT_EQ(Post(evSetFactoryDefault, &cyrillicRecord), 1);
  for (const int list : {1, 2, 3, 4}) EXPECT_EQ(List(list).size(), list == 1 ? 5u : 4u) << list;
  EXPECT_EQ(Text(List(4)[0].bytes), std::string(" \x84\x8E\x8D\x91\x9C\x85\x90\x86") + '\0');
  EXPECT_EQ(Text(List(4)[1].bytes), std::string("  PORTER ") + '\0');
  EXPECT_EQ(List(3)[0].classByte & 0x60, engine::SelectorBits(2));
  EXPECT_EQ(List(3)[0].bytes.size(), 31u);
  EXPECT_EQ(Text(List(3)[1].bytes), std::string(" ENGAGED ") + '\0');
  EXPECT_EQ(Text(List(2)[2].bytes), std::string("       TUR           OFFEN    ") + '\0');

  // Nothing acknowledges the presets: one lost on its way leaves the plant's
  // description or configuration in the panel, and the reset fails, naming
  // what the panel holds.
  lost_preset_cases::ExpectLostPresetsFail(
      device, 0x90,
      [this] {
        device.Configuration = lost_preset_cases::FromHex(
            "0078"
            "01020304"
            "0064"
            "00C7"
            "0001"
            "01F4"
            "07"
            "05"
            "07"
            "012C"
            "0190");
      },
      [&] { return Post(evSetFactoryDefault, &record); }, [this] { return harness.Shell().GetStatusText(); });
}

// Users at the call addresses the plant hands out above 32767, with
// non-ASCII names, come back from the panel as the same users: no new user,
// no alias, each link on its user.
TEST_F(PanelBus, UsersAboveSignedWordsComeBackAsTheSameUsers) {
  const char* const keys[] = {"32768", "45000", "60000"};
  for (int i = 0; i < 3; ++i)
    harness.Execute("UPDATE Utenti SET UtnIndirizzoVyr = :key, UtnNomeLinea1 = :name WHERE DspNeuronId = :id",
                    {keys[i],
                     "Entr\xE9"
                     "e " +
                         std::to_string(i),
                     "00000000010" + std::to_string(i + 1)});
  ASSERT_EQ(Post(evProgramDevice), 1) << harness.Shell().GetStatusText();
  harness.Execute("UPDATE ListaDispositivi SET DspStato = 'I'");

  ASSERT_EQ(Post(evReadDevice), 1) << harness.Shell().GetStatusText();
  EXPECT_EQ(harness.Scalar("SELECT GROUP_CONCAT(UtnIndirizzoVyr || ':' || DspNeuronId || ':' ||"
                           " COALESCE(TRIM(UtnNomeAlias1), ''), ' ') FROM (SELECT * FROM Utenti"
                           " ORDER BY UtnIndirizzoVyr)"),
            "32768:000000000101: 45000:000000000102: 60000:000000000103:");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :p AND DspStato = 'X'",
                           {kPanel}),
            "3");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspProgramId = 'USER'"), "0");
}

// Each weekday's band is read into that weekday's fields, whichever status
// the bus repeats: the panel names the day of each band it sends.
TEST_F(PanelBus, BandsAreReadByTheWeekdayThePanelNames) {
  for (std::size_t day = 0; day < 7; ++day) {
    const auto d = static_cast<std::uint8_t>(day);
    device.TimeBands[day] = {static_cast<std::uint8_t>(6 + d), static_cast<std::uint8_t>(5 * d + 1),
                             static_cast<std::uint8_t>(16 + d), static_cast<std::uint8_t>(3 * d + 2)};
  }
  const std::string expected =
      "06:01 16:02 07:06 17:05 08:11 18:08 09:16 19:11 10:21 20:14 11:26 21:17 12:31 22:20 ";
  struct Case {
    const char* what;
    int code;     // the status repeated
    int weekday;  // its weekday (0: any)
  };
  const Case cases[] = {
      {"Monday's band repeated", 0x99, 1},
      {"Thursday's band repeated", 0x99, 4},
      {"every band repeated", 0x99, 0},
      {"the configuration status repeated", 0x91, 0},
  };
  std::string columns;
  for (const auto& band : velmar::kTimeBands)
    columns += std::string(columns.empty() ? "" : " || ") + "substr(" + band.Field + ", 12, 5) || ' '";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness.Execute("UPDATE Velmar SET CfgLu_Start = NULL, CfgMa_Start = NULL, CfgDo_Stop = NULL");
    plant.adapter.OnDeviceReply = [&c](char, sim::Bytes& data, const sim::SimulatedDevice&) {
      // An update reply: three header bytes, the code, the source, the payload.
      const bool hit = data.size() > 10 && data[3] == c.code && (c.weekday == 0 || data[10] == c.weekday);
      return sim::SimulatedAdapter::ReplyFate{hit ? 2 : 1};
    };
    ASSERT_EQ(Post(evReadDevice), 1) << harness.Shell().GetStatusText();
    plant.adapter.OnDeviceReply = nullptr;
    EXPECT_EQ(harness.Scalar("SELECT " + columns + " FROM Velmar"), expected);
  }
}

// A description programmed and read back is the one typed; the panel's
// other descriptions come back by the rule every family follows.
TEST_F(PanelBus, DescriptionsComeBackAsTyped) {
  panel->SetText(
      "Entr\xE9"
      "e B");
  ASSERT_EQ(Post(evProgramDevice), 1) << harness.Shell().GetStatusText();
  EXPECT_EQ(device.Description, description_cases::Held("Entr\x82"
                                                        "e B"));
  panel->SetText("renamed");
  ASSERT_EQ(Post(evReadDevice), 1) << harness.Shell().GetStatusText();
  EXPECT_EQ(panel->Text(),
            "Entr\xE9"
            "e B");

  description_cases::ExpectDescriptionsComeBackAsTyped(
      panel, [this](const std::string& held) { device.Description = held; },
      [this] { return Post(evReadDevice) == 1; });
}

}  // namespace
