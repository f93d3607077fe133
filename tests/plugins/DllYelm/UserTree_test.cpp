// The user plug-in in the plant tree: where a user may be dropped, what its
// creation makes, its event answers, its factory default, and its part in a
// renumbering, up to a tree of a hundred users saved, reloaded and
// renumbered.
#include <string>
#include <vector>

#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/plugins/DllYelm/UserFixture.h"

namespace user_test {
namespace {

// The capture is created before the harness because the banner is traced while the plug-in is
// loaded.
TEST(YelmPlugin, LoadsWithItsBanner) {
  TraceCapture trace;
  THostHarness harness(UserHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  ASSERT_NE(harness.Registry().Find("USER")->Interface, nullptr);
  EXPECT_EQ(trace.Count({"DLLUSER loaded"}), 1);
}

// One drop to try: the branch to build, how full its target is beforehand, and whether the drop
// must succeed.
struct PlacementCase {
  const char* What;
  std::vector<std::string> Path;  // classes from the top down to the target
  int Users;                      // users already under the target
  int Pabx;                       // PABX interfaces already under the target
  bool Accepted;
};

// Each case builds its own branch from the top of the same tree, fills the target with Add and
// then makes the one drop under test. Earlier branches stay in the tree, so the limits must depend
// on the branch alone.
TEST_F(YelmUserTest, PlacementFollowsTheTargetAndItsCounts) {
  // Cases come in pairs around a limit: 99 users leave room for one more and 100 do not. PABX
  // interfaces use up the same places, so 99 users and one PABX are also full. The multi-user
  // interface stops at 64, and a PABX takes two entries in all.
  const PlacementCase cases[] = {
      {"under a Zq block, the 100th", {"Garvo", "BLOCKZq", "USERS"}, 99, 0, true},
      {"under a Zq block, the 101st", {"Garvo", "BLOCKZq", "USERS"}, 100, 0, false},
      {"under a Zq block, PABX counts", {"Garvo", "BLOCKZq", "USERS"}, 99, 1, false},
      {"under a block controller, no limit", {"Garvo", "USERS"}, 150, 0, true},
      {"below a Zq plate, the 100th", {"Simbra", "Kemra.U", "USERS"}, 99, 0, true},
      {"below a Zq plate, the 101st", {"Simbra", "Kemra.U", "USERS"}, 100, 0, false},
      {"multi-user interface, the 64th", {"Garvo", "Kemra.U", "USERS"}, 63, 0, true},
      {"multi-user interface, the 65th", {"Garvo", "Kemra.U", "USERS"}, 64, 0, false},
      {"PABX with one user", {"Garvo", "USERS", "Haskel"}, 1, 0, true},
      {"PABX with two", {"Garvo", "USERS", "Haskel"}, 1, 1, false},
      {"PABX under a user", {"Garvo", "USERS", "USER", "Haskel"}, 0, 0, false},
      {"block controller", {"Garvo"}, 0, 0, false},
      {"user", {"Garvo", "USERS", "USER"}, 0, 0, false},
      {"multi-user interface", {"Kemra.U"}, 0, 0, false},
  };
  for (const PlacementCase& each : cases) {
    SCOPED_TRACE(each.What);
    TTreeNode* target = nullptr;
    // The target starts as null, so the first class goes to the top and each further one below the
    // node just added.
    for (const std::string& classId : each.Path) target = Add(target, classId);
    for (int i = 0; i < each.Users; ++i) Add(target, "USER");
    for (int i = 0; i < each.Pabx; ++i) Add(target, "Haskel");
    const int before = target->Count();
    TTreeNode* user = Drop(target);
    // Both the returned node and the child count are checked, so a refused drop may not leave a
    // half-made node behind.
    EXPECT_EQ(user != nullptr, each.Accepted);
    EXPECT_EQ(target->Count(), before + (each.Accepted ? 1 : 0));
  }
  // A drop without a target is refused too, and none of the refusals may open a message box.
  EXPECT_EQ(Drop(nullptr), nullptr);
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

// Follows a new user from its caption through its node data and the broadcast to its row in
// Utenti, and ends with the addresses read back from that row.
TEST_F(YelmUserTest, CreationNumbersTheUserAndWritesItsRow) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* main = Add(plant, "MAIN");
  // A first controller with one user comes before the branch under test, so the block ordinal
  // there is 2 and the place starts again at 1: "User 2.1", not "User 1.2".
  ASSERT_NE(Drop(Add(Add(main, "Garvo"), "USERS")), nullptr);
  TTreeNode* users = Add(Add(main, "Garvo"), "USERS");
  EXPECT_EQ(Drop(users)->Text(), "User 2.1");
  // A user always gets a virtual identifier of its own.
  const std::string given = "0123456789AB";
  TTreeNode* second = harness.Drop("USER", users, "User", &given);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Text(), "User 2.2");
  EXPECT_NE(Data(second).PhysicalId, given);

  // The debug login covers only the drop whose broadcast is checked; the design login is back
  // before the remaining checks.
  harness.Shell().Login = lmDebug;
  TraceCapture trace;
  TTreeNode* alice = Drop(users, "Alice");
  harness.Shell().Login = lmDesign;
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->Text(), "Alice 2.3");
  EXPECT_EQ(alice->ImageIndex(), Main().GetImageIndex("USER"));
  EXPECT_EQ(Data(alice).ProgramId, "USER");
  // A virtual identifier has a dollar sign between its two numbers, as in "000001$00001".
  EXPECT_NE(Data(alice).PhysicalId.find('$'), std::string::npos);
  EXPECT_EQ(Data(alice).State, "V");
  // Every node hears of the new user, the plant node first.
  EXPECT_EQ(trace.Count({"Self: 'PLANT'", "evNodeAdded", "Class='USER' Node='Alice 2.3' Address Vyr: 0:0"}),
            1);

