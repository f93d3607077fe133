// Call modules and the PABX interface programmed and reset over the bus: the
// libraries, loaded by the real host, drive the real engine over a
// pseudo-terminal to simulated devices behind the simulated adapter, on
// virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CallModuleDevice.h"
#include "tests/plugins/CallModulesB/CallModuleFixture.h"
#include "tests/plugins/common/FamilyBusFixture.h"

namespace callmodule_test {
namespace {

// Zq identifiers, as the product gives a call module and a PABX interface:
// 8 characters, the type's model first.
const std::string kFirst = "65A1B7C3";
const std::string kSecond = "90A1B7C4";

class CallModuleBus : public plugin_family_test::TFamilyBusTest<CallModuleTest> {
 protected:
  CallModuleBus() : TFamilyBusTest({&first, &second}) {}

  void SetUp() override {
    TFamilyBusTest::SetUp();
    controller = Add(nullptr, "Garvo");
  }

  // A device of `classId` under `parent` (a user of address 33 when null),
  // renamed to `id` (state "I").
  TTreeNode* Device(const std::string& classId, const std::string& id, TTreeNode* parent = nullptr) {
    return DropRenamed(classId, parent ? parent : User(33, controller), id);
  }

  // The first 13 bytes of every message the device took (the preset to a
  // Zq identifier), as hex.
  static std::vector<std::string> Messages(const sim::SimulatedDevice& device) {
    return MessageHeads(device, 26);
  }

  sim::CallModuleDevice first{kFirst, "WENDRO01"};
  sim::CallModuleDevice second{kSecond, "HASKEL01"};
  TTreeNode* controller = nullptr;
};

TEST_F(CallModuleBus, ProgrammingSendsTheRowAndPutsTheNodeInStep) {
  TTreeNode* node = Device("Wendro", kFirst);
  ASSERT_NE(node, nullptr);
  SetField(node, "CfgAddr3", "15");
  ASSERT_EQ(Post(node, evProgramDevice), 1) << Status();
  EXPECT_EQ(Messages(first), std::vector<std::string>{"B7" + kFirst + "0021" + "0000" + "000F" + "0000"});
  EXPECT_EQ(first.Addr1, 33);
  EXPECT_EQ(first.Addr3, 15);
  EXPECT_EQ(Data(node).State, kStateInStep);
  EXPECT_EQ(Status(), "Syncronizing Wendro (Wendro " + kFirst + ") Fatto ");

  // A released address goes as none, a large one as its low 16 bits.
  SetField(node, "CfgAddr2", "-1");
  SetField(node, "CfgAddr3", "70000");
  SetField(node, "CfgCallProgress", "12");
  Data(node).State = kStateModified;
  ASSERT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(Messages(first).back(), "B7" + kFirst + "0021" + "FFFF" + "1170" + "000C");
}

TEST_F(CallModuleBus, NodesThatNeedNothingAreSkippedAndFailuresLeaveTheState) {
  TTreeNode* node = Device("Zolmer", kFirst);
  ASSERT_NE(node, nullptr);
  for (const char* state : {kStateInStep, kStateVirtual, kStateNotInTree}) {
    Data(node).State = state;
    EXPECT_EQ(Post(node, evProgramDevice), 1) << state;
    EXPECT_EQ(Data(node).State, state);
  }
  EXPECT_TRUE(first.Received.empty());
  EXPECT_EQ(Status(), "");

  Data(node).State = kStateModified;
  first.Silent = true;
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(Data(node).State, kStateModified);
  EXPECT_EQ(Status(), "Syncronizing Zolmer (Zolmer " + kFirst + ") ERRORE! ");
  EXPECT_EQ(first.Received.size(), 1u);

  // An identifier of another length than its type's, or not hexadecimal,
  // never reaches the bus.
  for (const char* id : {"64A1B7C3D9E2", "64A1B7C3D9", "64A1B7G3"}) {
    ASSERT_TRUE(Set(node, kMetaPhysicalId, id));
    Data(node).State = kStateModified;
    EXPECT_EQ(Post(node, evProgramDevice), 0) << id;
    EXPECT_EQ(plant.FramesSent, 1u) << id;
  }

  // Without its row only the failure is said.
  ASSERT_TRUE(Set(node, kMetaPhysicalId, kFirst));
  Data(node).State = kStateModified;
  harness.Execute("DELETE FROM Zolmer");
  harness.Shell().SetStatusText("");
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(Status(), " ERRORE! ");
  EXPECT_EQ(plant.FramesSent, 1u);

  plant.Disconnect();
  EXPECT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(Data(node).State, kStateModified);
}

TEST_F(CallModuleBus, AFactoryResetSendsNoAddressForEveryMember) {
  for (const char* member : {"Pilder", "Wendro", "Brovel", "Zolmer", "Ruskan", "Feldra", "Mirsa", "Haskel"})
    EXPECT_EQ(Reset(member, kFirst), 1) << member;
  EXPECT_EQ(Messages(first), std::vector<std::string>(8, "B7" + kFirst + "FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(first.Addr1, 0xFFFF);
  EXPECT_EQ(Status(), "Sincronizzazione Bremit Haskel " + kFirst + " Fatto ");
  EXPECT_EQ(Reset("Zolmer", kFirst), 1);
  EXPECT_EQ(Status(), "Sincronizzazione Zolmer " + kFirst + " Fatto ");
  EXPECT_EQ(Reset("Feldra", kFirst), 1);
  EXPECT_EQ(Status(), "Syncronizing Feldra " + kFirst + " Fatto ");

  harness.Shell().SetStatusText("");
  EXPECT_EQ(Reset("Pilder", "000001$00001"), 0);
  EXPECT_EQ(Reset("Pilder", "04A1B7C3"), 0);
  plant.Disconnect();
  EXPECT_EQ(Reset("Pilder", kFirst), 0);
  EXPECT_EQ(first.Received.size(), 10u);
}

TEST_F(CallModuleBus, TheInterfaceSendsItsFourAddressesInTheModulesOrder) {
  TTreeNode* pabx = Device("Haskel", kSecond, Add(controller, "USERS"));
  ASSERT_NE(pabx, nullptr);
  SetField(pabx, "CfgPabxAddrA", "11");
  SetField(pabx, "CfgPabxAddrAuxA", "5");
  SetField(pabx, "CfgPabxAddrB", "12");
  SetField(pabx, "CfgCallProgress", "30");
  ASSERT_EQ(Post(pabx, evProgramDevice), 1) << Status();
  EXPECT_EQ(Messages(second), std::vector<std::string>{"B7" + kSecond + "000B" + "000C" + "0005" + "001E"});
  EXPECT_EQ(Data(pabx).State, kStateInStep);
  EXPECT_EQ(Status(), "Syncronizing Haskel 1.1 (Haskel " + kSecond + ") Fatto ");
}

}  // namespace
}  // namespace callmodule_test
