// The structure recovery's round trip on the simulated bus: a plant of every
// device family is built in the editor, programmed onto simulated devices
// through the real connection form and engine, its records deleted, and
// recovered through the real recover command (the node scan of the
// service-pin core in scan mode, the plug-ins' read-back, the block
// controllers' Zq tables, the rebuild). The rebuilt tree is then compared
// with the original, one row per device family, and every column a device
// holds with what was programmed. Over an existing plant, a recovery that
// cannot read the whole of it keeps the plant unless the installer agrees,
// and a Cancel at any step keeps nothing. All of it on
// virtual time: the bus threads get real time only while bytes are on their
// way (QuietBus).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/plugins/PlantProgramming/RecoveryPlant.h"

namespace {

using namespace recovery_plant;

// Every column a device holds, of every table with a plant code, comes back
// as it was programmed: the device rows, the data rows, the door panels'
// message pages (one panel with the logo, one without) and their user
// links, the switchboard's links and its own codes of the users, and the
// users themselves. Only what no device holds is left out, each for its
// reason.
TEST_F(RecoveryRoundTrip, EveryColumnADeviceHoldsComesBack) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  const std::map<std::string, std::string> programmed = HeldRows(Held);
  // The fixture's own: a panel with the logo and one without, users with
  // switchboard codes of their own.
  ASSERT_EQ(programmed.at("Velmar " + kBlockPanel + " CfgDisplayOstrelLogo"), "True");
  ASSERT_EQ(programmed.at("Velmar " + kMainPanel + " CfgDisplayOstrelLogo"), "False");
  for (const std::string& panel : {kBlockPanel, kMainPanel})
    ASSERT_TRUE(programmed.count("Testi " + panel + " page 1.1 TstStato"))
        << panel << " has no page of type 1";
  ASSERT_NE(programmed.at("Utenti USER:11000 UtnCodPersonalizzatoDronik"),
            programmed.at("Utenti USER:11000 UtnCodPersonalizzato"));
  ASSERT_TRUE(Recover().Recovered()) << ui.Status;
  const std::map<std::string, std::string> recovered = HeldRows(Held);
  std::vector<std::string> changed;
  for (const auto& [what, value] : programmed) {
    auto back = recovered.find(what);
    if (back == recovered.end() || back->second != value)
      changed.push_back(what + ": \"" + value + "\" -> " +
                        (back == recovered.end() ? "none" : "\"" + back->second + "\""));
  }
  for (const auto& [what, value] : recovered) {
    if (!programmed.count(what)) changed.push_back(what + ": none -> \"" + value + "\"");
  }
  EXPECT_EQ(changed, std::vector<std::string>{});
}

// Recover, then program, changes nothing: on a healthy bus the recovery
// asks nothing, gives back every node in its place and order with the
// installer's names, and the next download sends every device the bytes the
// first one sent, in the same order (a switchboard's user list goes out in
// the order of the user rows, which the recovery writes anew; the
// push-button interface's keys, empty ones between used ones and keys above
// 10 included, each on its own button).
TEST_F(RecoveryRoundTrip, RecoverThenProgramSendsEveryDeviceWhatItHeld) {
  const std::vector<std::string> tree = Nodes();
  // Both downloads program every device.
  const std::vector<std::string> first = DownloadWhole();
  ASSERT_TRUE(Recover().Recovered()) << ui.Status;
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" Done "});
  ASSERT_TRUE(AwaitQuietBus({&adapter}));
  EXPECT_EQ(Nodes(), tree);
  const std::vector<std::string> second = DownloadWhole();
  for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
    ASSERT_EQ(i < second.size() ? second[i] : "none", i < first.size() ? first[i] : "none")
        << "message " << i << " of " << first.size();
  }
}

