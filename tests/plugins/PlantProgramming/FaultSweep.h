// The fault sweep over the whole plant: the installer's road (the plant
// programmed, each device read back, a door panel and a multi-user
// interface programmed alone, a user deleted and the plant programmed
// again, a door panel and a relay module reset to their factory state and
// the plant programmed again, then each given a new device by Set Id and
// programmed at its new identifier)
// run once per message k of that road with one fault on
// the simulated bus at k: the reply lost, repeated at once or after the next
// message left, late (after any wait for it), from another device, cut
// short, with a bad checksum; the message itself lost (the device deaf for
// it), the device deaf for a span of messages, the message lost and its
// retry as well, or the device switched off from k on; and pairs of these
// faults in one run, a fixed-seed sample. A device whose programming failed
// is not read back (its read would rightly bring what it holds into the
// plant). After each command it checks what an installer would: every device in step holds on the bus exactly
// what it holds in the fault-free run, every other one is named in the end box, the command does not end
// "Download completed" or " Done " while one is not, and the database holds what the fault-free run holds (a
// read-back changes only what a whole answer brought). A factory reset writes
// nothing into the plant but its device's node, which it leaves out of step:
// after it the plant is otherwise as before, a reset that ends " Done "
// leaves the device in the state the fault-free reset leaves, and a failed
// one is named in its box. Set Id sends nothing: it stores the new identifier with the node
// not in step, and the device is held to the plant by the Program device
// that follows. The plant is built once; each run starts from its
// saved database and fresh devices. Header only, on the whole-plant fixture (WholePlantFixture.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DirectLineChannel.h"
#include "corvida/sync/engine/EngineText.h"
#include "tests/plugins/PlantProgramming/PanelFactoryState.h"
#include "tests/plugins/PlantProgramming/WholePlantFixture.h"

namespace fault_sweep {
// On the fixture's unnamed namespace, as its helpers are.
namespace {

using TFault = sim::SimulatedAdapter::TFault;

// The bus's whole alphabet: the faults that touch a reply, the device
// switched off, the message itself lost, the device deaf for a span, a
// message and its retry lost, a reply repeated after the next message left
// or after more of them, a reply that comes only after later messages left
// (every offset up to the wait's time-out: the full sweep tries each), the
// device's last earlier reply of the same kind coming after the message left
// (before its own reply, or in its place), and the device reset to its
// factory state between a write and its read-back. The replies a device
// sends of its own (a block controller's table records) answer the request
// that asked for them, so each of these reaches them too.
inline constexpr TFault kFaults[] = {
    TFault::ReplyLost,
    TFault::ReplyRepeated,
    TFault::ReplyLate,
    TFault::ReplyFromAnother,
    TFault::ReplyCutShort,
    TFault::ReplyBadChecksum,
    TFault::DeviceOff,
    TFault::RequestLost,
    TFault::DeafSpan,
    TFault::RetryLost,
    TFault::ReplyRepeatedAfterNext,
    TFault::ReplyRepeatedAfter,
    TFault::EarlierReplyFirst,
    TFault::EarlierReplyInstead,
    TFault::FactoryReset,
    TFault::ReplyLateAfter,
};

// The offset in messages of a reply repeated, or held back, until no message
// comes soon enough: the repeat comes when the wait's time-out passes, the
// late reply after any wait. The offsets tried below it run from 2 (1 is
// ReplyRepeatedAfterNext; a late reply from 1) to the last message that left
// within the wait's time-out in the run without a fault
// (FaultSweep::MostOffset).
inline constexpr std::size_t kAtTimeOut = 100000;

// Whether `fault` takes an offset in messages (TRun::Span).
inline constexpr bool TakesOffset(TFault fault) {
  return fault == TFault::ReplyRepeatedAfter || fault == TFault::ReplyLateAfter;
}

inline const char* FaultName(TFault fault) {
  switch (fault) {
    case TFault::ReplyLost:
      return "reply lost";
    case TFault::ReplyRepeated:
      return "reply repeated";
    case TFault::ReplyLate:
      return "reply late";
    case TFault::ReplyFromAnother:
      return "reply from another device";
    case TFault::ReplyCutShort:
      return "reply cut short";
    case TFault::ReplyBadChecksum:
      return "reply with a bad checksum";
    case TFault::DeviceOff:
      return "device off from here on";
    case TFault::RequestLost:
      return "message lost";
    case TFault::DeafSpan:
      return "device deaf for a span";
    case TFault::RetryLost:
      return "message and its retry lost";
    case TFault::ReplyRepeatedAfterNext:
      return "reply repeated after the next message";
    case TFault::ReplyRepeatedAfter:
      return "reply repeated after later messages";
    case TFault::EarlierReplyFirst:
      return "the device's earlier reply of the kind first";
    case TFault::EarlierReplyInstead:
      return "the device's earlier reply of the kind instead";
    case TFault::FactoryReset:
      return "device reset to its factory state";
    case TFault::ReplyLateAfter:
      return "reply late, after later messages";
    default:
      return "none";
  }
}

// The road's download after the factory resets.
inline constexpr char kAfterResets[] = "programming after the factory resets";

// The pairs and triples of faults the fixed sample draws
// (FaultSweep::SampleWithPairs).
inline constexpr std::size_t kSamplePairs = 32;
inline constexpr std::size_t kSampleTriples = 4;

// The share of a test's cases a build runs, each a run of the whole road:
// every case here, every tenth under the sanitizers (CORVIDA_SWEEP_STRIDE),
// where a road runs many times slower and a loaded machine would take a test
// of them all past its time limit.
#ifndef CORVIDA_SWEEP_STRIDE
#define CORVIDA_SWEEP_STRIDE 1
#endif
inline constexpr bool CaseKept(std::size_t index) { return index % CORVIDA_SWEEP_STRIDE == 0; }

// One run: the fault and the message it hits (1-based; 0: none), its span
// (0: the one FaultSweep::PlanOf gives), and a second and a third one.
struct TRun {
  TFault Fault = TFault::None;
  std::size_t At = 0;
  TFault Second = TFault::None;
  std::size_t SecondAt = 0;
  std::size_t Span = 0;
  TFault Third = TFault::None;
  std::size_t ThirdAt = 0;
};

// What the road leaves after each of its commands: each device's state and
// what it holds on the bus, the database, and the boxes shown.
struct TCheckpoint {
  std::string Command;
  std::map<std::string, std::string> States;  // by identifier
  std::map<std::string, std::string> Holds;   // by identifier
  std::vector<std::string> Database;
  std::vector<std::string> Boxes;
  std::string FailureText;
  std::size_t Messages = 0;  // the road's messages up to the command's end
  // A factory reset: the device it reset.
  std::string ResetNow;
  // Set Id: the identifier the node was given.
  std::string NewId;
  // A one-device command (Read device, Program device): its device.
  std::string Device;
};

class FaultSweep : public WholePlant {
 protected:
  FaultSweep() {
    AddToBus(sparePanel);
    AddToBus(spareFarsel);
  }

