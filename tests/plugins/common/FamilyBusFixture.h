// The bus side of a family's plug-in tests: a family fixture (on
// PluginFamilyTest) with the real engine's bus requests on the host and the
// simulated plant, whose adapter on a pseudo-terminal answers with the test's
// simulated devices, on virtual time. Link corvida-sync and corvida-bus-sim.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SimulatedPlant.h"
#include "corvida/plant/BusRefusals.h"
#include "corvida/sync/engine/EngineBusRequests.h"
#include "corvida/sync/engine/EngineState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace plugin_family_test {

template <class Fixture>
class TFamilyBusTest : public Fixture {
 protected:
  // `devices` go on the adapter in this order (members of the test, made
  // after this part of it).
  explicit TFamilyBusTest(std::vector<sim::SimulatedDevice*> devices) : devices_(std::move(devices)) {}

  // The fixture's set-up, then a fresh engine state and no refusal kept from
  // an earlier test (as each editor command starts), the engine's bus
  // requests on the host and the plant connected with the devices.
  void SetUp() override {
    Fixture::SetUp();
    engine::State() = engine::TEngineState();
    TakeBusRefusals();
    this->harness.Host().SetBusEngine(&requests);
    for (sim::SimulatedDevice* device : devices_) plant.adapter.AddDevice(*device);
    ASSERT_TRUE(plant.Connect());
  }
  void TearDown() override {
    if (forward_) Gui().StopTimer(forward_);
    this->harness.Host().SetBusEngine(nullptr);
    Fixture::TearDown();
  }

  // From now on, as the connection form does, hands every device message
  // the engine leaves to the plug-in of the node `*target` points at (read
  // each time) as evLonUpdateArrived, every 500 ms.
  void ForwardUnrouted(TTreeNode* const* target) {
    forward_ = Gui().StartTimer(GuiThreadServices::Millis(500), true, [this, target] {
      while (!plant.Unrouted.empty()) {
        std::string message = plant.Unrouted.front();
        plant.Unrouted.erase(plant.Unrouted.begin());
        TLonUpdateArrivedRecord record{&message};
        this->harness.Main().PostEventExtended(nullptr, evLonUpdateArrived, &record, *target, 0);
      }
    });
  }

  // A device of `classId` dropped under `parent` and renamed to `id` (state
  // "I"), each step checked; null when the drop was refused.
  TTreeNode* DropRenamed(const std::string& classId, TTreeNode* parent, const std::string& id) {
    TTreeNode* node = this->Drop(classId, parent);
    EXPECT_NE(node, nullptr);
    if (!node) return nullptr;
    EXPECT_TRUE(this->Set(node, kMetaPhysicalId, id));
    EXPECT_EQ(this->Data(node).State, kStateIdentified);
    return node;
  }

  // The first `digits` hexadecimal digits of every message `device` took.
  static std::vector<std::string> MessageHeads(const sim::SimulatedDevice& device, std::size_t digits) {
    std::vector<std::string> texts;
    for (const sim::Bytes& message : device.Received) texts.push_back(sim::ToHex(message).substr(0, digits));
    return texts;
  }
  std::string Status() { return this->harness.Shell().GetStatusText(); }

  // evSetFactoryDefault as the plant editor sends it to `classId`'s plug-in,
  // for identifier `id`.
  int Reset(const std::string& classId, const std::string& id) {
    TSetFactoryDefaultRecord record{&classId, &id};
    return this->harness.Registry().Find(classId)->Interface->HandleEvent(nullptr, nullptr,
                                                                          evSetFactoryDefault, &record);
  }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  SimulatedPlant plant{gui};
  engine::TEngineBusRequests requests;

 private:
  std::vector<sim::SimulatedDevice*> devices_;
  GuiThreadServices::TimerId forward_ = 0;
};

}  // namespace plugin_family_test