  // The call code 2003 is block 2 and place 003, and both code fields start with it. The address
  // is -1 until a renumbering sets one. The identifier is held as a pointer into the node's own
  // string, so that string must not change before the loop below has run.
  const std::pair<const char*, const char*> row[] = {
      {"ImpCodice", "1"},
      {"DspNeuronId", Data(alice).PhysicalId.c_str()},
      {"UtnIndirizzoVyr", "-1"},
      {"FntCodice", "2"},
      {"UtnNomeLinea1", "Alice 2.3"},
      {"UtnNomeLinea2", ""},
      {"UtnCodPersonalizzato", "2003"},
      {"UtnCodPersonalizzatoDronik", "2003"},
      {"UtnCodPrecedente", ""},
      {"UtnTelefono", ""},
      {"UtnDefaultCodApriporta", ""},
      {"UtnDefaultCodSegreto3", ""},
      {"UtnDefaultIndirizzoFarsel2", "0"},
      {"UtnDefaultIndiceRele1", "0"},
      {"UtnDisplayOnPlate", "True"},
      {"DspStato", "V"},
      {"UtnNomeAlias3", ""},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(alice, field), value) << field;
  // One user under the first controller and three under the second make four rows.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), "4");

  // Not loaded yet: the row's -1 is taken as a set address.
  EXPECT_EQ(Main().GetData(alice, kMetaAddressVyr), "-1");
  // The text is the address, a colon and a count, so the -1 from the row counts as one address
  // here.
  EXPECT_EQ(Main().GetData(alice, kMetaOwnAddresses), "-1:1");
  EXPECT_EQ(Main().GetData(alice, kMetaSubnet), "0");
}

// A row can already exist under the identifier that a new user is about to get. The creation must
// then reuse the key without keeping old contents: still one row, the new name, an empty phone
// number and one trace line about the duplicate.
TEST_F(YelmUserTest, ARowLeftWithTheNewIdentifierIsOverwritten) {
  TTreeNode* users = Add(Add(nullptr, "Garvo"), "USERS");
  // This is the identifier the first user of this tree receives. If the numbering ever changes,
  // the check on PhysicalId below stops the test before the row checks lose their meaning.
  const std::string id = "000001$00001";
  harness.Execute(
      "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnNomeLinea1, UtnTelefono) VALUES (1, :id, 'Old', '555')",
      {id});
  TraceCapture trace;
  TTreeNode* user = Drop(users, "New");
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(Data(user).PhysicalId, id);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti WHERE DspNeuronId = :id", {id}), "1");
  EXPECT_EQ(Field(user, "UtnNomeLinea1"), "New 1.1");
  EXPECT_EQ(Field(user, "UtnTelefono"), "");
  EXPECT_EQ(trace.Count({"USER: " + Tr("Duplicated phisical ID") + id}), 1);
}

// Placing the last five-digit number, 99999, on the USERS node leaves no next number for a user.
// The drop must then fail as a whole, with no node and no row, and tell the operator in exactly
// one box.
TEST_F(YelmUserTest, NoUserIsMadeOnceTheVirtualIdentifiersAreUsedUp) {
  TTreeNode* users = Add(Add(nullptr, "Garvo"), "USERS");
  Data(users).PhysicalId = "000001$99999";
  EXPECT_EQ(Drop(users), nullptr);
  EXPECT_EQ(users->Count(), 0);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), "0");
  EXPECT_EQ(harness.Prompter().Boxes().size(), 1u);
}