  // Builds the plant (WholePlant's SetUp), saves it, and runs the road once
  // without a fault: the checkpoints every run is held to.
  void SetUp() override {
    // The line to the adapter in memory: no port, no thread, no real time.
    form.LocalLineChannel = [this] { return std::make_unique<sim::DirectLineChannel>(adapter); };
    WholePlant::SetUp();
    if (HasFatalFailure()) return;
    for (sim::SimulatedDevice* device : adapter.Devices())
      devices_.push_back({device, device->NeuronIdHex(), device->ProgramId});
    for (TTreeNode* node : NodeSlots()) slotIds_.push_back(node ? Id(node) : std::string());
    saved_ = std::filesystem::path(harness.Folder()) / "sweep-saved.db";
    harness.Execute("VACUUM INTO :file", {saved_.string()});
    Restore();
    const std::size_t before = adapter.Requests().size();
    reference_ = Road(TRun{});
    // Without a fault every reset ends " Done " on the family's factory
    // state, and every device Set Id put in place is programmed.
    for (const TCheckpoint& checkpoint : reference_) {
      if (!checkpoint.ResetNow.empty()) {
        EXPECT_NE(std::find(checkpoint.Boxes.begin(), checkpoint.Boxes.end(), " Done "),
                  checkpoint.Boxes.end())
            << checkpoint.Command;
      }
      EXPECT_EQ(checkpoint.Command.find("(failed)"), std::string::npos) << checkpoint.Command;
    }
    // The download after the resets brings each reset device back to what
    // it held before its reset.
    const auto after = [this](const std::string& command) {
      return std::find_if(reference_.begin(), reference_.end(),
                          [&](const TCheckpoint& c) { return c.Command == command; });
    };
    const auto deleted = after("programming after a deletion");
    const auto again = after(kAfterResets);
    if (deleted != reference_.end() && again != reference_.end()) {
      for (const std::string& id : {blockPanel.NeuronIdHex(), farsel.NeuronIdHex()}) {
        EXPECT_EQ(again->States.at(id), kStateInStep) << id;
        EXPECT_EQ(again->Holds.at(id), deleted->Holds.at(id)) << id;
      }
    } else {
      ADD_FAILURE() << "the road has no download before or after the factory resets";
    }
    // The nodes Set Id gave a new device hold its identifier, and the device
    // answers at the address the plant stores for the node.
    const std::pair<TTreeNode*, const sim::SimulatedDevice*> replaced[] = {{nodes.blockPanel, &sparePanel},
                                                                           {nodes.farsel, &spareFarsel}};
    for (const auto& [node, device] : replaced) {
      EXPECT_EQ(Id(node), device->NeuronIdHex());
      EXPECT_EQ(Data(node).Subnet, device->Subnet) << Id(node);
      EXPECT_EQ(Data(node).Node, device->Node) << Id(node);
      EXPECT_EQ(State(node), kStateInStep) << Id(node);
    }
    targets_ = adapter.MessageTargets();
    for (std::size_t i = before; i < adapter.Requests().size(); ++i) {
      const sim::SimulatedAdapter::Request& request = adapter.Requests()[i];
      if (request.command == 'c' || request.command == 'e') messages_.push_back(request);
    }
  }