// Every device comes back with its class, its identifier, its fields and
// its place in the tree.
TEST_F(RecoveryRoundTrip, EveryFamilyComesBackWhereItStood) {
  const std::vector<Row> rows = {
      {"block controller",
       "Garvo",
       kGarvo,
       {"CfgUserFirst", "CfgUserLast", "CfgBlockFirst", "CfgBlockLast", "CfgSimbraBase",
        "CfgSimbraMasterCount"}},
      {"Zq master plate",
       "Simbra",
       kPlates[0],
       {"CfgAddr", "CfgLastSimbraAddr", "CfgBlockUserFirst", "CfgBlockUserCount", "CfgPlateType"}},
      {"Zq slave plate", "Simbra", kPlates[1], {"CfgAddr", "CfgLastSimbraAddr", "CfgPlateType"}},
      {"second Zq slave plate", "Simbra", kPlates[2], {"CfgAddr", "CfgLastSimbraAddr", "CfgPlateType"}},
      {"door panel of a block", "Velmar", kBlockPanel, {"CfgAddr"}},
      {"push-button controller", "Tobrin", kTobrin, {"CfgAddr"}},
      {"door panel of the main entrance", "Velmar", kMainPanel, {"CfgAddr"}},
      {"relay module", "Farsel", kFarsel, {}},
      {"porter switchboard", "Dronik", kDronik, {"CfgAddr"}},
      {"line router", "Tolma.S", kTolma, {"CfgLine1", "CfgLine2", "CfgPorter1"}},
      {"Lustra receiver", "Lustra", kLustra, kReceiverFields},
      {"Brovina receiver", "Brovina", kBrovina, kReceiverFields},
      {"Oldra receiver", "Oldra", kOldra, kReceiverFields},
      {"Pilder call module", "Pilder", kPilder, kCallModuleFields},
      {"Wendro call module", "Wendro", kWendro, kCallModuleFields},
      {"Brovel call module", "Brovel", kBrovel, kCallModuleFields},
      {"Zolmer call module", "Zolmer", kZolmer, kCallModuleFields},
      {"Ruskan call module", "Ruskan", kRuskan, kCallModuleFields},
      {"Feldra call module", "Feldra", kFeldra, kCallModuleFields},
      {"PABX interface",
       "Haskel",
       kHaskel,
       {"CfgPabxAddrA", "CfgPabxAddrB", "CfgPabxAddrAuxA", "CfgCallProgress"}},
      {"Marlo call module", "Marlo", kMarlo, {"CfgAddr"}},
      {"Brovo call module", "Brovo", kBrovo, {"CfgAddr"}},
      {"push-button interface", "Kemra.O", kKemra, {"CfgAddressKey01", "CfgAddressKey02", "CfgIntercomm01"}},
      {"Pendor receiver", "Pendor", kPendor, kReceiverFields},
      {"door-open module", "Gostel", kGostel, {"CfgAddr"}},
  };
  const std::map<std::string, Seen> original = Snapshot(rows);
  const std::multiset<std::string> users = Users();
  ASSERT_TRUE(ProgramAndRecover()) << ui.Status;
  const std::map<std::string, Seen> rebuilt = Snapshot(rows);
  // The users come back from the block controller's range and the plate's
  // user block, the PABX interface's user under it.
  EXPECT_EQ(Users(), users);
  EXPECT_EQ(users.size(), 7u);
  // The whole plant was read: no question, one closing box.
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" Done "});
  Compare(rows, original, rebuilt);
}

// Over the existing plant, a recovery that cannot read the whole of what it
// finds leaves the plant as it was, and one box names each missing piece: a
// question, declined here, where the installer could go on with a part.
TEST_F(RecoveryRoundTrip, APlantReadInPartIsKeptAndEachMissingPieceNamed) {
  const std::string plant = PlantRows();
  const std::vector<sim::SimulatedDevice*> lonDevices = {&garvo,  &blockPanel, &mainPanel, &tobrin,
                                                         &farsel, &dronik,     &tolma};
  const std::string failed = "Plant recovering failed\n\n";
  const std::string kept = "\n\nThe plant was left as it was.";
  const std::string missing = "The recovery did not read the whole plant. Missing:\n- ";
  // A question names the missing piece first, and what Yes would cost after it.
  const std::string question = "\n\nReplace the plant by what was read?";
  std::function<void(TWaitServicePinCore&, const std::string&)> onScanLabel;
  struct Case {
    const char* name;
    std::function<void(bool)> bus;  // true: set the case up; false: undo it
    std::string box;
  } cases[] = {
      {"scan not ended in time", [&](bool on) { adapter.EndsNodeScans = !on; },
       failed + "Nothing of the plant was read:\n- the scan of the bus: no end-of-scan answer in time" +
           kept},
      {"scan cancelled",
       [&](bool on) {
         onScanLabel = nullptr;
         if (on) {
           onScanLabel = [](TWaitServicePinCore& scan, const std::string& label) {
             if (label.find("devices") != std::string::npos && !scan.Cancelled) scan.BtnClick();
           };
         }
       },
       failed + "The scan of the bus was cancelled." + kept},
      {"no device on the bus",
       [&](bool on) {
         for (sim::SimulatedDevice* device : lonDevices) device->Silent = on;
       },
       failed + "No device answered the scan." + kept},
      {"unknown Zq kind first in the controller's table",
       [&](bool on) {
         garvo.ZqDevices.clear();
         if (on) garvo.ZqDevices.push_back(sim::ZqRecord(sim::NeuronIdBytes("5F00AB010001"), {0, 7}));
       },
       missing + "Zq device 5F00AB01 of block controller " + kGarvo + ": unknown kind 5F"},
      {"block controller silent in the middle of its table",
       [&](bool on) { garvo.RecordsBeforeSilence = on ? 5 : -1; },
       missing + "block controller " + kGarvo +
           ": no answer after record 5 of its Zq device table; all its Zq devices"},
      {"block controller deaf to the first request for its table",
       [&](bool on) { garvo.RecordsBeforeSilence = on ? 0 : -1; },
       missing + "block controller " + kGarvo +
           ": no answer to the request for its Zq device table; all its Zq devices"},
      {"door panel deaf to its read",
       [&](bool on) {
         // It still answers the scan; its messages are taken and never answered.
         if (on) {
           for (int code = 0; code < 256; ++code) blockPanel.SetHandler(code, {});
         }
       },
       missing + "device " + kBlockPanel +
           " (Velmar): its read did not come whole; its settings and its place in the tree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.bus(true);
    harness.Prompter().QueueAnswer(mrNo);
    const recovery::TRecoverOutcome outcome = Recover({}, {}, onScanLabel);
    c.bus(false);
    EXPECT_FALSE(outcome.Recovered());
    EXPECT_EQ(PlantRows(), plant);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    if (c.box.rfind(missing, 0) == 0) {
      EXPECT_EQ(boxes[0].substr(0, c.box.size()), c.box);
      EXPECT_EQ(boxes[0].substr(boxes[0].size() - question.size()), question) << boxes[0];
    } else {
      EXPECT_EQ(boxes[0], c.box);
    }
  }
}

// Agreed to go on without what did not come, the recovery keeps what was
// read and stores nothing unread as read: none of the Zq devices of a block
// controller whose table did not come whole (the question named them all,
// and the records before the silence are no table), and the door panel
// that did not answer its read among the collected devices, without a
// place.
TEST_F(RecoveryRoundTrip, YesKeepsWhatWasReadAndNothingUnreadAsRead) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  garvo.RecordsBeforeSilence = 5;
  for (int code = 0; code < 256; ++code) blockPanel.SetHandler(code, {});
  harness.Prompter().SetDefaultAnswer(mrYes);
  const recovery::TRecoverOutcome outcome = Recover();
  ASSERT_TRUE(outcome.Recovered()) << ui.Status;
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("- block controller " + kGarvo +
                          ": no answer after record 5 of its Zq device table; all its Zq devices"),
            std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[1].find("These devices did not answer their read and stay among the collected devices, "
                          "without a place:\n- " +
                          kBlockPanel + " (Velmar)"),
            std::string::npos)
      << boxes[1];
  EXPECT_EQ(
      harness.Scalar("SELECT DspStato || ifnull(DspCodice, '-') FROM Dispositivi WHERE DspNeuronId = :id",
                     {kBlockPanel}),
      "#-");
  TTreeNodes& tree = editor.Tree();
  for (int i = 0; i < tree.Count(); ++i) {
    auto* data = static_cast<TTreeNodeDeviceData*>(tree.Item(i)->Data());
    EXPECT_FALSE(data && data->PhysicalId == kBlockPanel) << "the unread panel is in the tree";
  }
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Dispositivi WHERE length(DspNeuronId) = 8"), "0");
}