// Checks the answer code of each event as well as its effect. Programming answers 1 and reading 0,
// and neither moves the state away from "V".
TEST_F(YelmUserTest, EventAnswersOfAUserWithoutBusPresence) {
  TTreeNode* users = Add(Add(nullptr, "Garvo"), "USERS");
  TTreeNode* user = Drop(users);
  ASSERT_NE(user, nullptr);
  // The interface is called directly because one of the calls passes no node at all. A drag
  // answers 1 without a node and 0 on an existing user.
  TDeviceInterface* plugin = harness.Registry().Find("USER")->Interface;
  EXPECT_EQ(plugin->HandleEvent(nullptr, nullptr, evBeginDrag, nullptr), 1);
  EXPECT_EQ(plugin->HandleEvent(user, nullptr, evBeginDrag, nullptr), 0);
  EXPECT_EQ(HandleEvent(user, evProgramDevice, nullptr), 1);
  EXPECT_EQ(HandleEvent(user, evReadDevice, nullptr), 0);
  // Codes the user plug-in has no answer for must give 0, up to the largest value a byte can hold.
  for (std::uint8_t code : {26, 127, 128, 255})
    EXPECT_EQ(plugin->HandleEvent(user, nullptr, code, nullptr), 0);
  EXPECT_EQ(Data(user).State, "V");

  // The identifier is copied first, because the node and its data are gone after the removal while
  // the row query still needs it.
  const std::string id = Data(user).PhysicalId;
  EXPECT_EQ(HandleEvent(user, evNodeRemove, nullptr), 1);
  EXPECT_EQ(users->Count(), 0);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti WHERE DspNeuronId = :id", {id}), "0");
}

