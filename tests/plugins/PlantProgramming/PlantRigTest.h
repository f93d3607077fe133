// The fixture of the plant-programming tests on the programming rig: the rig
// on the host made with the test's options, connected to the test's
// simulated devices before each test and disconnected after it, and the
// drops and questions those tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin-interface/MetaVariables.h"
#include "tests/plugins/PlantProgramming/ProgrammingRig.h"

namespace plant_rig {

// The dialogs of a rig test: every confirmation accepted with the default
// options; the service pin pressed on `Pin` (none: not pressed), answered
// as a device of class `PinClass`.
class TServicePinUi : public TDeviceCommandsUi {
 public:
  const sim::SimulatedDevice* Pin = nullptr;
  std::string PinClass;
  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = TProgrammingOptions{};
    return true;
  }
  bool WaitServicePin(TServicePinAnswer& answer) override {
    if (!Pin) return false;
    answer.PhysicalId = Pin->NeuronIdHex();
    answer.ClassId = PinClass;
    answer.Software = Pin->ProgramId;
    return true;
  }
};

template <class Ui>
class TPlantRigTest : public testing::Test, protected TPlantRig<Ui> {
 protected:
  // `devices` go on the adapter in this order (they may be members of the
  // test, made after the rig); the updates the form forwards reach the
  // commands when `forwardUpdates`.
  TPlantRigTest(THostHarnessOptions options, std::vector<sim::SimulatedDevice*> devices,
                bool forwardUpdates = true)
      : TPlantRig<Ui>(std::move(options)), devices_(std::move(devices)), forwardUpdates_(forwardUpdates) {}

  // The harness is ready and the rig connected; a test's own SetUp calls
  // this first and stops on a fatal failure.
  void SetUp() override {
    ASSERT_TRUE(this->harness.Ready());
    this->Connect(devices_, forwardUpdates_);
  }
  void TearDown() override { this->Disconnect(); }

  // A device of a test's plant made after the rig, put on the adapter when
  // the rig connects.
  void AddToBus(sim::SimulatedDevice& device) { devices_.push_back(&device); }

  // `classId` dropped under `parent` as the plant editor drops it, then
  // given the identifier `id` unless it is empty; each step is checked.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string& id = "") {
    TTreeNode* node = this->harness.Drop(classId, parent, classId);
    EXPECT_NE(node, nullptr) << classId;
    if (node && !id.empty()) {
      EXPECT_TRUE(this->harness.Main().SetData(node, kMetaPhysicalId, id)) << classId;
    }
    return node;
  }

  // A block controller named "Block 1" under `parent`, played by the door
  // panel tests' DllVelmarNeighbour (table Neighbour, call address 0), with
  // a virtual identifier far above those the plug-ins take meanwhile, so
  // that the programming passes it by.
  TTreeNode* VirtualController(TTreeNode* parent) {
    TMainInterface& main = this->harness.Main();
    TTreeNode* controller = main.AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = "Garvo";
    data->PhysicalId = "000001$90000";
    data->State = kStateVirtual;
    controller->SetData(data);
    controller->SetText("Block 1");
    controller->SetImageIndex(main.GetImageIndex("Garvo"));
    this->harness.Execute("INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr) VALUES (1, :id, 0)",
                          {data->PhysicalId});
    return controller;
  }

  // The call address of a user.
  int Address(TTreeNode* user) { return std::stoi(this->harness.Main().GetData(user, kMetaAddressVyr)); }

 private:
  std::vector<sim::SimulatedDevice*> devices_;
  bool forwardUpdates_;
};

}  // namespace plant_rig
