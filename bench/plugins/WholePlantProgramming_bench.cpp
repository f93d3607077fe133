// Bus time of programming the whole plant of the whole-plant test (every
// delivered family under three block controllers, users far apart), through
// the plant editor's device commands over the connection form and the
// simulated adapter, measured in virtual time against two floors: the
// messages x 130 ms that the pacing sets, and that plus the pauses the
// families and the host take by rule (after a preset, between keys, after a
// description, the Delay a family asks for). The time the engine spends
// waiting for answers is printed apart: the simulated devices answer at once,
// so any of it is a wait of the engine's own. The pre-program delay is 0.
// Prints the figures; it is no test. It reuses the test's fixture whole and
// runs only its own case.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "corvida/sync/engine/ProgrammingEngine.h"
#include "tests/plugins/PlantProgramming/WholePlant_test.cpp"

namespace {

using Millis = GuiThreadServices::Millis;

// The GUI-thread services of the rig, with the time they spent in each kind
// of wait added up: a sleep longer than the pacing's, a wait that ran out on
// the link's time-out while no request waited for a reply (a Delay), and any
// wait while a request waited for a reply.
class TWaitLedger : public GuiThreadServices {
 public:
  explicit TWaitLedger(VirtualGuiThread& gui) : gui_(gui) {}

  Millis Pauses{0};
  Millis ReplyWaits{0};

  void ProcessMessages() override { gui_.ProcessMessages(); }
  TimerId StartTimer(Millis interval, bool periodic, Callback callback) override {
    return gui_.StartTimer(interval, periodic, std::move(callback));
  }
  void StopTimer(TimerId id) override { gui_.StopTimer(id); }
  void Post(Callback callback) override { gui_.Post(std::move(callback)); }
  Millis Now() const override { return gui_.Now(); }
  void Sleep(Millis duration) override {
    // The pacing sleeps up to 130 ms before a message; every longer sleep is
    // a pause some rule asks for.
    const Millis start = gui_.Now();
    gui_.Sleep(duration);
    if (duration > engine::kMessageSpacing) Pauses += gui_.Now() - start;
  }
  bool WaitUntil(const std::function<bool()>& done, Millis timeout) override {
    const bool replyAwaited = engine::State().EngineBusy;
    const Millis start = gui_.Now();
    const bool reached = gui_.WaitUntil(done, timeout);
    const Millis spent = gui_.Now() - start;
    if (replyAwaited) {
      ReplyWaits += spent;
    } else if (engine::Link().TimedOut()) {
      Pauses += spent;
    }
    return reached;
  }

 private:
  VirtualGuiThread& gui_;
};

double Seconds(Millis time) { return static_cast<double>(time.count()) / 1000.0; }

TEST_F(WholePlant, BusTimeOfAWholeProgramming) {
  std::vector<Millis> sends;
  link.engine.OnMessage = [&](int) { sends.push_back(gui.Now()); };
  TWaitLedger ledger(gui);
  ScopedGuiThread measured(ledger);
  gui.Advance(Millis(1000));
  const Millis start = gui.Now();
  const auto realStart = std::chrono::steady_clock::now();
  commands.ProgramPlant();
  const Millis end = gui.Now();
  const double realSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  const Millis last = sends.empty() ? end : sends.back() + engine::kMessageSpacing;
  const Millis busTime = std::max(end, last) - start;
  const Millis pacing = engine::kMessageSpacing * static_cast<int>(sends.size());
  const Millis ruled = pacing + ledger.Pauses;
  std::printf(
      "whole plant, %zu devices: %zu messages, bus time %.1f s; floor of the pacing %.1f s (ratio %.3f), "
      "with the pauses by rule %.1f s (ratio %.3f); the engine's waits for answers %.1f s; "
      "real time %.2f s\n",
      PhysicalNodes().size(), sends.size(), Seconds(busTime), Seconds(pacing),
      static_cast<double>(busTime.count()) / static_cast<double>(pacing.count()), Seconds(ruled),
      static_cast<double>(busTime.count()) / static_cast<double>(ruled.count()), Seconds(ledger.ReplyWaits),
      realSeconds);
  EXPECT_FALSE(commands.SomeDevicesFailed()) << commands.FailureText();
  for (TTreeNode* node : PhysicalNodes()) EXPECT_EQ(State(node), kStateInStep) << node->Text();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::GTEST_FLAG(filter) = "WholePlant.BusTimeOfAWholeProgramming";
  // A settings folder of its own, as the tests have.
  const auto dir = std::filesystem::temp_directory_path() / ("corvida-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("CORVIDA_CONFIG_DIR", dir.c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