// One user tree goes through a chain of renumberings, and each step starts from the values the
// step before it left. Moving or reordering a block therefore changes what the later ones must
// expect.
TEST_F(YelmUserTest, RenumberingFollowsRelayModulesAndCallCodes) {
  TTreeNode* users = Add(Add(nullptr, "Garvo"), "USERS");
  TTreeNode* first = Drop(users);
  TTreeNode* second = Drop(users);
  TTreeNode* third = Drop(users);
  ASSERT_NE(third, nullptr);
  // Sends the event with a map from old to new addresses. The record only points to the map, which
  // has to live until the event returns; the temporaries passed below do so until the end of the
  // call.
  auto renumbered = [&](TTreeNode* user, const TRenumberingMap& map) {
    TRenumberingDoneRecord record{&map};
    EXPECT_EQ(HandleEvent(user, evRenumberingDone, &record), 0);
  };

  // A relay module that moves, then goes.
  ASSERT_TRUE(Main().SetData(second, Tr("E.P. secret code 2:Farsel"), "40"));
  // "X" is a marker the plug-in does not set here: if it turns into "M", the event changed the
  // user, and if it stays, nothing was touched.
  Data(second).State = "X";
  renumbered(second, {{40, 55}, {41, 56}});
  EXPECT_EQ(Field(second, "UtnDefaultIndirizzoFarsel2"), "55");
  EXPECT_EQ(Field(second, "UtnDefaultIndirizzoFarsel1"), "0");
  EXPECT_EQ(Data(second).State, "M");
  EXPECT_EQ(Field(second, "DspStato"), "M");
  // A new address of -1 means the module is gone, and the field takes over the -1.
  renumbered(second, {{55, -1}});
  EXPECT_EQ(Field(second, "UtnDefaultIndirizzoFarsel2"), "-1");

  // Nothing of the user moved: state and row stay.
  Data(second).State = "X";
  // The unused module fields hold 0, which stands for no module, so the pair 0 to 5 must not turn
  // them into 5.
  renumbered(second, {{0, 5}, {999, 1000}});
  EXPECT_EQ(Data(second).State, "X");
  // The row still has the "M" of the earlier step although the node says "X", which shows that the
  // row was not written.
  EXPECT_EQ(Field(second, "DspStato"), "M");

  // Codes typed by hand stay; the others follow the user's new place.
  ASSERT_TRUE(Main().SetData(third, Tr("Block user call code"), "777"));
  // Removing the first user moves the second to place 1 and the third to place 2. The maps that
  // follow are empty, so only the call codes can change.
  ASSERT_EQ(HandleEvent(first, evNodeRemove, nullptr), 1);
  renumbered(second, {});
  renumbered(third, {});
  EXPECT_EQ(Field(second, "UtnCodPersonalizzato"), "1001");
  EXPECT_EQ(Field(second, "UtnCodPersonalizzatoDronik"), "1001");
  EXPECT_EQ(Field(third, "UtnCodPersonalizzato"), "777");
  EXPECT_EQ(Field(third, "UtnCodPersonalizzatoDronik"), "1003");

  // A factory default clears the entry-panel codes and the hand-set flag
  // but keeps the call codes until the next renumbering.
  for (const char* caption :
       {"Door open code", "Aux code", "E.P. secret code 1:user code", "E.P. secret code 3:user code"})
    ASSERT_TRUE(Main().SetData(third, Tr(caption), "1234"));
  // The module and relay get values other than 0 first, since otherwise the reset to "0" could not
  // be seen.
  ASSERT_TRUE(Main().SetData(third, Tr("E.P. secret code 3:Farsel"), "12"));
  ASSERT_TRUE(Main().SetData(third, Tr("E.P. secret code 3:realy n."), "2"));
  Data(third).State = "X";
  const std::string id = Data(third).PhysicalId;
  std::string classId = "USER";
  // The record holds pointers to the class name and the identifier, so both are kept in named
  // variables that outlive the event.
  TSetFactoryDefaultRecord reset{&classId, &id};
  EXPECT_EQ(HandleEvent(third, evSetFactoryDefault, &reset), 0);
  EXPECT_EQ(Data(third).State, "M");
  for (const char* field : {"UtnDefaultCodApriporta", "UtnDefaultCodAusiliario", "UtnDefaultCodSegreto1",
                            "UtnDefaultCodSegreto3"})
    EXPECT_EQ(Field(third, field), "") << field;
  EXPECT_EQ(Field(third, "UtnDefaultIndirizzoFarsel3"), "0");
  EXPECT_EQ(Field(third, "UtnDefaultIndiceRele3"), "0");
  EXPECT_EQ(Field(third, "UtnCodPersonalizzato"), "777");
  // With the hand-set flag cleared, even an empty map replaces 777 by the code of block 1, place
  // 2.
  renumbered(third, {});
  EXPECT_EQ(Field(third, "UtnCodPersonalizzato"), "1002");
  EXPECT_EQ(Field(third, "UtnCodPersonalizzatoDronik"), "1002");
}