// A block controller that answers the scan but not its read: the question
// names everything Yes would lose or move with it (its Zq devices and Zq
// blocks, its users, the panels of its plate group, which go under the main
// entrance), and after Yes the plant has lost, moved or changed nothing the
// question did not name.
TEST_F(RecoveryRoundTrip, YesAfterADeafBlockControllerLosesOnlyWhatTheQuestionNamed) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  editor.ClearTree();
  editor.LoadPlant(harness.Shell().PlantCode());
  const std::map<std::string, std::string> held = HeldRows(Held);
  const std::map<std::string, std::string> places = Places();
  for (int code = 0; code < 256; ++code) garvo.SetHandler(code, {});
  harness.Prompter().SetDefaultAnswer(mrYes);
  ASSERT_TRUE(Recover().Recovered()) << ui.Status;
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  const std::string& question = boxes[0];
  EXPECT_EQ(Unnamed(question, held, HeldRows(Held), places, Places()), std::set<std::string>{}) << question;
  for (const std::string& named :
       {"device " + kGarvo + " (Garvo)", std::string("Zq block 1"), "device " + kPlates[0] + " (Simbra)",
        "device " + kKemra + " (Kemra.O)", "device " + kBlockPanel + " (Velmar): from ",
        "device " + kTobrin + " (Tobrin): from "})
    EXPECT_NE(question.find(named), std::string::npos) << named << " in\n" << question;
  EXPECT_EQ(boxes[1].rfind("The plant was replaced by what was read. Not recovered:\n- device " + kGarvo, 0),
            0u)
      << boxes[1];
}

// A door panel whose first user record fails each time it is read (its
// checksum does not match) was not read whole: it never comes back as a
// panel without users; the question names it, and No keeps the plant.
TEST_F(RecoveryRoundTrip, ADoorPanelWhoseUserListFailsIsNotTakenForAnEmptyOne) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  const std::string plant = PlantRows();
  constexpr std::uint8_t kRecordRequest = 0x9C;
  constexpr std::uint8_t kUserTable = 7;
  blockPanel.OnReceived = [this](const sim::Bytes& message) {
    if (message.size() > 7 && message[0] == kRecordRequest && message[7] == kUserTable)
      blockPanel.CorruptNextReadChecksum = true;
  };
  harness.Prompter().SetDefaultAnswer(mrNo);
  const recovery::TRecoverOutcome outcome = Recover();
  blockPanel.OnReceived = nullptr;
  EXPECT_FALSE(outcome.Recovered());
  EXPECT_EQ(PlantRows(), plant);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("- device " + kBlockPanel + " (Velmar): its read did not come whole"),
            std::string::npos)
      << boxes[0];
}