  // The road's message `k` (1-based) as the adapter took it in the run
  // without a fault; its data for a connection message: 3 header bytes,
  // then the message (code, target, ...).
  const sim::SimulatedAdapter::Request& MessageAt(std::size_t k) const { return messages_.at(k - 1); }
  const sim::SimulatedDevice* TargetAt(std::size_t k) const { return targets_.at(k - 1); }
  // The command of the road message `k` belongs to.
  std::string CommandOf(std::size_t k) const {
    for (const TCheckpoint& checkpoint : reference_)
      if (k <= checkpoint.Messages) return checkpoint.Command;
    return {};
  }

  // The road's commands in order, each with its last message.
  std::vector<std::pair<std::string, std::size_t>> Commands() const {
    std::vector<std::pair<std::string, std::size_t>> commands;
    for (const TCheckpoint& checkpoint : reference_)
      commands.emplace_back(checkpoint.Command, checkpoint.Messages);
    return commands;
  }

  // The most messages after message `k` that left within the wait's
  // time-out (the adapter's RepeatWithin) of it in the run without a fault:
  // the last offset a reply to `k` repeated or held back can come at before
  // the time-out.
  std::size_t MostOffset(std::size_t k) const {
    std::size_t most = 0;
    while (k + most < messages_.size() &&
           messages_[k + most].at - messages_.at(k - 1).at < adapter.RepeatWithin)
      ++most;
    return most;
  }

  // The offsets a reply to message `k` is repeated (from 2) or held back
  // (from 1) after with `fault`: every one up to MostOffset, then kAtTimeOut.
  std::vector<std::size_t> Offsets(TFault fault, std::size_t k) const {
    std::vector<std::size_t> offsets;
    for (std::size_t span = fault == TFault::ReplyLateAfter ? 1 : 2; span <= MostOffset(k); ++span)
      offsets.push_back(span);
    offsets.push_back(kAtTimeOut);
    return offsets;
  }

  // The plan of `fault` at message `at`: a deaf span lasts 2 to 5 messages;
  // a reply is repeated, or held back, after one of Offsets, unless `span`
  // says.
  sim::SimulatedAdapter::TFaultPlan PlanOf(TFault fault, std::size_t at, std::size_t span = 0) const {
    if (span == 0 && TakesOffset(fault) && at >= 1 && at <= messages_.size()) {
      const std::vector<std::size_t> offsets = Offsets(fault, at);
      span = offsets[at % offsets.size()];
    }
    if (span == 0) span = 2 + at % 4;
    return {fault, at, span};
  }

  std::string RunName(const TRun& run) const {
    std::string name = std::string(FaultName(run.Fault)) + " at message " + std::to_string(run.At);
    if (TakesOffset(run.Fault)) {
      const std::size_t span = PlanOf(run.Fault, run.At, run.Span).Span;
      name += span >= kAtTimeOut ? " (at the time-out)" : " (after " + std::to_string(span) + " messages)";
    }
    if (run.Second != TFault::None)
      name += " and " + std::string(FaultName(run.Second)) + " at message " + std::to_string(run.SecondAt);
    if (run.Third != TFault::None)
      name += " and " + std::string(FaultName(run.Third)) + " at message " + std::to_string(run.ThirdAt);
    return name;
  }

  // The runs of the whole sweep: every message with every fault, a repeat
  // and a late reply at every offset, a reset to the factory state wherever
  // it falls between a write and its read-back.
  std::vector<TRun> AllRuns() const {
    std::vector<TRun> runs;
    for (std::size_t k = 1; k <= targets_.size(); ++k) {
      for (TFault fault : kFaults) {
        if (fault == TFault::FactoryReset && !ResetBeforeReadBack(k)) continue;
        if (!TakesOffset(fault)) {
          runs.push_back({fault, k});
          continue;
        }
        for (std::size_t span : Offsets(fault, k)) runs.push_back({fault, k, {}, 0, span});
      }
    }
    return runs;
  }