// Runs the whole life of a full group: creation, addressing, saving, reloading, removal of one
// user and a second addressing.
TEST_F(YelmUserTest, AHundredUsersAreSavedReloadedAndRenumbered) {
  TTreeNode* main = Add(Add(nullptr, "PLANT"), "MAIN");
  for (const char* group : {"ACCESS", "PORTER", "PLATEVyr"}) Add(main, group);
  TTreeNode* users = Add(main, "USERS");
  for (int i = 1; i <= 100; ++i) {
    TTreeNode* user = Drop(users);
    ASSERT_NE(user, nullptr);
    // Without a block controller the block ordinal is 0.
    ASSERT_EQ(user->Text(), "User 0." + std::to_string(i));
  }
  ASSERT_TRUE(Main().ComputeAddesses(true));
  std::vector<std::string> addresses;
  // ComputeAddesses must leave the same address in the node and in its row. The texts are kept in
  // sibling order to be compared after the reload.
  for (TTreeNode* user = users->GetFirstChild(); user; user = user->GetNextSibling()) {
    addresses.push_back(Main().GetData(user, kMetaAddressVyr));
    EXPECT_EQ(Field(user, "UtnIndirizzoVyr"), addresses.back());
  }
  ASSERT_EQ(addresses.size(), 100u);
  // The base address is taken from the run itself; it only has to be above 0, and the last user
  // must lie 99 above it.
  const int first = std::stoi(addresses.front());
  EXPECT_GT(first, 0);
  EXPECT_EQ(addresses.back(), std::to_string(first + 99));
  // Item(41) is the 42nd user, and block ordinal 0 gives the code "0042".
  EXPECT_EQ(Field(users->Item(41), "UtnCodPersonalizzato"), "0042");

  TTreeNode* plant = SaveAndReload(harness);
  ASSERT_NE(plant, nullptr);
  // USERS was added after the three other groups, so it is child 3 of MAIN. This also checks that
  // the order of siblings survives the reload.
  users = plant->GetFirstChild()->Item(3);
  ASSERT_EQ(users->Count(), 100);
  EXPECT_EQ(users->Item(0)->Text(), "User 0.1");
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(Main().GetData(users->Item(i), kMetaOwnAddresses), addresses[static_cast<size_t>(i)] + ":1");
    ASSERT_EQ(Main().GetData(users->Item(i), kMetaClassId), "USER");
  }

  // The second user goes: the others close up, in addresses and call codes.
  ASSERT_EQ(HandleEvent(users->Item(1), evNodeRemove, nullptr), 1);
  ASSERT_TRUE(Main().ComputeAddesses(true));
  ASSERT_EQ(users->Count(), 99);
  // The caption is fixed at creation and still says 3, while the address and both call codes
  // follow the new place 2.
  TTreeNode* third = users->Item(1);
  EXPECT_EQ(third->Text(), "User 0.3");
  EXPECT_EQ(Main().GetData(third, kMetaAddressVyr), addresses[1]);
  EXPECT_EQ(Field(third, "UtnIndirizzoVyr"), addresses[1]);
  EXPECT_EQ(Field(third, "UtnCodPersonalizzato"), "0002");
  EXPECT_EQ(Field(third, "UtnCodPersonalizzatoDronik"), "0002");
  // The last of the 99 remaining users has index 98 and place 99.
  EXPECT_EQ(Field(users->Item(98), "UtnCodPersonalizzato"), "0099");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), "99");
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

}  // namespace
}  // namespace user_test
