// A receiver programmed and reset over the bus: the member libraries, loaded
// by the real host, drive the real engine over a pseudo-terminal to
// simulated receivers behind the simulated adapter, on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReceiverDevice.h"
#include "tests/plugins/common/FamilyBusFixture.h"
#include "tests/plugins/receivers/ReceiverFixture.h"

namespace receiver_test {
namespace {

// Zq identifiers, as the product gives a receiver: 8 characters, the
// type's model first.
const std::string kFirst = "42A1B7C3";
const std::string kSecond = "4BA1B7C4";

class ReceiverBus : public plugin_family_test::TFamilyBusTest<ReceiverTest> {
 protected:
  ReceiverBus() : TFamilyBusTest({&first, &second}) {}

  void SetUp() override {
    TFamilyBusTest::SetUp();
    controller = Add(nullptr, "Garvo");
  }

  // A receiver of `classId` under a user of address 33, renamed to `id`
  // (state "I"), with the row's intercom call 2.
  TTreeNode* Receiver(const std::string& classId, const std::string& id) {
    TTreeNode* node = DropRenamed(classId, User(33, controller), id);
    if (node) SetField(node, "CfgIntercommIndex", "2");
    return node;
  }

  // The first 14 bytes of every message the device took (the preset to a
  // Zq identifier), as hex.
  static std::vector<std::string> Messages(const sim::SimulatedDevice& device) {
    return MessageHeads(device, 28);
  }