  // The fixed sample: the first and the last message to every device and
  // every 19th message, each with the bus's faults in turn; and the first
  // request for a block controller's table in each command, with the faults
  // of a reply in turn (the records are the replies a controller sends of
  // its own). Every `stride`th of them.
  std::vector<TRun> SampleRuns(std::size_t stride = 1) const {
    static constexpr TFault kReplyFaults[] = {TFault::EarlierReplyFirst, TFault::ReplyRepeatedAfter,
                                              TFault::ReplyLateAfter, TFault::EarlierReplyInstead,
                                              TFault::ReplyRepeatedAfterNext};
    std::set<std::size_t> ks;
    std::map<const sim::SimulatedDevice*, std::pair<std::size_t, std::size_t>> ends;
    std::set<std::string> tableRead;
    std::map<std::size_t, TFault> tableFaults;
    for (std::size_t k = 1; k <= targets_.size(); ++k) {
      if (k % 19 == 0) ks.insert(k);
      if (AsksTableRecord(messages_[k - 1]) && tableRead.insert(CommandOf(k)).second)
        tableFaults.emplace(k, kReplyFaults[tableFaults.size() % std::size(kReplyFaults)]);
      const sim::SimulatedDevice* device = targets_[k - 1];
      if (!device) continue;
      auto [it, fresh] = ends.try_emplace(device, k, k);
      if (!fresh) it->second.second = k;
    }
    for (const auto& [device, range] : ends) ks.insert({range.first, range.second});
    std::vector<TRun> runs;
    std::size_t turn = 0;
    for (std::size_t k : ks) {
      TFault fault = kFaults[turn % std::size(kFaults)];
      if (fault == TFault::FactoryReset && !ResetBeforeReadBack(k)) fault = TFault::EarlierReplyFirst;
      if (turn++ % stride == 0) runs.push_back({fault, k});
    }
    for (const auto& [k, fault] : tableFaults)
      if (turn++ % stride == 0) runs.push_back({fault, k});
    return runs;
  }

  // Whether `message` asks a block controller for the first record of its
  // table of Zq devices (its memory request).
  static bool AsksTableRecord(const sim::SimulatedAdapter::Request& message) {
    return message.command == 'c' && message.data.size() > 3 && message.data[3] == 0x92;
  }

  // Whether `message` changes what its device holds: an explicit message
  // (the node's set-up) or a connection message that asks nothing (not a
  // description, configuration, record or table request, nor the next
  // block of one).
  static bool Writes(const sim::SimulatedAdapter::Request& message) {
    if (message.command != 'c') return true;
    static const int kAsking[] = {0x80, 0x83, 0x92, 0x95, 0x9C};
    return message.data.size() > 3 &&
           std::find(std::begin(kAsking), std::end(kAsking), message.data[3]) == std::end(kAsking);
  }

  // Whether a reset of the device message `k` addresses falls between a
  // write and its read-back: `k` is in a programming (of the plant or of
  // one device), and the device is
  // written to again later in it (its read-back follows); or `k` is in a
  // factory reset, after a write to the device and before a read of it. A reset after
  // its last write, or during a read, leaves a device that rightly holds
  // its factory state; reading another device's keys from a block
  // controller's table does not read the controller back.
  bool ResetBeforeReadBack(std::size_t k) const {
    if (k == 0 || k > targets_.size() || !targets_[k - 1]) return false;
    std::size_t begin = 1;
    for (const TCheckpoint& checkpoint : reference_) {
      const std::size_t end = checkpoint.Messages;
      if (k >= begin && k <= end) {
        // A factory reset reads back only some of what it writes: the reset
        // falls between a write and a read of the same device.
        if (checkpoint.Command.rfind("factory reset", 0) == 0) {
          bool written = false;
          for (std::size_t j = begin; j <= k; ++j)
            written = written || (targets_[j - 1] == targets_[k - 1] && Writes(messages_[j - 1]));
          for (std::size_t j = k + 1; written && j <= end; ++j)
            if (targets_[j - 1] == targets_[k - 1] && !Writes(messages_[j - 1])) return true;
          return false;
        }
        if (checkpoint.Command.rfind("programming", 0) != 0 &&
            checkpoint.Command.rfind("Program device", 0) != 0)
          return false;
        for (std::size_t j = k + 1; j <= end; ++j)
          if (targets_[j - 1] == targets_[k - 1] && Writes(messages_[j - 1])) return true;
        return false;
      }
      begin = end + 1;
    }
    return false;
  }

  // `count` pairs of faults, each at two messages of the road, drawn with
  // the fixed seed `seed`: the same pairs every time.
  std::vector<TRun> PairRuns(std::size_t count, unsigned seed = 64) const { return Drawn<2>(count, seed); }

