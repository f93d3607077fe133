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
  std::size_t index = 0;
  for (const Case& c : cases) {
    if (!CaseKept(index++)) continue;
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
  std::size_t index = 0;
  for (const Case& c : cases) {
    if (!CaseKept(index++)) continue;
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

namespace fault_sweep {
namespace {

// The switchboard's lists and its call transfer: a record whose checksum
// was lost while a late repeat of the data's acknowledgement stood for its
// own, a list deletion lost in the second programming while a late
// acknowledgement stood for it (the list would keep the first run's
// records), and the call-transfer word lost (the preset carried the same
// call transfer, which the switchboard holds once).
TEST_F(ReadBackConfirmation, ASwitchboardListThatMissedARecordOrADeletionIsNotLeftInStep) {
  struct Case {
    const char* what;
    int code;
    // The table byte the lost message names (a deletion) or its record's
    // preset named (a checksum); -1 for any.
    int table;
    int skip;      // matching messages let through before the lost one
    int lateCode;  // sent by the switchboard 300 ms after the lost message; 0: none
  };
  const Case cases[] = {
      {"the call-transfer word", 0xBD, -1, 0, 0},
      {"a block controller's record checksum, the data's acknowledgement repeated late", 0x96, 0x0A, 0, 0x95},
      {"a plate's record checksum, the data's acknowledgement repeated late", 0x96, 0x03, 0, 0x95},
      {"the second panel record's checksum, the data's acknowledgement repeated late", 0x96, 0x09, 1, 0x95},
      {"the user list's deletion in the second programming, an acknowledgement repeated late", 0xA3, 0x00, 1,
       252},
      {"the panel list's deletion in the second programming, the one before's acknowledgement repeated late",
       0xA3, 0x09, 1, 252},
  };
  std::size_t index = 0;
  for (const Case& c : cases) {
    if (!CaseKept(index++)) continue;
    SCOPED_TRACE(c.what);
    int presetTable = -1;
    int seen = 0;
    int lost = 0;
    const std::vector<std::string> broken = Check(TRun{}, [&] {
      dronik.Misses = [&](const sim::Bytes& m) {
        if (m.size() < 8) return false;
        if (m[0] == 0x9D) presetTable = m[7];
        if (lost > 0 || m[0] != c.code) return false;
        const int table = c.code == 0x96 ? presetTable : m[7];
        if ((c.table >= 0 && table != c.table) || seen++ < c.skip) return false;
        ++lost;
        if (c.lateCode != 0)
          Gui().StartTimer(GuiThreadServices::Millis(300), false,
                           [this, code = c.lateCode] { dronik.Send(code, {}); });
        return true;
      };
    });
    dronik.Misses = nullptr;
    EXPECT_EQ(lost, 1) << "the case's message never went out";
    EXPECT_EQ(broken, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace fault_sweep