// A Zq record that comes short is no device: cut to 6 or to 3 bytes, the
// question names the block controller's table and No keeps the plant; after
// Yes neither the plate with its fields as zeros nor a device made of the
// bytes that came is stored.
TEST_F(RecoveryRoundTrip, AZqRecordThatComesShortIsNoDevice) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  // The bus cuts the controller's message with the plate's record: the
  // code, then the record's first bytes.
  constexpr std::uint8_t kZqRecordCode = 0x8F;
  constexpr std::size_t kHeader = 3;  // an update's subnet, node and 0 before the message
  std::size_t cut = 0;
  adapter.OnDeviceReply = [&](char command, sim::Bytes& data, const sim::SimulatedDevice& source) {
    if (&source == &garvo && command == 'u' && data.size() > kHeader + 4 && data[kHeader] == kZqRecordCode &&
        sim::ToHex(sim::Bytes(data.begin() + kHeader + 1, data.begin() + kHeader + 5)) == kPlates[0])
      data.resize(kHeader + 1 + cut);
    return sim::SimulatedAdapter::ReplyFate{};
  };
  for (const std::size_t bytes : {6, 3}) {
    SCOPED_TRACE(bytes);
    const std::string plant = PlantRows();
    cut = bytes;
    harness.Prompter().SetDefaultAnswer(mrNo);
    EXPECT_FALSE(Recover().Recovered());
    EXPECT_EQ(PlantRows(), plant);
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("- block controller " + kGarvo + ": "), std::string::npos) << boxes[0];
    harness.Prompter().SetDefaultAnswer(mrYes);
    ASSERT_TRUE(Recover().Recovered()) << ui.Status;
    TakeBoxes();
    EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Dispositivi WHERE DspNeuronId LIKE 'C0%' AND "
                             "DspNeuronId NOT IN ('C0000002', 'C0000003')"),
              "0");
    EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Simbra WHERE DspNeuronId = 'C0000001' OR DspNeuronId LIKE "
                             "'C0000000%'"),
              "0");
    // Back to the plant as programmed for the next cut.
    cut = 30;
    ASSERT_TRUE(Recover().Recovered()) << ui.Status;
    TakeBoxes();
  }
  adapter.OnDeviceReply = nullptr;
}

// Call codes the installer typed come back as his own: the recovery marks
// them typed by hand, so that a recompute after it keeps them with their
// users.
TEST_F(RecoveryRoundTrip, CallCodesTypedByHandStayTheInstallersOwn) {
  TMainInterface& main = harness.Main();
  // Every user of the plant, by call address.
  std::map<int, TTreeNode*> users;
  for (int i = 0; i < editor.Tree().Count(); ++i) {
    TTreeNode* node = editor.Tree().Item(i);
    auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
    if (data != nullptr && data->ProgramId == "USER")
      users[std::stoi(main.GetData(node, kMetaAddressVyr))] = node;
  }
  ASSERT_EQ(users.size(), 7u);
  int i = 0;
  for (const auto& [address, node] : users) {
    const std::string code = "900" + std::to_string(i++);
    ASSERT_TRUE(main.SetData(node, "Block user call code", code)) << address;
    ASSERT_TRUE(main.SetData(node, "Main user call code", code)) << address;
  }
  editor.SavePlant();
  auto codes = [this](const std::string& key) {
    return harness.Scalar(
        "SELECT group_concat(c) FROM (SELECT " + key +
        " || ':' || UtnCodPersonalizzato || ':' || UtnCodPersonalizzatoDronik || ':' || "
        "ifnull(UtnChgPersonalizzato, '-') AS c FROM Utenti WHERE UtnCodPersonalizzato LIKE "
        "'900%' ORDER BY UtnCodPersonalizzato)");
  };
  const std::string typed = codes("UtnIndirizzoVyr");
  ASSERT_EQ(typed,
            "11000:9000:9000:TRUE,11001:9001:9001:TRUE,11002:9002:9002:TRUE,11003:9003:9003:TRUE,"
            "11004:9004:9004:TRUE,11005:9005:9005:TRUE,11006:9006:9006:TRUE");
  ASSERT_TRUE(ProgramAndRecover()) << ui.Status;
  EXPECT_EQ(codes("UtnIndirizzoVyr"), typed);
  const std::string recovered = codes("DspNeuronId");
  editor.RecomputePlant();
  editor.SavePlant();
  // Each code stays with its own user, whose node it stays on.
  EXPECT_EQ(codes("DspNeuronId"), recovered);
  EXPECT_EQ(codes("UtnIndirizzoVyr"), typed);
}