  // `count` triples of faults drawn with the fixed seed `seed`.
  std::vector<TRun> TripleRuns(std::size_t count, unsigned seed = 96) const { return Drawn<3>(count, seed); }

  // `count` runs of N faults (2 or 3) at N distinct messages, drawn with the
  // fixed seed `seed`. A reset to the factory state stands only first among
  // them, where the road's messages up to it are the ones
  // ResetBeforeReadBack looked at (after an earlier fault they may fall
  // elsewhere): another in its place is a reply lost.
  template <std::size_t N>
  std::vector<TRun> Drawn(std::size_t count, unsigned seed) const {
    std::vector<TRun> runs;
    if (targets_.size() < N) return runs;
    std::mt19937 draw(seed);
    std::uniform_int_distribution<std::size_t> message(1, targets_.size());
    std::uniform_int_distribution<std::size_t> fault(0, std::size(kFaults) - 1);
    while (runs.size() < count) {
      std::array<std::size_t, N> at;
      for (std::size_t& k : at) k = message(draw);
      std::sort(at.begin(), at.end());
      if (std::adjacent_find(at.begin(), at.end()) != at.end()) continue;
      std::array<TFault, N> kinds;
      for (std::size_t i = 0; i < N; ++i) {
        kinds[i] = kFaults[fault(draw)];
        if (kinds[i] == TFault::FactoryReset && (i > 0 || !ResetBeforeReadBack(at[i])))
          kinds[i] = TFault::ReplyLost;
      }
      TRun run{kinds[0], at[0], kinds[1], at[1]};
      if constexpr (N > 2) {
        run.Third = kinds[2];
        run.ThirdAt = at[2];
      }
      runs.push_back(run);
    }
    return runs;
  }

  // The fixed sample with `pairs` pairs of faults (PairRuns) and
  // kSampleTriples triples (TripleRuns), every `stride`th of each.
  std::vector<TRun> SampleWithPairs(std::size_t pairs, std::size_t stride = 1) const {
    std::vector<TRun> runs = SampleRuns(stride);
    std::vector<TRun> drawn = PairRuns(pairs);
    for (const TRun& triple : TripleRuns(kSampleTriples)) drawn.push_back(triple);
    for (std::size_t i = 0; i < drawn.size(); i += stride) runs.push_back(drawn[i]);
    return runs;
  }

  std::size_t Messages() const { return targets_.size(); }

  // Runs the road with `run`'s fault; answers every broken invariant, each
  // naming the run, the command and what was wrong. `beforeRoad`, when
  // given, runs once the plant and the devices are fresh, just before the
  // road (a case's own fault on a device).
  std::vector<std::string> Check(const TRun& run, const std::function<void()>& beforeRoad = nullptr) {
    Restore();
    if (beforeRoad) beforeRoad();
    const std::vector<TCheckpoint> got = Road(run);
    std::vector<std::string> broken;
    const std::string name = RunName(run) + " (" + TargetName(run.At) + ")";
    for (std::size_t step = 0; step < got.size() && step < reference_.size(); ++step) {
      for (const std::string& problem :
           Compare(reference_[step], got[step], step > 0 ? &got[step - 1] : nullptr))
        broken.push_back(name + ", " + got[step].Command + ": " + problem);
    }
    if (got.size() != reference_.size()) broken.push_back(name + ": the road stopped early");
    return broken;
  }

 private:
  struct TDevice {
    sim::SimulatedDevice* Device;
    std::string Id;
    std::string ProgramId;
  };

  // The fixture's node pointers, found again by identifier after a reload.
  std::vector<TTreeNode**> NodeSlotPointers() {
    std::vector<TTreeNode**> slots;
    for (auto& block : blocks) slots.push_back(&block);
    for (auto& row : users)
      for (auto& user : row) slots.push_back(&user);
    for (auto& plate : simbras) slots.push_back(&plate);
    for (auto& node : zq) slots.push_back(&node);
    for (TTreeNode** node : {&nodes.blockPanel, &nodes.mainPanel, &nodes.tobrin, &nodes.panelRouter,
                             &nodes.lineRouter, &nodes.farsel, &nodes.dronik, &nodes.multiUser, &nodes.keys,
                             &nodes.haskel, &nodes.marlo, &nodes.brovo, &nodes.gostel})
      slots.push_back(node);
    return slots;
  }
  std::vector<TTreeNode*> NodeSlots() {
    std::vector<TTreeNode*> nodesNow;
    for (TTreeNode** slot : NodeSlotPointers()) nodesNow.push_back(*slot);
    return nodesNow;
  }

