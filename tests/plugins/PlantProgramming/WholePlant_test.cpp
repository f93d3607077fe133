// One plant of every family of the delivered type table, handled whole on the
// simulated bus as an installer handles it: identifiers as the product gives
// them (12 hexadecimal characters for "P" types, 8 for "A" types), users in
// blocks far apart so that call addresses run above 32767, names and
// descriptions outside ASCII. The plant is programmed whole; every device
// that has a read-back is read back into its scribbled row, and the row must
// be what it was; every device without one (the Zq devices) must hold what
// its row says; every panel's and switchboard's users list holds the users
// its links name. A user that receivers, call modules, the relay module, the
// panels and the switchboard call is then deleted, the host renumbers, and
// the plant is programmed and compared again: where a family stores a
// release, the deleted user's reference is -1 (FFFF on the bus), never the
// address another user now has. All of it on virtual time.
#include "tests/plugins/PlantProgramming/WholePlantFixture.h"

namespace {

// Programmed whole, every device holds its row and a read-back gives the
// rows back; after a deletion and the host's renumbering, programmed again,
// every reference to the deleted user is released and every other follows
// its user, on the bus as in the rows.
TEST_F(WholePlant, EveryFamilyHoldsItsRowsBeforeAndAfterADeletion) {
  ProgramPlant();
  ExpectDescriptionsProgrammed();
  ExpectUsersListsHoldTheLinks();
  ExpectZqDevicesHoldTheRows();
  ExpectReadBackGivesTheRows();

  const int deleted = Address(users[1][1]);
  const int moved = Address(users[1][2]);
  editor.Tree().Select(users[1][1]);
  editor.Remove();
  EXPECT_EQ(Address(users[1][2]), deleted);
  TMainInterface& main = harness.Main();
  for (TTreeNode* node : zq)
    EXPECT_EQ(main.GetRecord(node, "CfgAddr2") + " " + main.GetRecord(node, "CfgAddr3"),
              "-1 " + std::to_string(deleted))
        << node->Text();
  EXPECT_EQ(Field(nodes.farsel, "CfgRelayAddr2") + " " + Field(nodes.farsel, "CfgRelayAddr3"),
            "-1 " + std::to_string(deleted));
  EXPECT_NE(moved, deleted);
  editor.SavePlant();
  harness.Prompter().ClearRecord();

  ProgramPlant();
  ExpectUsersListsHoldTheLinks();
  ExpectZqDevicesHoldTheRows();
  EXPECT_EQ(wendro.Addr2, 0xFFFF);
  EXPECT_EQ(wendro.Addr3, deleted);
  ExpectReadBackGivesTheRows();
}

// A LON device that was never programmed holds no node address: Read device
// takes nothing of it into the plant (which would leave the node an address
// no programming can give), says why, and leaves the node out of step; the
// Program device that follows gives the device the plant's address and
// settings.
TEST_F(WholePlant, ADeviceNeverProgrammedIsNotReadAndIsProgrammedAfter) {
  const std::pair<TTreeNode*, const sim::SimulatedDevice*> devices[] = {{nodes.blockPanel, &blockPanel},
                                                                        {nodes.farsel, &farsel}};
  for (const auto& [node, device] : devices) {
    const std::string named = node->Text() + " (" + Id(node) + ")";
    const std::string text = node->Text();
    const int subnet = Data(node).Subnet;
    const int nodeNumber = Data(node).Node;
    ASSERT_GT(subnet, 0) << named;
    ASSERT_GT(nodeNumber, 0) << named;
    harness.Prompter().ClearRecord();
    editor.Tree().Select(node);
    EXPECT_FALSE(commands.ReadDevice()) << named;
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Reading failed\n" + named + "\nNothing read from " + named +
                                       ": it has no node address, it was never programmed"});
    EXPECT_EQ(State(node), kStateModified) << named;
    EXPECT_EQ(node->Text(), text);
    EXPECT_EQ(Data(node).Subnet, subnet) << named;
    EXPECT_EQ(Data(node).Node, nodeNumber) << named;
    harness.Prompter().ClearRecord();
    editor.Tree().Select(node);
    EXPECT_TRUE(commands.ProgramDevice()) << named;
    EXPECT_EQ(State(node), kStateInStep) << named;
    EXPECT_EQ(device->Subnet, subnet) << named;
    EXPECT_EQ(device->Node, nodeNumber) << named;
  }
}