// Flats edited after the last download keep their own: after flats swapped,
// a flat removed and a flat inserted, Yes puts every label, "typed by hand"
// mark and typed code on the flat whose names the bus gives back, or names
// it in the question; never on the flat that took its address.
TEST_F(RecoveryRoundTrip, FlatsEditedAfterTheirLastDownloadKeepTheirOwn) {
  TMainInterface& main = harness.Main();
  TTreeNode* users = kemraNode->Parent()->Parent();
  // Names a panel's font holds; labels of the installer's own.
  const char* const kNames[] = {"SMITH", "M\xDCLLER", "\xC5STR\xD6M", "G\xD6RAN",
                                "\xC9LYS\xC9"
                                "E"};
  const char* const kLabels[] = {"Smith flat 1", "M\xFCller flat 2", "\xD8rsted flat 3",
                                 "Dvo\xF8\xE1k flat 4",
                                 "\xC9lys\xE9"
                                 "e flat 5"};
  NameFlats(users, {std::begin(kNames), std::end(kNames)}, {std::begin(kLabels), std::end(kLabels)});
  if (HasFatalFailure()) return;
  // Flat 4's codes are typed by hand.
  ASSERT_TRUE(main.SetData(users->Item(3), "Block user call code", "715"));
  ASSERT_TRUE(main.SetData(users->Item(3), "Main user call code", "715"));
  editor.SavePlant();
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  const std::map<std::string, std::string> downloaded = Flats();
  ASSERT_EQ(downloaded.at(kNames[3]).substr(0, downloaded.at(kNames[3]).find('|')), kLabels[3]);
  ASSERT_EQ(downloaded.at(kNames[3]).substr(downloaded.at(kNames[3]).find('|')), "|TRUE|715");
  // The flat node of `name` in the editor's tree as it stands.
  auto flat = [&](const char* name) -> TTreeNode* {
    for (int i = 0; i < editor.Tree().Count(); ++i) {
      TTreeNode* node = editor.Tree().Item(i);
      auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (!data || data->ProgramId != "USER") continue;
      std::string names = main.GetData(node, "User name E.P. display row 1");
      names.erase(names.find_last_not_of(' ') + 1);
      if (names == name) return node;
    }
    return nullptr;
  };
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"flats 1 and 2 swapped",
       [&] { ASSERT_TRUE(editor.Tree().MoveTo(flat(kNames[1]), flat(kNames[0]), TNodeAttachMode::Insert)); }},
      {"flat 3 removed",
       [&] {
         editor.Tree().Select(flat(kNames[2]));
         editor.Remove();
         ASSERT_EQ(flat(kNames[2]), nullptr);
       }},
      {"a flat inserted before flat 4",
       [&] {
         ASSERT_NE(flat(kNames[3]), nullptr);
         TTreeNode* added = Drop("USER", flat(kNames[3])->Parent());
         ASSERT_NE(added, nullptr);
         added->SetText("New flat");
         ASSERT_TRUE(editor.Tree().MoveTo(added, flat(kNames[3]), TNodeAttachMode::Insert));
       }},
  };
  bool removed = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.edit();
    removed = removed || std::string(c.name) == "flat 3 removed";
    editor.RecomputePlant();
    editor.SavePlant();
    harness.Prompter().ClearRecord();
    ASSERT_TRUE(Recover().Recovered()) << ui.Status;
    std::string question;
    for (const std::string& box : TakeBoxes()) question += box + "\n";
    // Every flat the bus holds stands with its own label, mark and code; the
    // flat the installer removed comes back as the bus tells it.
    std::map<std::string, std::string> now = Flats(), expected = downloaded;
    if (removed) {
      now.erase(kNames[2]);
      expected.erase(kNames[2]);
    }
    EXPECT_EQ(now, expected) << question;
  }
}

// Cancel pressed while a door panel is being read ends the recovery there:
// the read under way stops waiting for the panel's late answer, no device
// gets a further message, and the plant stays as it was.
TEST_F(RecoveryRoundTrip, CancelDuringTheDeviceReadsStopsTheBusAndKeepsThePlant) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  const std::string plant = PlantRows();
  const std::vector<sim::SimulatedDevice*> devices = {
      &garvo,     &blockPanel, &mainPanel, &tobrin, &farsel, &dronik, &tolma,  &plates[0], &plates[1],
      &plates[2], &lustra,     &brovina,   &oldra,  &pendor, &pilder, &wendro, &brovel,    &zolmer,
      &ruskan,    &feldra,     &haskel,    &marlo,  &brovo,  &gostel, &kemra};
  auto received = [&] {
    std::size_t n = 0;
    for (const sim::SimulatedDevice* device : devices) n += device->Received.size();
    return n;
  };
  // The panel answers, but late: the installer has pressed Cancel by then.
  blockPanel.ReplyDelay = Millis(2000);
  constexpr std::uint8_t kDescriptionRequest = 0x80;  // the first request of a panel's read
  const std::size_t panelBefore = blockPanel.Received.size();
  std::size_t atCancel = 0;
  adapter.OnRequest = [&](const sim::SimulatedAdapter::Request&) {
    if (scanning && !scanning->Cancelled && blockPanel.Received.size() > panelBefore &&
        blockPanel.Received.back().at(0) == kDescriptionRequest) {
      scanning->BtnClick();
      atCancel = received();
    }
  };
  const recovery::TRecoverOutcome outcome = Recover();
  adapter.OnRequest = nullptr;
  EXPECT_FALSE(outcome.Recovered());
  ASSERT_NE(atCancel, 0u);
  EXPECT_EQ(received(), atCancel);
  EXPECT_EQ(PlantRows(), plant);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{
                "Plant recovering failed\n\nStopped by the user\n\nThe plant was left as it was."});
}