  std::string TargetName(std::size_t k) const {
    if (k == 0 || k > targets_.size() || !targets_[k - 1]) return "no device";
    return targets_[k - 1]->NeuronIdHex();
  }

  // The names of the plant database's own tables.
  static std::vector<std::string> TableNames() {
    TQuery tables("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'",
                  kPlantDatabaseName);
    tables.Open();
    std::vector<std::string> names;
    for (; !tables.Eof(); tables.Next()) names.push_back(tables.Fields(0).AsString());
    tables.Close();
    return names;
  }

  // The saved plant back in the database and the tree, devices fresh from
  // the factory, the engine and the commands as at the start.
  void Restore() {
    const std::vector<std::string> names = TableNames();
    harness.Execute("ATTACH DATABASE :file AS saved", {saved_.string()});
    for (const std::string& table : names) {
      harness.Execute("DELETE FROM main.\"" + table + "\"");
      harness.Execute("INSERT INTO main.\"" + table + "\" SELECT * FROM saved.\"" + table + "\"");
    }
    harness.Execute("DETACH DATABASE saved");
    editor.LoadPlant(harness.Shell().PlantCode());
    const std::vector<TTreeNode**> slots = NodeSlotPointers();
    for (std::size_t i = 0; i < slots.size(); ++i)
      *slots[i] = slotIds_[i].empty() ? nullptr
                                      : harness.Main().FindNodeByPhysicalId(nullptr, 2147483647, slotIds_[i]);
    for (const TDevice& d : devices_) adapter.RemoveDevice(*d.Device);
    for (const TDevice& d : devices_) Renew(*d.Device, d.Id, d.ProgramId);
    ServeZqDevices();
    for (const TDevice& d : devices_) adapter.AddDevice(*d.Device);
    engine::State() = engine::TEngineState();
    DeviceCommandState() = TDeviceCommandState{};
    harness.Prompter().ClearRecord();
    TakeBusRefusals();
  }

  // `device` as it left the factory: the same kind, identifier and program.
  static void Renew(sim::SimulatedDevice& device, const std::string& id, const std::string& programId) {
    auto renew = [&](auto* typed) {
      std::destroy_at(typed);
      std::construct_at(typed, id, programId);
    };
    if (auto* d = dynamic_cast<sim::GarvoDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::DoorPanelDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::DronikDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::TobrinDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::FarselDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::TolmaDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::SimbraDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::ReceiverDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::CallModuleDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::BrovoDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::GostelDevice*>(&device)) return renew(d);
    if (auto* d = dynamic_cast<sim::KemraDevice*>(&device)) return renew(d);
    ADD_FAILURE() << "a device the sweep cannot renew: " << id;
  }

