// Faults of the whole plant's road placed where they once went through
// (FaultSweep.h): each run is held to the sweep's invariant.
// - Read device of a door panel: the status of the record read last comes
//   again after the next record's request left (the device's earlier reply
//   of the kind first), at the second record of each list.
// - A multi-user interface's closing acknowledged, and the acknowledgement
//   repeated after the request for its controller's table left.
// - Read device, Program device and a factory reset whose device goes
//   silent at their first message: the failure box names the device.
// - Read device of a door panel: a record status of a list's last records
//   repeated as the next list's first read leaves.
// - Program device of a multi-user interface: each record of its block
//   controller's table lost, coming after the record before it, or in its
//   place.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/plugins/PlantProgramming/FaultSweep.h"

namespace fault_sweep {
namespace {

constexpr int kRecordRequest = 0x9C;
constexpr int kNextRecord = 0x0C;
constexpr int kMemoryBackupRequest = 0x92;
constexpr int kMemoryDataAck = 0x95;
constexpr int kBeforeFirstRead = 0x7F;
constexpr int kKemraPreset = 0xAE;
// A connection message's code and first byte after its 6-byte target, in
// the adapter's data (3 header bytes first).
constexpr std::size_t kCodeAt = 3;
constexpr std::size_t kFormAt = kCodeAt + 7;

int ByteAt(const sim::SimulatedAdapter::Request& request, std::size_t at) {
  return request.command == 'c' && at < request.data.size() ? request.data[at] : -1;
}

using FaultCases = FaultSweep;

TEST_F(FaultCases, ALateRecordStatusNeverEndsAReadDevice) {
  std::vector<std::string> broken;
  std::size_t runs = 0;
  for (std::size_t k = 2; k <= Messages(); ++k) {
    // A list's second record asked for: the request after the first one.
    const bool second =
        ByteAt(MessageAt(k), kCodeAt) == kRecordRequest && ByteAt(MessageAt(k), kFormAt) == kNextRecord;
    if (!second || CommandOf(k).rfind("read-back", 0) != 0) continue;
    std::size_t previous = k - 1;
    while (previous > 0 && ByteAt(MessageAt(previous), kCodeAt) != kRecordRequest) --previous;
    if (previous == 0 || ByteAt(MessageAt(previous), kFormAt) == kNextRecord) continue;
    if (!CaseKept(runs++)) continue;
    for (const std::string& problem : Check(TRun{TFault::EarlierReplyFirst, k})) broken.push_back(problem);
  }
  EXPECT_GT(runs, 0u);
  EXPECT_EQ(broken, std::vector<std::string>{}) << runs << " runs";
}

TEST_F(FaultCases, ARepeatedClosingIsNoTableRecord) {
  std::vector<std::string> broken;
  std::size_t runs = 0;
  for (std::size_t m = 2; m <= Messages(); ++m) {
    if (ByteAt(MessageAt(m), kCodeAt) != kMemoryBackupRequest) continue;
    const std::size_t k = m - 1;
    if (ByteAt(MessageAt(k), kCodeAt) != kKemraPreset) continue;
    if (!CaseKept(runs++)) continue;
    for (const std::string& problem : Check(TRun{TFault::ReplyRepeatedAfter, k, {}, 0, m - k}))
      broken.push_back(problem);
  }
  EXPECT_GT(runs, 0u);
  EXPECT_EQ(broken, std::vector<std::string>{}) << runs << " runs";
}

TEST_F(FaultCases, ARecordStatusRepeatedAtTheNextListsFirstReadEmptiesNoList) {
  std::vector<std::string> broken;
  std::size_t runs = 0;
  for (std::size_t m = 2; m <= Messages(); ++m) {
    // A list's first read: a record request that names its list.
    const int form = ByteAt(MessageAt(m), kFormAt);
    if (ByteAt(MessageAt(m), kCodeAt) != kRecordRequest || form == kNextRecord || form == kBeforeFirstRead ||
        CommandOf(m).rfind("read-back of the door panel", 0) != 0)
      continue;
    // The last records read of the list before it, whose statuses would
    // come again as it leaves.
    std::size_t found = 0;
    for (std::size_t k = m - 1; k > 0 && found < 2 && CommandOf(k) == CommandOf(m); --k) {
      if (ByteAt(MessageAt(k), kCodeAt) != kRecordRequest ||
          ByteAt(MessageAt(k), kFormAt) == kBeforeFirstRead)
        continue;
      ++found;
      if (m - k > MostOffset(k) || !CaseKept(runs++)) continue;
      for (const std::string& problem : Check(TRun{TFault::ReplyRepeatedAfter, k, {}, 0, m - k}))
        broken.push_back(problem);
    }
  }
  EXPECT_GT(runs, 0u);
  EXPECT_EQ(broken, std::vector<std::string>{}) << runs << " runs";
}

TEST_F(FaultCases, ATableRecordAnswersOnlyItsOwnRequest) {
  std::vector<std::string> broken;
  std::size_t runs = 0;
  bool reached = false;
  for (std::size_t k = 1; k <= Messages(); ++k) {
    const int code = ByteAt(MessageAt(k), kCodeAt);
    if ((code != kMemoryBackupRequest && code != kMemoryDataAck) ||
        CommandOf(k).rfind("Program device of " + nodes.multiUser->Text(), 0) != 0)
      continue;
    if (!reached) {
      // The record answering the first request is lost: the controller's
      // table must be read again, so the road sends more than it did.
      reached = true;
      for (const std::string& problem : Check(TRun{TFault::ReplyLost, k})) broken.push_back(problem);
      EXPECT_GT(adapter.MessagesHandled(), Messages()) << "a fault at a table request reaches no record";
    }
    for (TFault fault : {TFault::EarlierReplyFirst, TFault::EarlierReplyInstead}) {
      if (!CaseKept(runs++)) continue;
      for (const std::string& problem : Check(TRun{fault, k})) broken.push_back(problem);
    }
  }
  EXPECT_TRUE(reached);
  EXPECT_EQ(broken, std::vector<std::string>{}) << runs << " runs";
}

TEST_F(FaultCases, AFailedOneDeviceCommandNamesItsDevice) {
  const char* const commands[] = {"read-back", "Program device", "factory reset"};
  std::vector<std::string> broken;
  std::map<std::string, std::size_t> runs;
  for (std::size_t k = 2; k <= Messages(); ++k) {
    // The first message of each such command the road makes.
    const std::string command = CommandOf(k);
    if (command == CommandOf(k - 1)) continue;
    for (const char* kind : commands) {
      if (command.rfind(kind, 0) != 0) continue;
      if (!CaseKept(runs[kind]++)) continue;
      for (const std::string& problem : Check(TRun{TFault::DeviceOff, k})) broken.push_back(problem);
    }
  }
  EXPECT_EQ(runs, (std::map<std::string, std::size_t>{
                      {"read-back", 10}, {"Program device", 4}, {"factory reset", 2}}));
  EXPECT_EQ(broken, std::vector<std::string>{});
}

}  // namespace
}  // namespace fault_sweep