// With "read-plant-only" the program ends after the scan; a scan that did
// not end whole (no end-of-scan answer in time, or cancelled) leaves the
// plant as it was.
TEST_F(RecoveryRoundTrip, ReadPlantOnlyKeepsThePlantWhenTheScanDidNotEndWhole) {
  const std::string plant = PlantRows();
  SetCommandLine(std::vector<std::string>{"--read-plant-only"});
  const std::string failed = "Plant recovering failed\n\n";
  const std::string kept = "\n\nThe plant was left as it was.";
  auto cancelAtFirstCount = [](TWaitServicePinCore& scan, const std::string& label) {
    if (label.find("devices") != std::string::npos && !scan.Cancelled) scan.BtnClick();
  };
  const struct {
    const char* name;
    bool endsScans;
    std::function<void(TWaitServicePinCore&, const std::string&)> onScanLabel;
    std::string box;
  } cases[] = {
      {"timed out", false, nullptr,
       failed + "Nothing of the plant was read:\n- the scan of the bus: no end-of-scan answer in time" +
           kept},
      {"cancelled", true, cancelAtFirstCount, failed + "The scan of the bus was cancelled." + kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    adapter.EndsNodeScans = c.endsScans;
    const recovery::TRecoverOutcome outcome = Recover({}, {}, c.onScanLabel);
    EXPECT_EQ(outcome.End, recovery::TRecoverOutcome::TEnd::ProgramEnds);
    EXPECT_FALSE(outcome.Keep);
    EXPECT_EQ(PlantRows(), plant);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.box});
  }
  adapter.EndsNodeScans = true;
  SetCommandLine(std::vector<std::string>{});
}

}  // namespace

namespace {

using namespace recovery_plant;

// A core of a Vusk plant on loopback, as the gateway tests make it.
using gateway_test::Core;

const std::string kCorePanels[2] = {"0A1B2C3D0101", "0A1B2C3D0102"};

class VuskRecoveryRoundTrip : public RoundTrip {
 protected:
  VuskRecoveryRoundTrip() : RoundTrip(Options("Vusk")) {}

  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    engine::State() = engine::TEngineState();
    harness.Prompter().SetDefaultAnswer(mrYes);
    WriteIniString("Interface", "SERIAL");
    WriteIniString("AutoSaveProject", "");
    WriteIniString("PreProgramDelay", "0");
    SetBroadcastAddress("127.255.255.255");
    WriteIniString("BroadcastPort", std::to_string(gateway_test::DiscoveryPort()));
    WriteIniString("DiscoveryTimeout", "1");
    // Both cores share one pair of port numbers on their own addresses, on
    // the account the program logs in with.
    ASSERT_EQ(GatewayAccountUser(), gateway_test::kUser);
    ASSERT_EQ(GatewayAccountPassword(), gateway_test::kPassword);
    ASSERT_TRUE(gateway_test::StartCores(cores, {"00:0c:29:aa:bb:01", "00:0c:29:aa:bb:02"},
                                         {kCorePanels[0], kCorePanels[1]}));
    for (auto& core : cores) {
      // What the core holds of its own network set-up: what the plant holds
      // of it, the MAC address in small letters.
      core->gateway.FileTransfer()->PutFile(
          "configuration/setup_ip.xml",
          "<NorvikCONFIG><NETWORK><INTERNAL><IP macaddress=\"" + core->gateway.Mac() +
              "\"/></INTERNAL><EXTERNAL><IP address=\"" + core->gateway.Ip() +
              "\" netmask=\"255.255.255.0\"/></EXTERNAL></NETWORK></NorvikCONFIG>");
    }
    gateway.Install(form);
    link.Gateway = &gateway;
    // The cores answer from threads of their own: virtual time moves on only
    // when they are quiet; the cores' channels then take what the cores sent
    // at their next poll, on virtual time.
    quiet = std::make_unique<QuietBus>(
        gui, form, std::vector<sim::SimulatedAdapter*>{&cores[0]->adapter, &cores[1]->adapter},
        QuietBus::TLine::Gateway);
    gui.SetQuietCheck([this] { return gateway_test::CoresQuiet(cores); });
    StartForm();
    Build();
  }
  void TearDown() override {
    RoundTrip::TearDown();
    gui.SetQuietCheck(nullptr);
    quiet.reset();  // before the cores' adapters go
    SetBroadcastAddress("255.255.255.255");
    GatewayPorts() = TGatewayPorts();
  }