// ---- Acknowledgements from the device that was asked; refused values ---------

// The plant on a bus that answers as a real one does: devices switched off,
// answering late, twice, or out of turn, and rows holding values no message
// can carry.
class WholePlantOnARealBus : public WholePlant {
 protected:
  // The devices of `branch` (the branch included) with a real identifier.
  std::vector<TTreeNode*> DevicesOf(TTreeNode* branch) {
    std::vector<TTreeNode*> found;
    for (TTreeNode* node : PhysicalNodes())
      if (node == branch || node->HasAsParent(branch)) found.push_back(node);
    return found;
  }

  // Programs the plant restricted to `branch`, each of its devices marked
  // modified first; answers the texts of its devices that did not end in
  // step, in tree order.
  std::vector<std::string> ProgramBranch(TTreeNode* branch) {
    for (TTreeNode* node : DevicesOf(branch)) Data(node).State = kStateModified;
    harness.Shell().Restricted = branch;
    commands.ProgramPlant();
    harness.Shell().Restricted = nullptr;
    std::vector<std::string> failed;
    for (TTreeNode* node : DevicesOf(branch))
      if (State(node) != kStateInStep) failed.push_back(node->Text());
    return failed;
  }

  // The devices whose behaviour a case changes, put back as they were.
  void RestoreDevices() {
    for (sim::SimulatedDevice* device : std::initializer_list<sim::SimulatedDevice*>{
             &lustra, &pendor, &brovina, &oldra, &plates[0], &plates[1], &plates[2], &multiUser, &dronik}) {
      device->Silent = false;
      device->ReplyDelay = GuiThreadServices::Millis(0);
      device->AnsweredBy = nullptr;
      device->AnswersItself = true;
      device->OnReceived = nullptr;
    }
  }
};

