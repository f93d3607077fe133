// The bus tests of the relay module and of the push-button controller: one
// device of the family on the simulated bus, with the connection form's
// forwarding of the device messages the engine leaves. Link corvida-sync
// and corvida-bus-sim.
#pragma once

#include <string>

#include "SimulatedPlant.h"
#include "corvida/sync/engine/EngineBusRequests.h"
#include "tests/plugins/DllFarsel/FamilyFixture.h"

namespace family_test {

// One device of the family (`Device`, a simulated device class) on the
// simulated bus, as node `node` of class `classId` under the plant node,
// the plant's LON values set (domain 17, length 1, group 3). The test puts
// the device's row in place.
template <class Device>
class FamilyBusTest : public testing::Test {
 protected:
  FamilyBusTest(const char* classId, const std::string& physicalId, const char* programId, const char* text)
      : harness(BusOptions(classId)), device(physicalId, programId), classId_(classId), text_(text) {}

  static THostHarnessOptions BusOptions(const char* classId) {
    THostHarnessOptions options;
    options.Types = {
        PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
        PluginType(classId, std::string("libDll") + classId + ".so", std::string(classId) + ".db")};
    options.Sql = {};
    return options;
  }

  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    engine::State() = engine::TEngineState();
    harness.Host().SetBusEngine(&requests);
    plant.adapter.AddDevice(device);
    ASSERT_TRUE(plant.Connect());
    TTreeNode* root = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(root, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    node = AddNode(harness.Main(), root, classId_, device.NeuronIdHex(), text_);
    // The connection form's forwarding of the messages the engine leaves.
    forward = Gui().StartTimer(GuiThreadServices::Millis(500), true, [this] {
      while (!plant.Unrouted.empty()) {
        std::string message = plant.Unrouted.front();
        plant.Unrouted.erase(plant.Unrouted.begin());
        TLonUpdateArrivedRecord record{&message};
        harness.Main().PostEventExtended(nullptr, evLonUpdateArrived, &record, node, 0);
      }
    });
  }
  void TearDown() override {
    Gui().StopTimer(forward);
    harness.Host().SetBusEngine(nullptr);
  }

  int Post(std::uint8_t code) { return harness.Main().PostEventExtended(nullptr, code, nullptr, node, 0); }
  std::string Field(const std::string& field) { return harness.Main().GetRecord(node, field); }
  std::string Status() { return harness.Shell().GetStatusText(); }
  bool StatusEndsWith(const std::string& end) {
    const std::string status = Status();
    return status.size() >= end.size() && status.compare(status.size() - end.size(), end.size(), end) == 0;
  }
  // evSetFactoryDefault as the plant editor sends it, for identifier `id`.
  int FactoryReset(const std::string& id) {
    const std::string type = classId_;
    TSetFactoryDefaultRecord record{&type, &id};
    return harness.Registry().Find(classId_)->Interface->HandleEvent(nullptr, nullptr, evSetFactoryDefault,
                                                                     &record);
  }

  THostHarness harness;
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  SimulatedPlant plant{gui};
  Device device;
  engine::TEngineBusRequests requests;
  TTreeNode* node = nullptr;
  GuiThreadServices::TimerId forward = 0;

 private:
  std::string classId_;
  std::string text_;
};

}  // namespace family_test
