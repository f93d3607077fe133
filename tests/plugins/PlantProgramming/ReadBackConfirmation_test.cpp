// A message nothing can confirm, lost on its way: a preset no device
// acknowledges, or a record's checksum whose acknowledgement a late repeat
// of the one before stands in for. The device that missed it must not end
// in step holding less than was sent. Each case loses one message of the
// first programming of the whole plant (the device deaf for it, then back)
// and runs the fault sweep's road and invariant (FaultSweep.h): a device in
// step holds exactly what the fault-free run leaves; one that is not is
// named in the end box.
#include "corvida/sync/engine/ConnectionMessages.h"
#include "tests/plugins/PlantProgramming/FaultSweep.h"

namespace fault_sweep {
namespace {

class ReadBackConfirmation : public FaultSweep {};

TEST_F(ReadBackConfirmation, ALostPresetLeavesNoDeviceInStepWithoutIt) {
  // Messages to a device: the code, the 6-byte target, the payload.
  using TMatch = std::function<bool(const sim::Bytes&)>;
  auto code = [](int c) { return TMatch([c](const sim::Bytes& m) { return m[0] == c; }); };
  const TMatch description = code(0x81);
  struct Case {
    const char* what;
    sim::SimulatedDevice* device;
    TMatch lost;
    int skip = 0;  // matching messages let through before the lost one
    // The device's last acknowledgement of a record's data comes again
    // 300 ms after the lost message left.
    bool lateAck = false;
  };
  const Case cases[] = {
      {"a door panel's configuration preset", &mainPanel, code(0x90)},
      {"a door panel's Wednesday band", &blockPanel,
       [](const sim::Bytes& m) { return m[0] == 0x98 && m.size() > 7 && m[7] == 3; }},
      {"a block controller's description", &controllers[1], description},
      {"a door panel's description", &mainPanel, description},
      {"the push-button controller's description", &tobrin, description},
      {"the line router's description", &lineRouter, description},
      {"the panel router's description", &panelRouter, description},
      {"the relay module's description", &farsel, description},
      {"the switchboard's description", &dronik, description},
      {"the switchboard's configuration preset", &dronik, code(0xA5)},
      // A fresh controller that never got the blank preset holds 0 on its
      // empty buttons, not the blank value programming gives them.
      {"the push-button controller's blank preset", &tobrin,
       [](const sim::Bytes& m) { return m[0] == 0x86 && m.size() > 8 && m[7] == 1 && m[8] == 64; }},
      {"a door panel's record checksum, the data's acknowledgement repeated late", &mainPanel, code(0x96), 0,
       true},
      {"a door panel's third record checksum, the data's acknowledgement repeated late", &blockPanel,
       code(0x96), 2, true},
      {"the switchboard's first user record checksum, the data's acknowledgement repeated late", &dronik,
       code(0x96), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int seen = 0;
    int lost = 0;
    const std::vector<std::string> broken = Check(TRun{}, [&] {
      c.device->Misses = [&](const sim::Bytes& m) {
        if (lost > 0 || m.size() < 7 || !c.lost(m) || seen++ < c.skip) return false;
        ++lost;
        if (c.lateAck)
          Gui().StartTimer(GuiThreadServices::Millis(300), false, [device = c.device] { device->Send(0x95, {}); });
        return true;
      };
    });
    c.device->Misses = nullptr;
    EXPECT_EQ(lost, 1) << "the case's message never went out";
    EXPECT_EQ(broken, std::vector<std::string>{});
  }
}

// A record that reached the panel and changed there before its list was
// read back: the list is compared record by record with what was sent, so
// the panel is not taken for in step with it.
TEST_F(ReadBackConfirmation, AUsersListRecordChangedAfterItsWriteLeavesNoPanelInStepWithIt) {
  using TRecords = std::vector<sim::RecordListDevice::Record>;
  struct Case {
    const char* what;
    sim::DoorPanelDevice* device;
    std::function<void(TRecords&)> change;
  };
  const Case cases[] = {
      // The name's last character (the end mark follows it).
      {"a user's name on the main panel", &mainPanel,
       [](TRecords& list) { list.back().bytes[list.back().bytes.size() - 2] ^= 1; }},
      // The call address (the record's first two bytes), the count unchanged.
      {"a user's call address on a block's panel", &blockPanel,
       [](TRecords& list) { list.front().bytes[1] ^= 2; }},
  };
  const int table = engine::DeviceTableByte(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int changed = 0;
    const std::vector<std::string> broken = Check(TRun{}, [&] {
      c.device->Misses = [&](const sim::Bytes& m) {
        if (changed == 0 && m.size() > 7 && m[0] == 0x9C && m[7] == table &&
            !c.device->Lists[table].empty()) {
          c.change(c.device->Lists[table]);
          ++changed;
        }
        return false;
      };
    });
    c.device->Misses = nullptr;
    EXPECT_EQ(changed, 1) << "the list was never read back";
    EXPECT_EQ(broken, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace fault_sweep