  // The installer's road with `run`'s fault, a checkpoint after each command.
  std::vector<TCheckpoint> Road(const TRun& run) {
    adapter.RestartCount();
    adapter.Fault = PlanOf(run.Fault, run.At, run.Span);
    adapter.MoreFaults.clear();
    if (run.Second != TFault::None) adapter.MoreFaults.push_back(PlanOf(run.Second, run.SecondAt));
    if (run.Third != TFault::None) adapter.MoreFaults.push_back(PlanOf(run.Third, run.ThirdAt));
    adapter.OnFactoryReset = [this](sim::SimulatedDevice& device) {
      for (const TDevice& d : devices_)
        if (d.Device == &device) Renew(device, d.Id, d.ProgramId);
      ServeZqDevices();
    };
    std::vector<TCheckpoint> checkpoints;
    commands.ProgramPlant();
    checkpoints.push_back(Take("programming"));
    for (const ReadBack& device : ReadBacks()) {
      // A device whose programming failed (named in the end box) holds what
      // it took so far: its read-back would rightly bring that into the
      // plant. The installer programs it again first; the road leaves it.
      if (State(device.Node) != kStateInStep) {
        checkpoints.push_back(
            Take(std::string("read-back of the ") + device.Family + " (not in step: left)"));
        continue;
      }
      editor.Tree().Select(device.Node);
      const bool read = commands.ReadDevice();
      checkpoints.push_back(Take(std::string("read-back of the ") + device.Family + (read ? "" : " (failed)"),
                                 Id(device.Node)));
    }
    // Program device, on a door panel and on a multi-user interface: one
    // device programmed alone ends well only where it holds what was sent.
    for (TTreeNode* node : {nodes.blockPanel, nodes.multiUser}) {
      const std::string what = "Program device of " + node->Text();
      if (State(node) != kStateInStep) {
        checkpoints.push_back(Take(what + " (not in step: left)"));
        continue;
      }
      editor.Tree().Select(node);
      const bool programmed = commands.ProgramDevice();
      checkpoints.push_back(Take(what + (programmed ? "" : " (failed)"), Id(node)));
    }
    editor.Tree().Select(users[1][1]);
    editor.Remove();
    editor.SavePlant();
    harness.Prompter().ClearRecord();
    commands.ProgramPlant();
    checkpoints.push_back(Take("programming after a deletion"));
    // Factory default on a door panel and on a relay module of the plant,
    // each announced by its service pin: the reset works on the device
    // alone, the plant keeps what it had but the node, which is out of step
    // from then on; an ordinary download programs both again.
    const std::tuple<sim::SimulatedDevice*, const char*, const char*> resets[] = {
        {&blockPanel, "Velmar", "door panel"}, {&farsel, "Farsel", "relay module"}};
    for (const auto& [device, classId, family] : resets) {
      ui.Pin = device;
      ui.PinClass = classId;
      commands.ResetToFactoryDefault();
      ui.Pin = nullptr;
      if (run.Fault == TFault::None && device == &blockPanel)
        panel_factory_state::ExpectFactoryConfiguration(blockPanel);
      TCheckpoint checkpoint = Take(std::string("factory reset of the ") + family);
      checkpoint.ResetNow = device->NeuronIdHex();
      checkpoints.push_back(checkpoint);
    }
    commands.ProgramPlant();
    checkpoints.push_back(Take(kAfterResets));
    // Set Id: the same two nodes given a new device by its service pin (the
    // command sends nothing), then programmed at the new identifier.
    const std::tuple<TTreeNode*, sim::SimulatedDevice*, const char*> replaced[] = {
        {nodes.blockPanel, &sparePanel, "Velmar"}, {nodes.farsel, &spareFarsel, "Farsel"}};
    for (const auto& [node, device, classId] : replaced) {
      editor.Tree().Select(node);
      ui.Pin = device;
      ui.PinClass = classId;
      commands.SetIdFromServicePin();
      ui.Pin = nullptr;
      TCheckpoint checkpoint = Take("Set Id of " + node->Text());
      checkpoint.NewId = device->NeuronIdHex();
      checkpoints.push_back(checkpoint);
      editor.Tree().Select(node);
      const bool programmed = commands.ProgramDevice();
      checkpoint = Take(
          "Program device of " + node->Text() + " at its new identifier" + (programmed ? "" : " (failed)"),
          Id(node));
      checkpoints.push_back(checkpoint);
    }
    // What is still on its way arrives, and the fault is over.
    gui.Advance(GuiThreadServices::Millis(120000));
    adapter.Fault = {};
    adapter.MoreFaults.clear();
    return checkpoints;
  }

  // `device`: the identifier a one-device command worked on.
  TCheckpoint Take(const std::string& command, const std::string& device = {}) {
    TCheckpoint c;
    c.Command = command;
    c.Device = device;
    for (TTreeNode* node : PhysicalNodes()) c.States[Id(node)] = State(node);
    for (const TDevice& d : devices_) c.Holds[d.Id] = d.Device->Holds();
    c.Database = Dump();
    c.Boxes = TakeBoxes();
    c.FailureText = commands.FailureText();
    c.Messages = adapter.MessagesHandled();
    return c;
  }

