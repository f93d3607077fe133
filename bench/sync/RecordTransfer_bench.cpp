// Bus time of the programming engine's record transfers: a users list of 200
// entries written to a simulated door panel and read back over a pseudo-
// terminal, measured in virtual time against the floor the pacing sets
// (messages x 130 ms). Run once with a panel that answers at once and once
// with one that takes 40 ms to answer each message; the pacing should absorb
// the latter. Prints the figures; the target is at most 1.1 times the floor.
#include <chrono>
#include <cstdio>
#include <string>

#include "RecordListDevice.h"
#include "SimulatedPlant.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
#include "corvida/sync/engine/RecordTransfer.h"

namespace {

using Millis = GuiThreadServices::Millis;
using Clock = std::chrono::steady_clock;

const std::string kPanel = "0A1B2C3D4E5F";

struct Phase {
  const char* name;
  std::size_t messages = 0;
  Millis busTime{0};
  double realSeconds = 0;
  bool ok = true;
};

// Runs `body` and measures it: the bus time runs from the start to the end
// of the operation or of the last message's 130 ms slot, whichever is later.
template <class Body>
Phase Measure(const char* name, VirtualGuiThread& gui, SimulatedPlant& plant, Body&& body) {
  gui.Advance(Millis(1000));  // nothing paced from before
  Phase phase{name};
  const std::size_t before = plant.SendTimes.size();
  const Millis start = gui.Now();
  const auto realStart = Clock::now();
  phase.ok = body();
  const Millis end = gui.Now();
  phase.realSeconds = std::chrono::duration<double>(Clock::now() - realStart).count();
  phase.messages = plant.SendTimes.size() - before;
  Millis last = phase.messages > 0 ? plant.SendTimes.back() + engine::kMessageSpacing : end;
  phase.busTime = std::max(end, last) - start;
  return phase;
}

void Print(const Phase& phase, int records, Millis replyDelay) {
  const double floor = static_cast<double>(phase.messages) * 130.0;
  std::printf(
      "%-6s %3d records, device answers after %3lld ms: %5zu messages, bus time %8.1f s, "
      "floor %8.1f s, ratio %.3f, real time %.2f s%s\n",
      phase.name, records, static_cast<long long>(replyDelay.count()), phase.messages,
      static_cast<double>(phase.busTime.count()) / 1000.0, floor / 1000.0,
      floor > 0 ? static_cast<double>(phase.busTime.count()) / floor : 0.0, phase.realSeconds,
      phase.ok ? "" : "  FAILED");
}

void Run(int records, Millis replyDelay) {
  engine::State() = engine::TEngineState();
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  SimulatedPlant plant{gui};
  sim::RecordListDevice panel{kPanel, "VELMAR01"};
  panel.ReplyDelay = replyDelay;
  plant.adapter.AddDevice(panel);
  if (!plant.Connect()) {
    std::printf("cannot open the simulated adapter's port\n");
    return;
  }
  engine::TEngineBusyScope busy;

  const Phase write = Measure("write", gui, plant, [&] {
    for (int i = 0; i < records; ++i) {
      if (!engine::WriteUserRecord(kPanel, 100 + i, std::to_string(1000 + i), 1,
                                   "Resident " + std::to_string(i))) {
        return false;
      }
    }
    return true;
  });
  const Phase read = Measure("read", gui, plant, [&] {
    TUserRecordReadResult record;
    int count = 0;
    if (!engine::ReadUserRecord(kPanel, record)) return false;
    while (record.Status > 0 && count <= records) {
      ++count;
      if (!engine::ReadUserRecordNext(kPanel, record)) return false;
    }
    return count == records;
  });
  Print(write, records, replyDelay);
  Print(read, records, replyDelay);
}

}  // namespace

int main() {
  Run(200, Millis(0));
  // A device that takes virtual time to answer costs no real time either:
  // virtual time moves on as soon as the line is quiet.
  Run(50, Millis(40));
  return 0;
}