  // Plant > Main > a gateway per core > plate group > the core's door panel.
  void Build() {
    TMainInterface& main = harness.Main();
    TTreeNode* plant = Drop("PLANT", nullptr);
    ASSERT_NE(plant, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3, ImpDiscover = 0");
    TTreeNode* entrance = Drop("MAIN", plant);
    for (int i = 0; i < 2; ++i) {
      TTreeNode* gatewayNode = Drop("Norvik", entrance);
      ASSERT_NE(gatewayNode, nullptr);
      ASSERT_TRUE(main.SetData(gatewayNode, "MAC Address", cores[i]->gateway.Mac()));
      ASSERT_TRUE(main.SetData(gatewayNode, "External IP", cores[i]->gateway.Ip()));
      panels[i] = Drop("Velmar", Drop("PLATEVyr", gatewayNode), kCorePanels[i]);
      ASSERT_NE(panels[i], nullptr);
    }
    editor.RecomputePlant();
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }

  // Each gateway as a tree shows it: where it stands, its MAC and address.
  std::multiset<std::string> Gateways() {
    std::multiset<std::string> gateways;
    TTreeNodes& tree = editor.Tree();
    for (int i = 0; i < tree.Count(); ++i) {
      TTreeNode* node = tree.Item(i);
      auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (!data || data->ProgramId != "Norvik") continue;
      // The core's own set-up writes its MAC as it holds it; case aside, the same.
      std::string mac = harness.Main().GetData(node, "MAC Address");
      for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      gateways.insert(Place(node->Parent()) + " " + mac + " " + harness.Main().GetData(node, "External IP"));
    }
    return gateways;
  }

  // The recover command as the editor wires it in a Vusk plant: the core
  // list, the connection to each core and each core's set-up through the
  // gateway link.
  recovery::TRecoverOutcome RecoverThroughTheGateways() {
    std::unique_ptr<TRecoveryGateways> gateways;
    const recovery::TRecoverOutcome outcome = Recover(
        [this, &gateways](recovery::TFormRecoveryLink& recoveryLink) {
          gateways = WireRecoveryGateways(recoveryLink, &gateway, form);
        },
        [&gateways] { return gateways.get(); });
    gateways.reset();
    return outcome;
  }

  // The recover command over the gateway link, the second core gone and the
  // question that names it answered `answer`.
  recovery::TRecoverOutcome RecoverWithoutTheSecondCore(int answer) {
    quiet->Forget(cores[1]->adapter);
    cores[1].reset();
    harness.Prompter().SetDefaultAnswer(answer);
    return RecoverThroughTheGateways();
  }

  // Each panel programmed from its node, found by its identifier, the plant
  // reset that closes it awaited; what each core's adapter was sent.
  void ProgramPanels(std::array<std::vector<std::string>, 2>& sent) {
    for (int i = 0; i < 2; ++i) {
      TTreeNode* panel = NodeOf(kCorePanels[i]);
      ASSERT_NE(panel, nullptr) << i;
      const std::size_t from = cores[i]->adapter.Requests().size();
      editor.Tree().Select(panel);
      ASSERT_TRUE(commands.ProgramDevice()) << harness.Shell().GetStatusText();
      ASSERT_EQ(TakeBoxes(), std::vector<std::string>{" Done "}) << i;
      ASSERT_TRUE(AwaitPlantReset(cores[i]->adapter, from)) << i;
      sent[i] = Sent(cores[i]->adapter, from);
    }
  }

  std::array<std::unique_ptr<Core>, 2> cores;
  TGatewayLink gateway{harness.Host(), kPlantDatabaseName};
  TTreeNode* panels[2] = {nullptr, nullptr};
};

// Recover, then program, changes nothing on a gateway plant either: each
// core's panel is programmed through its gateway; on a healthy bus the
// recovery walks the plant core by core through the gateways, asks nothing
// and gives the plant back as the installer left it: every gateway where it
// stood (under the main group) with the set-up its core holds, each panel
// under its own core's gateway, every node with its name and every field
// the installer can set as it was; and the next download reaches each
// panel through its gateway with the bytes the first one sent, in order.
TEST_F(VuskRecoveryRoundTrip, EveryCoreAndItsPanelComeBack) {
  auto program = [&](std::array<std::vector<std::string>, 2>& sent) { ProgramPanels(sent); };
  std::array<std::vector<std::string>, 2> first, second;
  program(first);
  if (HasFatalFailure()) return;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cores[i]->panel.Node, static_cast<TTreeNodeDeviceData*>(panels[i]->Data())->Node) << i;
    EXPECT_FALSE(first[i].empty()) << i;
  }
  const std::multiset<std::string> gateways = {"PLANT/MAIN 00:0C:29:AA:BB:01 127.0.0.2",
                                               "PLANT/MAIN 00:0C:29:AA:BB:02 127.0.0.3"};
  EXPECT_EQ(Gateways(), gateways);
  const std::vector<std::string> tree = Nodes();
  const std::map<std::string, std::string> held = HeldRows(Held);
  const std::map<std::string, std::string> places = Places();
  ASSERT_TRUE(held.count("Norvik GATEWAY:00:0C:29:AA:BB:01 CfgExternalIP"));
  // The recover command's gateway wiring: the core list (taken before the
  // plant's rows go), the connection to each core, each core's set-up.
  ASSERT_TRUE(RecoverThroughTheGateways().Recovered()) << ui.Status;
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" Done "});
  ASSERT_TRUE(AwaitQuietBus({&cores[0]->adapter, &cores[1]->adapter}));
  EXPECT_EQ(Gateways(), gateways);
  EXPECT_EQ(Nodes(), tree);
  EXPECT_EQ(Places(), places);
  EXPECT_EQ(Unnamed("", held, HeldRows(Held), places, Places()), std::set<std::string>{});
  program(second);
  if (HasFatalFailure()) return;
  for (int i = 0; i < 2; ++i) {
    for (std::size_t m = 0; m < std::max(first[i].size(), second[i].size()); ++m) {
      ASSERT_EQ(m < second[i].size() ? second[i][m] : "none", m < first[i].size() ? first[i][m] : "none")
          << "panel " << i << ", message " << m << " of " << first[i].size();
    }
  }
}