// Two devices programmed in a row, the second switched off: whatever the
// first one does (answering twice, a plate and then its block controller 3 s
// later; answering only after its own time-out; a device nobody addressed
// sending a configuration status meanwhile), the second is not in step and
// the programming says so. A plate its block controller answers for stays
// in step. A step of a transfer that went unacknowledged fails it, whatever
// acknowledgements came before the step had left.
TEST_F(WholePlantOnARealBus, AnAcknowledgementCountsOnlyFromTheDeviceThatWasAsked) {
  using Millis = GuiThreadServices::Millis;
  TTreeNode* receivers = users[0][0];
  TTreeNode* position = simbras[0]->Parent();
  struct Case {
    const char* name;
    TTreeNode* branch;
    std::function<void()> arrange;
    std::vector<TTreeNode*> failed;
  } cases[] = {
      {"a receiver switched off after one that answers",
       receivers,
       [this] { pendor.Silent = true; },
       {zq[1]}},
      {"a plate and its block controller answering 3 s apart",
       position,
       [this] {
         plates[0].AnsweredBy = &controllers[0];
         plates[0].AnsweredByDelay = Millis(3000);
         plates[1].Silent = true;
       },
       {simbras[1]}},
      {"a plate its block controller answers for",
       position,
       [this] {
         plates[0].AnsweredBy = &controllers[0];
         plates[0].AnswersItself = false;
         plates[1].Silent = true;
       },
       {simbras[1]}},
      // Its answers come 13 s after each preset: the first completes the
      // retry of the same preset (the receiver took it), the second
      // completes nothing of the next receiver's.
      {"a receiver answering after its own time-out",
       receivers,
       [this] {
         lustra.ReplyDelay = Millis(13000);
         pendor.Silent = true;
       },
       {zq[1]}},
      {"a device nobody addressed sending a configuration status",
       receivers,
       [this] {
         pendor.Silent = true;
         pendor.OnReceived = [this](const sim::Bytes&) {
           Gui().StartTimer(Millis(1000), false, [this] { oldra.Send(0xAC, sim::Bytes(8, 0)); });
         };
       },
       {zq[1]}},
      // The switchboard acknowledges each step of its own record transfers
      // a second time 60 ms later, while the next step still waits for its
      // turn on the bus, and takes no checksum of them: that second
      // acknowledgement completes no step, and the transfer fails.
      {"a switchboard acknowledging each step twice and no checksum",
       nodes.dronik,
       [this] {
         dronik.OnReceived = [this, userList = false](const sim::Bytes& message) mutable {
           // The user list, which the engine writes, has the table byte 0.
           if (message[0] == 0x9D && message.size() > 7) userList = message[7] == 0x00;
           dronik.Silent = message[0] == 0x96 && !userList;
           if ((message[0] == 0x9D || message[0] == 0x94) && !userList)
             Gui().StartTimer(Millis(60), false, [this] { dronik.Send(0x95, {}); });
         };
       },
       {nodes.dronik}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    std::vector<std::string> expected;
    for (TTreeNode* node : c.failed) expected.push_back(node->Text());
    EXPECT_EQ(ProgramBranch(c.branch), expected);
    const std::vector<std::string> boxes = TakeBoxes();
    const std::string closing = boxes.empty() ? std::string() : boxes.back();
    EXPECT_EQ(closing.rfind("Some devices couldn't be programmed\n\n", 0), 0u) << closing;
    for (TTreeNode* node : c.failed)
      EXPECT_NE(closing.find(node->Text() + "(" + Id(node) + ")"), std::string::npos) << node->Text();
    RestoreDevices();
    gui.Advance(Millis(30000));  // what is still on its way arrives
  }
}

// What an answer completes: the request awaited now first, from the device
// asked or the block controller that serves it; what an earlier preset
// still owes never takes an answer the awaited one expects. A controller
// answering for its plates or receivers in turn, one of them switched off,
// a device answering only its retry: each device ends as it really is, and
// the end box names exactly those not in step.
TEST_F(WholePlantOnARealBus, AnAnswerCompletesTheRequestAwaitedFirst) {
  TTreeNode* receivers = users[0][0];
  TTreeNode* position = simbras[0]->Parent();
  sim::SimulatedDevice* zqReceivers[] = {&lustra, &pendor, &brovina, &oldra};
  auto answeredByController = [this](sim::SimulatedDevice& device) {
    device.AnsweredBy = &controllers[0];
    device.AnswersItself = false;
  };
  struct Case {
    const char* name;
    TTreeNode* branch;
    std::function<void()> arrange;
    std::vector<TTreeNode*> failed;
  } cases[] = {
      {"the third plate acknowledged by its block controller",
       position,
       [&] { answeredByController(plates[2]); },
       {}},
      {"plates answered by their controller, the second switched off",
       position,
       [&] {
         for (sim::SimbraDevice& plate : plates) answeredByController(plate);
         plates[1].Silent = true;
       },
       {simbras[1]}},
      {"receivers answered by their controller, the second switched off",
       receivers,
       [&] {
         for (sim::SimulatedDevice* device : zqReceivers) answeredByController(*device);
         pendor.Silent = true;
       },
       {zq[1]}},
      {"a receiver that misses its first preset and answers the retry",
       receivers,
       [this] {
         lustra.OnReceived = [this, presets = 0](const sim::Bytes& message) mutable {
           if (message[0] == 0xAB) lustra.Silent = ++presets == 1;
         };
       },
       {}},
      // The run cut off at its first key still owes that key's answer when
      // the retry's opening is answered.
      {"a multi-user interface that misses one key's answer and answers the retry",
       nodes.multiUser,
       [this] {
         multiUser.OnReceived = [this, presets = 0](const sim::Bytes& message) mutable {
           if (message[0] == 0xAE) multiUser.Silent = ++presets == 2;
         };
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    std::vector<std::string> expected;
    for (TTreeNode* node : c.failed) expected.push_back(node->Text());
    EXPECT_EQ(ProgramBranch(c.branch), expected);
    const std::vector<std::string> boxes = TakeBoxes();
    if (c.failed.empty()) {
      EXPECT_EQ(boxes, std::vector<std::string>{"Download completed"});
    } else {
      // Every case runs whatever an earlier one found.
      EXPECT_EQ(boxes.size(), 1u + c.failed.size()) << "one question per device not found";
      const std::string closing = boxes.empty() ? std::string() : boxes.back();
      EXPECT_EQ(closing.rfind("Some devices couldn't be programmed\n\n", 0), 0u) << closing;
      for (TTreeNode* node : c.failed)
        EXPECT_NE(closing.find(node->Text() + "(" + Id(node) + ")"), std::string::npos) << node->Text();
    }
    RestoreDevices();
    gui.Advance(GuiThreadServices::Millis(30000));  // what is still on its way arrives
  }
}

// A multi-user interface that takes 3 s to answer, programmed again right
// after its last run, or 2 s later: the answers to the new run complete the
// new run, whatever the old one still owed (the answer to its closing came
// after the command had let go of the line).
TEST_F(WholePlantOnARealBus, AMultiUserInterfaceProgrammedAgainAtOnceIsInStep) {
  multiUser.ReplyDelay = GuiThreadServices::Millis(3000);
  for (const int after : {0, 2000, 0}) {
    SCOPED_TRACE(after);
    gui.Advance(GuiThreadServices::Millis(after));
    EXPECT_EQ(ProgramBranch(nodes.multiUser), std::vector<std::string>{});
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"});
    EXPECT_EQ(multiUser.ZqRecords().size(), 3u);
  }
}

// A door panel's and a switchboard's user list read back with a bad
// checksum on its first record, or with that record unanswered: the read
// failed, and the device's links stay as they were; the read ends "Reading
// failed", never " Done ".
TEST_F(WholePlantOnARealBus, AFailedFirstRecordIsNoEmptyList) {
  ProgramPlant();
  const Row before = UsersAndLinks();
  struct Device {
    const char* family;
    TTreeNode* node;
    sim::RecordListDevice* device;
  } devices[] = {
      {"door panel", nodes.blockPanel, &blockPanel},
      {"porter switchboard", nodes.dronik, &dronik},
  };
  struct Case {
    const char* name;
    std::function<void(sim::RecordListDevice&)> arrange;
  } cases[] = {
      {"bad checksum", [](sim::RecordListDevice& device) { device.CorruptNextReadChecksum = true; }},
      {"unanswered",
       [](sim::RecordListDevice& device) {
         device.OnReceived = [&device](const sim::Bytes& message) {
           const bool userRequest = message[0] == 0x9C && message.size() > 7 && message[7] == 0x00;
           if (userRequest) device.Silent = true;
         };
       }},
  };
  for (const Device& d : devices) {
    SCOPED_TRACE(d.family);
    ASSERT_FALSE(
        Columns("SELECT DspNeuronIdList FROM ListaDispositivi WHERE DspNeuronId = :id", Id(d.node)).empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.arrange(*d.device);
      editor.Tree().Select(d.node);
      EXPECT_FALSE(commands.ReadDevice());
      EXPECT_EQ(UsersAndLinks(), before);
      EXPECT_EQ(TakeBoxes(),
                std::vector<std::string>{"Reading failed\n" + d.node->Text() + " (" + Id(d.node) + ")"});
      d.device->OnReceived = nullptr;
      d.device->Silent = false;
      gui.Advance(GuiThreadServices::Millis(30000));
    }
  }
}

// Each family that reads its configuration through its own exchange, its
// device sending a configuration status of zeros right after its
// description, while the configuration request still waits for its turn on
// the bus: that status answers no request of this read, and the read gives
// the row the device really holds.
TEST_F(WholePlantOnARealBus, AStatusBeforeItsRequestHasLeftIsNoAnswer) {
  ProgramPlant();
  struct Case {
    const char* family;
    TTreeNode* node;
    const char* table;
    sim::SimulatedDevice* device;
    int status;
    std::size_t bytes;
  } cases[] = {
      {"block controller", blocks[0], "Garvo", &controllers[0], 0x8A, controllers[0].Configuration.size()},
      {"door panel", nodes.blockPanel, "Velmar", &blockPanel, 0x91, blockPanel.Configuration.size()},
      {"push-button controller", nodes.tobrin, "Tobrin", &tobrin, 0x85, tobrin.Configuration.size()},
      {"relay module", nodes.farsel, "Farsel", &farsel, 0x8C, farsel.Configuration.size()},
      {"porter switchboard", nodes.dronik, "Dronik", &dronik, 0xA6, dronik.Configuration.size()},
      {"line router", nodes.lineRouter, "Tolma", &lineRouter, 0xBA, lineRouter.Configuration.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const std::string sql = std::string("SELECT * FROM ") + c.table + " WHERE DspNeuronId = :id";
    editor.Tree().Select(c.node);
    ASSERT_TRUE(commands.ReadDevice());
    const Row held = Columns(sql, Id(c.node));
    sim::SimulatedDevice& device = *c.device;
    device.OnReceived = [&device, c](const sim::Bytes& message) {
      if (message[0] != 0x80) return;  // the description request
      Gui().StartTimer(GuiThreadServices::Millis(1), false,
                       [&device, c] { device.Send(c.status, sim::Bytes(c.bytes, 0)); });
    };
    EXPECT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
    device.OnReceived = nullptr;
    EXPECT_EQ(Columns(sql, Id(c.node)), held);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>(2, " Done "));
    gui.Advance(GuiThreadServices::Millis(30000));
  }
}

// A device refused for a value no message can carry is no missing device:
// the closing box names it once, with its field and value; it is neither
// asked about nor tried again, and the devices after it are programmed.
TEST_F(WholePlantOnARealBus, ARefusedDeviceIsNamedOnceAndNeitherAskedAboutNorRetried) {
  harness.Main().SetRecord(simbras[0], "CfgLastSimbraAddr", "70000");
  const int presets = plates[0].ConfigurationPresets;
  const int others = plates[1].ConfigurationPresets + plates[2].ConfigurationPresets;
  const unsigned long refusals = BusRefusalCount();
  EXPECT_EQ(ProgramBranch(simbras[0]->Parent()), std::vector<std::string>{simbras[0]->Text()});
  EXPECT_EQ(BusRefusalCount() - refusals, 1u) << "tried once";
  EXPECT_EQ(plates[0].ConfigurationPresets, presets);
  EXPECT_EQ(plates[1].ConfigurationPresets + plates[2].ConfigurationPresets, others + 2);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "no question";
  EXPECT_EQ(boxes[0].rfind("Some devices couldn't be programmed\n\n", 0), 0u) << boxes[0];
  const std::string& listed = boxes[0];
  const std::string name = simbras[0]->Text();
  const std::size_t at = listed.find(name);
  ASSERT_NE(at, std::string::npos) << listed;
  EXPECT_EQ(listed.find(name, at + 1), std::string::npos) << listed;
  EXPECT_NE(listed.find("CfgLastSimbraAddr 70000"), std::string::npos) << listed;
}

}  // namespace

// ---- Stored calls and names through a renumbering and a read-back ------------------------------

namespace {

// The whole plant, programmed, then changed by the installer: the stored
// calls and lists each device must hold after the host's renumbering, and
// the names a read-back must keep.
class WholePlantFollowUp : public WholePlant {
 protected:
  // The node deleted through the editor (its renumbering included), the
  // plant saved.
  void Delete(TTreeNode* node) {
    editor.Tree().Select(node);
    editor.Remove();
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }
  static std::string KeyName(std::size_t button) {
    char field[32];
    std::snprintf(field, sizeof field, "CfgAddressKey%02zu", button);
    return field;
  }
  // The calls of the push-button controller's first `count` buttons, as the
  // row holds them.
  std::vector<int> RowKeys(std::size_t count) {
    std::vector<int> keys;
    for (std::size_t button = 1; button <= count; ++button)
      keys.push_back(std::stoi(Field(nodes.tobrin, KeyName(button))));
    return keys;
  }
  // The users below `top`, in tree order.
  std::vector<TTreeNode*> UsersBelow(TTreeNode* top) {
    std::vector<TTreeNode*> found;
    for (int i = 0; i < editor.Tree().Count(); ++i) {
      TTreeNode* node = editor.Tree().Item(i);
      const auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (data && data->ProgramId == "USER" && harness.Main().IsAncestor(top, node)) found.push_back(node);
    }
    return found;
  }
};

// After three deletions and the host's renumbering, every stored call keeps
// calling its flat, on the bus and in a read-back: the push-button
// controller's keys (its block's users and two set by hand to users of the
// other blocks), the multi-user interface's keys and the PABX interface's
// aux call address follow their users, a deleted flat's key holding -1
// (FFFF on the bus); the main entrance's panel, which lists users who only
// move (the users before them, whom it does not list, are deleted), is
// programmed again with their new addresses.
TEST_F(WholePlantFollowUp, EveryStoredCallKeepsCallingItsFlat) {
  TMainInterface& main = harness.Main();
  TTreeNode* unitGroup = main.FindNodeByClass(nodes.multiUser, 2147483647, "USERS");
  ASSERT_NE(unitGroup, nullptr);
  TTreeNode* unitUser = unitGroup->Item(0);
  // The keys the host gave: the first block's users in tree order.
  const std::vector<TTreeNode*> keyed = UsersBelow(blocks[0]);
  std::vector<int> keys;
  for (TTreeNode* user : keyed) keys.push_back(Address(user));
  keys.push_back(0);
  ASSERT_EQ(RowKeys(keys.size()), keys);
  const std::size_t hand = keyed.size() + 1;
  main.SetRecord(nodes.tobrin, KeyName(hand), std::to_string(Address(users[1][2])));
  main.SetRecord(nodes.tobrin, KeyName(hand + 1), std::to_string(Address(users[2][0])));
  main.SetRecord(nodes.haskel, "CfgPabxAddrAuxA", std::to_string(Address(users[1][2])));
  const std::vector<TTreeNode*> deleted = {users[0][1], unitUser, users[1][1]};
  for (TTreeNode* user : deleted)
    harness.Execute("DELETE FROM ListaDispositivi WHERE DspNeuronId = :panel AND DspNeuronIdList = :user",
                    {Id(nodes.mainPanel), Id(user)});
  ProgramPlant();

  for (TTreeNode* node : deleted) Delete(node);
  std::vector<int> expected;
  for (TTreeNode* user : keyed)
    expected.push_back(std::count(deleted.begin(), deleted.end(), user) ? -1 : Address(user));
  expected.insert(expected.end(), {Address(users[1][2]), Address(users[2][0]), 0});
  EXPECT_EQ(std::vector<int>(expected.end() - 3, expected.end()), (std::vector<int>{42001, 58000, 0}));
  EXPECT_EQ(RowKeys(expected.size()), expected);
  EXPECT_EQ(Field(nodes.multiUser, "CfgAddressKey01") + " " + Field(nodes.multiUser, "CfgAddressKey02"),
            "-1 " + std::to_string(Address(unitGroup->Item(0))));
  EXPECT_EQ(Field(nodes.haskel, "CfgPabxAddrAuxA"), "42001");
  for (TTreeNode* node : {nodes.tobrin, nodes.multiUser, nodes.haskel, nodes.mainPanel})
    EXPECT_EQ(State(node), kStateModified) << node->Text();

  ProgramPlant();
  ExpectUsersListsHoldTheLinks();
  std::vector<int> words;
  for (std::size_t key = 0; key + 1 < expected.size(); ++key) words.push_back(expected[key] & 0xFFFF);
  EXPECT_EQ(std::vector<int>(tobrin.Keys.begin(), tobrin.Keys.begin() + static_cast<long>(words.size())),
            words);
  EXPECT_EQ(haskel.Addr3, 42001);
  ExpectZqDevicesHoldTheRows();
  ExpectReadBackGivesTheRows();
}

// Push-button keys set after an empty key are programmed: the empty key
// keeps its blank value, the keys after it call their users, and a
// read-back gives the row back, the empty keys as 0.
TEST_F(WholePlantFollowUp, KeysAfterAnEmptyKeyAreProgrammed) {
  TMainInterface& main = harness.Main();
  const std::size_t empty = UsersBelow(blocks[0]).size() + 1;
  ASSERT_EQ(Field(nodes.tobrin, KeyName(empty)), "0");
  const int calls[] = {Address(users[2][0]), Address(users[1][2])};
  main.SetRecord(nodes.tobrin, KeyName(empty + 1), std::to_string(calls[0]));
  main.SetRecord(nodes.tobrin, KeyName(empty + 3), std::to_string(calls[1]));
  ProgramPlant();
  EXPECT_EQ(tobrin.Keys[empty], calls[0]);
  EXPECT_EQ(tobrin.Keys[empty + 2], calls[1]);
  EXPECT_EQ(RowKeys(empty + 3).back(), calls[1]);
  ExpectReadBackGivesTheRows();
}

// Range ends follow the block, not the map: the line router's rows of the
// blocks whose first or last user is deleted take the block's range now,
// and a Zq plate whose first called user is deleted calls the user now in
// its place; nothing goes out as FFFF or as an offset from a released user.
TEST_F(WholePlantFollowUp, RangeEndsAndOffsetsFollowTheBlock) {
  TMainInterface& main = harness.Main();
  // The router's rows, as its blocks editor makes them: each block's ranges.
  for (int b = 0; b < kBlocks; ++b) {
    harness.Execute(
        "INSERT INTO TolmaBlocks (ImpCodice, DspNeuronId, CfgIndex, CfgDeviceLine, CfgBlock, CfgUserFirst,"
        " CfgUserLast, CfgBlockFirst, CfgBlockLast, CfgSimbraBase, CfgSimbraCount)"
        " SELECT 1, :router, :index, 1, DspNeuronId, CfgUserFirst, CfgUserLast, CfgBlockFirst, CfgBlockLast,"
        " CfgSimbraBase, CfgSimbraMasterCount FROM Garvo WHERE DspNeuronId = :id",
        {kLineRouter, std::to_string(b), kControllers[b]});
  }
  // The Zq block gets users of its own; its plates call from the first.
  TTreeNode* zqBlock = main.FindAncestorByClass(simbras[0], "BLOCKZq");
  ASSERT_NE(zqBlock, nullptr);
  TTreeNode* zqUsers = main.FindNodeByClass(zqBlock, 2147483647, "USERS");
  ASSERT_NE(zqUsers, nullptr);
  for (int u = 0; u < 2; ++u) Drop("USER", zqUsers);
  editor.RecomputePlant();
  editor.SavePlant();
  const std::vector<TTreeNode*> called = UsersBelow(zqBlock);
  ASSERT_GE(called.size(), 2u);
  ASSERT_EQ(Field(simbras[0], "CfgBlockCallOffset"), std::to_string(Address(called[0])));
  ProgramPlant();

  for (TTreeNode* user : {users[1][0], users[2][kCalls - 1], called[0]}) Delete(user);
  ProgramPlant();
  for (int b = 1; b < kBlocks; ++b) {
    SCOPED_TRACE(b);
    const std::string first = Field(blocks[b], "CfgUserFirst");
    const std::string last = Field(blocks[b], "CfgUserLast");
    EXPECT_EQ(harness.Scalar("SELECT CfgUserFirst || '-' || CfgUserLast FROM TolmaBlocks WHERE CfgIndex = :b",
                             {std::to_string(b)}),
              first + "-" + last);
    const sim::Bytes& entry = lineRouter.Blocks.at(static_cast<std::size_t>(b));
    EXPECT_EQ(std::to_string(entry[5] << 8 | entry[6]) + "-" + std::to_string(entry[7] << 8 | entry[8]),
              first + "-" + last);
  }
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Field(simbras[n], "CfgBlockCallOffset"), Field(simbras[n], "CfgBlockUserFirst"));
    EXPECT_EQ(plates[n].Configuration.at(7), 0) << "the offset of the first called user";
  }
}

// Names as long as a description (16 characters) starting with a letter
// outside ASCII, and names holding "€", which the device's code page lacks:
// programmed and read back, every read-back family keeps the installer's
// name. A text on the device that the installer did not type replaces it.
TEST_F(WholePlantFollowUp, AReadBackKeepsTheNamesTheDevicesHold) {
  const std::string names[] = {
      "\xC4rztehaus S\xFC"
      "d 12",
      "Caf\xE9 \x80 Nord"};
  ASSERT_EQ(names[0].size(), 16u);
  std::vector<ReadBack> devices = ReadBacks();
  for (std::size_t i = 0; i < devices.size(); ++i) devices[i].Node->SetText(names[i % 2]);
  ProgramPlant();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(devices[i].Family);
    editor.Tree().Select(devices[i].Node);
    EXPECT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
    EXPECT_EQ(devices[i].Node->Text(), names[i % 2]);
  }
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>(devices.size(), " Done "));

  // Renamed and not programmed: the device's text is not the name typed,
  // and replaces it as the device holds it.
  TTreeNode* node = devices[0].Node;
  node->SetText("Portone");
  editor.Tree().Select(node);
  EXPECT_TRUE(commands.ReadDevice());
  EXPECT_EQ(node->Text(), names[0].substr(0, 15));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" Done "});
}

}  // namespace