  sim::ReceiverDevice first{kFirst, "LUSTRA01"};
  sim::ReceiverDevice second{kSecond, "OLDRA001"};
  TTreeNode* controller = nullptr;
};

TEST_F(ReceiverBus, ProgrammingSendsTheRowAndPutsTheNodeInStep) {
  TTreeNode* node = Receiver("Lustra", kFirst);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(Post(node, evProgramDevice), 1) << Status();
  EXPECT_EQ(Messages(first), std::vector<std::string>{"AB" + kFirst +
                                                      "0021"
                                                      "0000"
                                                      "0000"
                                                      "02"
                                                      "0000"});
  EXPECT_EQ(first.Addr1, 33);
  EXPECT_EQ(first.Intercom, 2);
  EXPECT_EQ(Data(node).State, kStateInStep);
  EXPECT_EQ(Status(), "Syncronizing Lustra (Lustra " + kFirst + ") Fatto ");

  // No external call goes as 0; a negative call as its low 16 bits.
  ASSERT_TRUE(Set(node, Tr("External call"), "0"));
  SetField(node, "CfgAddr2", "-1");
  SetField(node, "CfgAddr3", "70000");
  SetField(node, "CfgIntercommIndex", "10");
  SetField(node, "CfgCallProgress", "12");
  ASSERT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(Messages(first).back(), "AB" + kFirst +
                                        "0000"
                                        "FFFF"
                                        "1170"
                                        "0A"
                                        "000C");
  EXPECT_EQ(first.ConfigurationPresets, 2);
}

TEST_F(ReceiverBus, NodesThatNeedNothingAreSkippedAndFailuresLeaveTheState) {
  TTreeNode* node = Receiver("Brovina", kFirst);
  ASSERT_NE(node, nullptr);
  for (const char* state : {kStateInStep, kStateVirtual, kStateNotInTree}) {
    Data(node).State = state;
    EXPECT_EQ(Post(node, evProgramDevice), 1) << state;
    EXPECT_EQ(Data(node).State, state);
  }
  EXPECT_TRUE(first.Received.empty());
  EXPECT_EQ(Status(), "");

  // Brovina names itself on the status line.
  Data(node).State = kStateModified;
  first.Silent = true;
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(Data(node).State, kStateModified);
  EXPECT_EQ(Status(), "Sincronizzazione Brovina " + kFirst + " ERRORE! ");
  EXPECT_EQ(first.Received.size(), 1u);

  // An identifier of another length than its type's never reaches the bus.
  first.Received.clear();
  ASSERT_TRUE(Set(node, kMetaPhysicalId, "42A1B7C3D9E2"));
  Data(node).State = kStateModified;
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(plant.FramesSent, 1u);
  EXPECT_EQ(Status(),
            "Nothing sent to " + node->Text() +
                " (42A1B7C3D9E2): the S/N or Id code 42A1B7C3D9E2 does not fit its device type ERRORE! ");

  // Without its row only the failure is said.
  ASSERT_TRUE(Set(node, kMetaPhysicalId, kFirst));
  Data(node).State = kStateModified;
  harness.Execute("DELETE FROM Brovina");
  harness.Shell().SetStatusText("");
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(Status(), " ERRORE! ");
  EXPECT_EQ(plant.FramesSent, 1u);

  plant.Disconnect();
  EXPECT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(Data(node).State, kStateModified);
}

TEST_F(ReceiverBus, OldraSendsWhatLustraSendsAndTracesItsRun) {
  TTreeNode* lustra = Receiver("Lustra", kFirst);
  ASSERT_NE(lustra, nullptr);
  const std::string id = kSecond;
  TTreeNode* oldra = Drop("Quendo", User(33, controller), &id);
  ASSERT_NE(oldra, nullptr);
  SetField(oldra, "CfgIntercommIndex", "2");
  ASSERT_EQ(Post(lustra, evProgramDevice), 1);
  {
    TraceCapture trace;
    ASSERT_EQ(Post(oldra, evProgramDevice), 1);
    EXPECT_EQ(trace.Count("Programming device " + id + ", class Arvane receiver"), 1);
    EXPECT_EQ(trace.Count("Programmnig over. Result = 1"), 1);
  }
  ASSERT_EQ(first.Received.size(), 1u);
  ASSERT_EQ(second.Received.size(), 1u);
  EXPECT_EQ(sim::ToHex(second.Received[0]).substr(10), sim::ToHex(first.Received[0]).substr(10));

  TraceCapture trace;
  Data(oldra).State = kStateVirtual;
  EXPECT_EQ(Post(oldra, evProgramDevice), 1);
  Data(oldra).State = kStateModified;
  second.Silent = true;
  EXPECT_EQ(Post(oldra, evProgramDevice), 0);
  EXPECT_EQ(trace.Count("Programmnig over. Result = 0"), 1);
  harness.Execute("DELETE FROM Oldra");
  EXPECT_EQ(Post(oldra, evProgramDevice), 0);
  EXPECT_EQ(trace.Count("Programming device"), 1);
}

TEST_F(ReceiverBus, AFactoryResetSendsTheSameMessageForEveryMember) {
  // The Lustra status has a translation with another conversion: English.
  EXPECT_EQ(Reset("Lustra", kFirst), 1);
  EXPECT_EQ(Status(), "Syncronizing Lustra " + kFirst + " Fatto ");
  EXPECT_EQ(Reset("Pendor", kFirst), 1);
  EXPECT_EQ(Status(), "Sincronizzazione Pendor " + kFirst + " Fatto ");
  EXPECT_EQ(Reset("Brovina", kFirst), 1);
  EXPECT_EQ(Reset("Oldra", kFirst), 1);
  EXPECT_EQ(Status(), "Sincronizzazione Oldra " + kFirst + " Fatto ");
  const std::string factory = "AB" + kFirst +
                              "FFFF"
                              "FFFF"
                              "FFFF"
                              "01"
                              "FFFF";
  EXPECT_EQ(Messages(first), std::vector<std::string>(4, factory));
  EXPECT_TRUE(second.Received.empty());

  harness.Shell().SetStatusText("");
  EXPECT_EQ(Reset("Lustra", "000001$00001"), 0);
  plant.Disconnect();
  EXPECT_EQ(Reset("Lustra", kFirst), 0);
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(first.Received.size(), 4u);
}

}  // namespace
}  // namespace receiver_test