// Both panels of a gateway plant relabelled since their download: each
// core's panel gives its old label back, and the question names both
// labels Yes would replace; No keeps the plant.
TEST_F(VuskRecoveryRoundTrip, BothPanelsRelabelledSinceTheirDownloadAreNamed) {
  std::array<std::vector<std::string>, 2> sent;
  ProgramPanels(sent);
  if (HasFatalFailure()) return;
  const char* const labels[2] = {"T\xFCr Nord",
                                 "T\xFCr S\xFC"
                                 "d"};
  std::string held[2];
  for (int i = 0; i < 2; ++i) {
    held[i] = NodeOf(kCorePanels[i])->Text();
    NodeOf(kCorePanels[i])->SetText(labels[i]);
  }
  editor.SavePlant();
  const std::string plant = PlantRows();
  harness.Prompter().ClearRecord();
  harness.Prompter().SetDefaultAnswer(mrNo);
  EXPECT_FALSE(RecoverThroughTheGateways().Recovered());
  EXPECT_EQ(PlantRows(), plant);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  for (int i = 0; i < 2; ++i) {
    const std::string named =
        "device " + kCorePanels[i] + " (Velmar): name \"" + labels[i] + "\" -> \"" + held[i] + "\"";
    EXPECT_NE(boxes[0].find(named), std::string::npos) << named << " in\n" << boxes[0];
  }
}

// A core that cannot be reached keeps the plant as it was: the one
// question names the core and why its connection failed, and is declined.
TEST_F(VuskRecoveryRoundTrip, AnUnreachableCoreKeepsThePlant) {
  const std::string plant = PlantRows();
  const recovery::TRecoverOutcome outcome = RecoverWithoutTheSecondCore(mrNo);
  EXPECT_FALSE(outcome.Recovered());
  EXPECT_EQ(PlantRows(), plant);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& question = boxes.back();
  EXPECT_EQ(question.rfind("The recovery did not read the whole plant. Missing:\n- core ", 0), 0u)
      << question;
  EXPECT_NE(
      question.find(": no connection; its gateway and the devices behind it\n\nYes would lose:\n- gateway "),
      std::string::npos)
      << question;
  EXPECT_NE(question.find(kCorePanels[1]), std::string::npos) << question;
  EXPECT_NE(question.find("Cannot connect remote plant.\nCheck cables and communication parameters.\n\nThe "
                          "file-transfer login to the gateway at "),
            std::string::npos)
      << question;
  EXPECT_NE(question.find("\n\nReplace the plant by what was read?"), std::string::npos) << question;
}

// A core that answers on the bus but whose set-up cannot be read loses its
// gateway only when the installer agrees: the question names the core and
// the gateway with its MAC and address, No keeps the plant, and after Yes
// the closing box names what was not recovered, never " Done ".
TEST_F(VuskRecoveryRoundTrip, ACoreWhoseSetUpCannotBeReadIsAskedAbout) {
  cores[1]->gateway.FileTransfer()->PutFile("configuration/setup_ip.xml", "no set-up here");
  const std::string plant = PlantRows();
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrNo ? "No" : "Yes");
    harness.Prompter().SetDefaultAnswer(answer);
    const recovery::TRecoverOutcome outcome = RecoverThroughTheGateways();
    const std::vector<std::string> boxes = TakeBoxes();
    auto question = std::find_if(boxes.begin(), boxes.end(), [](const std::string& box) {
      return box.rfind("The recovery did not read the whole plant.", 0) == 0;
    });
    ASSERT_NE(question, boxes.end());
    const std::string mac = upper(cores[1]->gateway.Mac());
    EXPECT_NE(
        upper(*question).find(upper("- core ") + mac + upper(": its set-up could not be read; its gateway")),
        std::string::npos)
        << *question;
    EXPECT_NE(upper(*question).find(upper("Yes would lose:\n- gateway ") + mac + " (" +
                                    cores[1]->gateway.Ip() + ")"),
              std::string::npos)
        << *question;
    EXPECT_EQ(outcome.Recovered(), answer == mrYes);
    if (answer == mrNo) {
      EXPECT_EQ(PlantRows(), plant);
    } else {
      EXPECT_EQ(boxes.back().rfind("The plant was replaced by what was read. Not recovered:", 0), 0u)
          << boxes.back();
      EXPECT_EQ(Gateways(), (std::multiset<std::string>{"PLANT/MAIN 00:0C:29:AA:BB:01 127.0.0.2"}));
    }
  }
}

// Agreed to go on without a core that cannot be reached, the recovery keeps
// the other core's gateway with the set-up its core holds, and leaves no
// gateway node behind without its data row: the lost core's MAC and address
// do not come back empty.
TEST_F(VuskRecoveryRoundTrip, AnUnreachableCoreLeftOutByYesLeavesNoEmptyGateway) {
  const recovery::TRecoverOutcome outcome = RecoverWithoutTheSecondCore(mrYes);
  ASSERT_TRUE(outcome.Recovered()) << ui.Status;
  EXPECT_EQ(Gateways(), (std::multiset<std::string>{"PLANT/MAIN 00:0C:29:AA:BB:01 127.0.0.2"}));
  EXPECT_EQ(
      harness.Scalar("SELECT count(*) FROM Dispositivi d WHERE d.DspProgramId = 'Norvik' AND NOT EXISTS "
                     "(SELECT 1 FROM Norvik n WHERE n.ImpCodice = d.ImpCodice AND n.DspNeuronId = "
                     "d.DspNeuronId)"),
      "0");
}

}  // namespace