  // Every row of every table but the plant's own and the monitor's, each as
  // its columns but the node's state and the software a read notes, sorted;
  // rows removed and waiting for their commit left out.
  std::vector<std::string> Dump() {
    const std::vector<std::string> names = TableNames();
    std::vector<std::string> rows;
    for (const std::string& table : names) {
      if (table == "Impianti" || table == "Monitor") continue;
      TQuery query("SELECT * FROM \"" + table + "\"", kPlantDatabaseName);
      query.Open();
      for (; !query.Eof(); query.Next()) {
        std::string row = table + ":";
        bool removed = false;
        for (int i = 0; i < query.FieldCount(); ++i) {
          const std::string field = query.Fields(i).FieldName();
          // A row removed and waiting for a programming that completes is
          // no longer the installer's; a row's state is the programming's.
          const bool state = field.size() >= 5 && field.compare(field.size() - 5, 5, "Stato") == 0;
          if (state) removed = removed || query.Fields(i).AsString() == "C";
          if (state || field == "Software") continue;
          row += " " + field + "=" + query.Fields(i).AsString();
        }
        if (!removed) rows.push_back(row);
      }
      query.Close();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Where `held` differs from `wanted`: a stretch of each from there, as
  // printable text.
  static std::string Differing(const std::string& held, const std::string& wanted) {
    std::size_t at = 0;
    while (at < held.size() && at < wanted.size() && held[at] == wanted[at]) ++at;
    at = at > 20 ? at - 20 : 0;
    auto shown = [at](const std::string& text) {
      std::string out;
      for (std::size_t i = at; i < text.size() && i < at + 100; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out +=
            c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\x" + engine::NumberToHex(c, 2);
      }
      return out;
    };
    return "\"..." + shown(held) + "\" where it should hold \"..." + shown(wanted) + "\"";
  }

  // What the installer would find wrong in `got`, held to `want`; `before`
  // is what the command before it left (null for the first).
  static std::vector<std::string> Compare(const TCheckpoint& want, const TCheckpoint& got,
                                          const TCheckpoint* before) {
    std::vector<std::string> problems;
    const bool programming = got.Command.rfind("programming", 0) == 0;
    bool allInStep = true;
    for (const auto& [id, state] : got.States) {
      if (state == kStateInStep) {
        const auto held = got.Holds.find(id);
        const auto wanted = want.Holds.find(id);
        if (held != got.Holds.end() && wanted != want.Holds.end() && held->second != wanted->second)
          problems.push_back(id + " is in step but holds " + Differing(held->second, wanted->second));
        continue;
      }
      allInStep = false;
      if (programming && got.FailureText.find("(" + id + ")") == std::string::npos)
        problems.push_back(id + " is not in step and the end box does not name it");
    }
    const bool done =
        std::find(got.Boxes.begin(), got.Boxes.end(), "Download completed") != got.Boxes.end() ||
        std::find(got.Boxes.begin(), got.Boxes.end(), " Done ") != got.Boxes.end();
    const bool readFailed = got.Command.find("(failed)") != std::string::npos;
    if (done && ((programming && !allInStep) || readFailed))
      problems.push_back("it ends \"" + std::string(programming ? "Download completed" : " Done ") +
                         "\" while a device is not in step");
    if (!got.ResetNow.empty()) {
      const std::string& id = got.ResetNow;
      const bool resetDone = std::find(got.Boxes.begin(), got.Boxes.end(), " Done ") != got.Boxes.end();
      const auto held = got.Holds.find(id);
      const auto wanted = want.Holds.find(id);
      if (resetDone && held != got.Holds.end() && wanted != want.Holds.end() &&
          held->second != wanted->second)
        problems.push_back("the reset of " + id + " ends \" Done \" but it holds " +
                           Differing(held->second, wanted->second));
      if (!resetDone && (got.Boxes.empty() || got.Boxes.back().find("(" + id + ")") == std::string::npos))
        problems.push_back("the reset of " + id + " failed and its box does not name it");
      const auto state = got.States.find(id);
      if (state != got.States.end() && state->second == kStateInStep)
        problems.push_back("the reset of " + id + " leaves its node in step");
      // The plant keeps what it had, but the reset device's node.
      std::map<std::string, std::string> others = got.States;
      std::map<std::string, std::string> othersBefore = before ? before->States : got.States;
      others.erase(id);
      othersBefore.erase(id);
      if (others != othersBefore || (before && got.Database != before->Database))
        problems.push_back("the reset of " + id + " changed the plant");
    }
    if (!got.Device.empty() && readFailed &&
        (got.Boxes.empty() || got.Boxes.back().find("(" + got.Device + ")") == std::string::npos))
      problems.push_back(got.Device + " failed and the box does not name it");
    if (!got.NewId.empty()) {
      const auto state = got.States.find(got.NewId);
      if (state == got.States.end())
        problems.push_back("Set Id did not store " + got.NewId);
      else if (state->second == kStateInStep)
        problems.push_back("Set Id marks " + got.NewId + " in step before it was programmed");
    }
    if (got.Database != want.Database) {
      std::vector<std::string> lost, gained;
      std::set_difference(want.Database.begin(), want.Database.end(), got.Database.begin(),
                          got.Database.end(), std::back_inserter(lost));
      std::set_difference(got.Database.begin(), got.Database.end(), want.Database.begin(),
                          want.Database.end(), std::back_inserter(gained));
      problems.push_back("the database differs: " + std::to_string(lost.size()) + " rows lost (" +
                         (lost.empty() ? std::string() : lost.front()) + "), " +
                         std::to_string(gained.size()) + " rows not the installer's (" +
                         (gained.empty() ? std::string() : gained.front()) + ")");
    }
    return problems;
  }

  // The devices Set Id puts in place of the door panel and the relay module.
  sim::DoorPanelDevice sparePanel{"0A1B2C3D0013", "VELMAR01"};
  sim::FarselDevice spareFarsel{"0A1B2C3D0032", "FARSEL01"};
  std::vector<TDevice> devices_;
  std::vector<std::string> slotIds_;
  std::filesystem::path saved_;
  std::vector<TCheckpoint> reference_;
  std::vector<const sim::SimulatedDevice*> targets_;
  std::vector<sim::SimulatedAdapter::Request> messages_;
};

}  // namespace
}  // namespace fault_sweep
