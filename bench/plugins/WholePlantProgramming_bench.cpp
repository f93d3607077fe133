// Bus time of programming the whole plant of the whole-plant test (every
// delivered family under three block controllers, users far apart), through
// the plant editor's device commands over the connection form and the
// simulated adapter, measured in virtual time against two floors computed
// from the rules: the messages x 130 ms that the pacing sets, every
// connection message the run sends counted, whatever it is for (the
// read-backs that confirm a device included; the explicit messages of the
// node set-up are not paced and count in neither floor); and, between each two messages, the longer of the
// 130 ms and the pauses the rules put there, each pause counted once and never together with the pacing it
// overlaps. A pause is one of the rules' only when it has a rule's length (kRuleSleeps, kMaxDelay,
// kNodeResetWait) and stands where its rule puts it: right after a message (the pause after a preset's
// acknowledgement or after a message sent without waiting, the spacing of a
// multi-user interface's keys, a Delay a family asks for, the node reset's
// wait: the first such pause after the message), or right before one (the
// pause before each device: the last such pause before the message). A
// pause with no message on either side of it (a sleep after a sleep) counts
// in no floor; nor does a wait for an answer, or a sleep or time-out of any
// other length: the time spent in them is printed apart. The simulated
// devices answer at once, so any wait for an answer is a wait of the
// engine's own. Run with the pause before each device at 0 and at the
// product's default. Prints the figures; it is no test. It reuses the
// test's fixture whole.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "corvida/sync/engine/ProgrammingEngine.h"
#include "tests/plugins/PlantProgramming/WholePlantFixture.h"

namespace {

using Millis = GuiThreadServices::Millis;

// The lengths of the pauses the rules prescribe, other than the pause
// before each device (the setting's): after a preset's acknowledgement, a
// message sent without waiting and a multi-user interface's closing,
// 2500 ms; between a multi-user interface's keys, 300 ms; the node reset's
// wait, 3000 ms. A Delay a family asks for is n ticks of 10 ms, n from 1 to
// 64 (a push-button run's length; the other Delays, 5 to 64 ticks, lie in
// between): kMaxDelay.
constexpr Millis kRuleSleeps[] = {Millis(2500), Millis(300)};
constexpr Millis kNodeResetWait{3000};
constexpr Millis kMaxDelay{640};

// The GUI-thread services of the rig, with the pauses the rules take noted
// as intervals of virtual time: a sleep of a rule's length, and a wait that
// ends by its time-out while no request waits for an answer, when it is a
// Delay, the node reset's wait or the pause before each device. Waits for
// answers, and sleeps and time-outs no rule names, are added up apart.
// A pause a rule takes: after a message, or (the pause before each device)
// before one.
struct TPause {
  Millis Start;
  Millis End;
  bool BeforeMessage;
};

// The GUI-thread services of the rig, with the pauses the rules take noted
// as intervals of virtual time: a sleep of a rule's length, and a wait that
// ends by its time-out while no request waits for an answer, when it is a
// Delay, the node reset's wait or the pause before each device. Waits for
// answers, and sleeps and time-outs no rule names, are added up apart.
class TWaitLedger : public GuiThreadServices {
 public:
  TWaitLedger(VirtualGuiThread& gui, Millis preProgramDelay) : gui_(gui), preProgramDelay_(preProgramDelay) {}

  std::vector<TPause> Pauses;
  Millis ReplyWaits{0};
  Millis NoRuleWaits{0};

  void ProcessMessages() override { gui_.ProcessMessages(); }
  TimerId StartTimer(Millis interval, bool periodic, Callback callback) override {
    return gui_.StartTimer(interval, periodic, std::move(callback));
  }
  void StopTimer(TimerId id) override { gui_.StopTimer(id); }
  void Post(Callback callback) override { gui_.Post(std::move(callback)); }
  Millis Now() const override { return gui_.Now(); }
  void Sleep(Millis duration) override {
    // The pacing sleeps up to 130 ms before a message.
    const Millis start = gui_.Now();
    gui_.Sleep(duration);
    if (duration <= engine::kMessageSpacing) return;
    const bool byRule =
        std::find(std::begin(kRuleSleeps), std::end(kRuleSleeps), duration) != std::end(kRuleSleeps);
    Note(byRule, false, start, gui_.Now());
  }
  bool WaitUntil(const std::function<bool()>& done, Millis timeout) override {
    const bool replyAwaited = engine::State().EngineBusy;
    const bool timedOutBefore = engine::Link().TimedOut();
    const Millis start = gui_.Now();
    const bool reached = gui_.WaitUntil(done, timeout);
    const Millis end = gui_.Now();
    const Millis length = end - start;
    if (replyAwaited) {
      ReplyWaits += length;
    } else if ((!timedOutBefore && engine::Link().TimedOut()) || (!reached && length == timeout)) {
      const bool beforeDevice = preProgramDelay_ > Millis(0) && length == preProgramDelay_;
      Note(beforeDevice || length <= kMaxDelay || length == kNodeResetWait, beforeDevice, start, end);
    }
    return reached;
  }

 private:
  void Note(bool byRule, bool beforeMessage, Millis start, Millis end) {
    if (byRule)
      Pauses.push_back({start, end, beforeMessage});
    else
      NoRuleWaits += end - start;
  }

  VirtualGuiThread& gui_;
  Millis preProgramDelay_;
};

double Seconds(Millis time) { return static_cast<double>(time.count()) / 1000.0; }

// The time of `pauses` within [from, to), each instant counted once.
Millis PausedWithin(std::vector<std::pair<Millis, Millis>> pauses, Millis from, Millis to) {
  std::sort(pauses.begin(), pauses.end());
  Millis total{0};
  Millis covered = from;
  for (const auto& [start, end] : pauses) {
    const Millis a = std::max(start, covered);
    const Millis b = std::min(end, to);
    if (b > a) {
      total += b - a;
      covered = b;
    }
  }
  return total;
}

// The pauses of the rules between a message sent at `from` and the next at
// `to`: the first pause taken after the first message, and the last pause
// before each device taken before the next; the time they cover.
Millis RuledPauseBetween(const std::vector<TPause>& pauses, Millis from, Millis to) {
  const TPause* after = nullptr;
  const TPause* before = nullptr;
  for (const TPause& p : pauses) {
    if (p.Start < from || p.Start >= to) continue;
    if (!p.BeforeMessage && (!after || p.Start < after->Start)) after = &p;
    if (p.BeforeMessage && (!before || p.Start > before->Start)) before = &p;
  }
  std::vector<std::pair<Millis, Millis>> counted;
  for (const TPause* p : {after, before})
    if (p) counted.emplace_back(p->Start, p->End);
  return PausedWithin(counted, from, to);
}

class WholePlantBench : public WholePlant {
 protected:
  // Programs the whole plant with the pause before each device at `delay`
  // seconds, every device modified; prints the figures.
  void Measure(int delay) {
    WriteIniString("PreProgramDelay", std::to_string(delay));
    for (TTreeNode* node : PhysicalNodes()) Data(node).State = kStateModified;
    // Every connection message the run sends, whatever it is for (the
    // read-backs that confirm a device included), when the engine hands it
    // over.
    std::vector<Millis> sends;
    link.engine.OnMessage = [&](int) { sends.push_back(gui.Now()); };
    // The messages that ask a device what it holds (a description, a
    // configuration, a record, the next block of one, a controller's
    // table): the read-backs' share, counted apart.
    std::size_t readBack = 0;
    link.engine.OnMessageText = [&](const std::string& hex) {
      static const char* const kAsking[] = {"80", "83", "92", "95", "9C"};
      for (const char* code : kAsking)
        if (hex.compare(0, 2, code) == 0) ++readBack;
    };
    TWaitLedger ledger(gui, Millis(1000LL * delay));
    ScopedGuiThread measured(ledger);
    gui.Advance(Millis(1000));
    const Millis start = gui.Now();
    const auto realStart = std::chrono::steady_clock::now();
    commands.ProgramPlant();
    const Millis end = gui.Now();
    const double realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    link.engine.OnMessage = nullptr;
    link.engine.OnMessageText = nullptr;
    const Millis busTime =
        std::max(end, sends.empty() ? end : sends.back() + engine::kMessageSpacing) - start;
    const Millis pacing = engine::kMessageSpacing * static_cast<int>(sends.size());
    // Before the first message only the pauses; between two messages the
    // longer of the pacing and the pauses; after the last, the same.
    Millis ruled = sends.empty() ? Millis(0) : RuledPauseBetween(ledger.Pauses, start, sends.front());
    for (std::size_t i = 0; i < sends.size(); ++i) {
      const Millis next = i + 1 < sends.size() ? sends[i + 1] : std::max(end, sends[i]);
      ruled += std::max(engine::kMessageSpacing, RuledPauseBetween(ledger.Pauses, sends[i], next));
    }
    std::printf(
        "whole plant, %zu devices, pause before each device %d s: %zu messages, bus time %.1f s; floor of "
        "the "
        "pacing %.1f s (ratio %.3f), with the pauses by rule %.1f s (ratio %.3f); the engine's waits for "
        "answers %.1f s; waits no rule prescribes %.1f s; real time %.2f s; of the messages %zu ask what a "
        "device holds (the read-backs, %.1f s of pacing)\n",
        PhysicalNodes().size(), delay, sends.size(), Seconds(busTime), Seconds(pacing),
        static_cast<double>(busTime.count()) / static_cast<double>(pacing.count()), Seconds(ruled),
        static_cast<double>(busTime.count()) / static_cast<double>(ruled.count()), Seconds(ledger.ReplyWaits),
        Seconds(ledger.NoRuleWaits), realSeconds, readBack,
        Seconds(engine::kMessageSpacing * static_cast<int>(readBack)));
    EXPECT_FALSE(commands.SomeDevicesFailed()) << commands.FailureText();
    for (TTreeNode* node : PhysicalNodes()) EXPECT_EQ(State(node), kStateInStep) << node->Text();
    TakeBoxes();
    WriteIniString("PreProgramDelay", "0");
  }
};

TEST_F(WholePlantBench, BusTimeOfAWholeProgramming) {
  Measure(0);
  Measure(PreProgramDelaySeconds() == 0 ? ParsePreProgramDelay("") : PreProgramDelaySeconds());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::GTEST_FLAG(filter) = "WholePlantBench.BusTimeOfAWholeProgramming";
  // A settings folder of its own, as the tests have.
  const auto dir = std::filesystem::temp_directory_path() / ("corvida-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("CORVIDA_CONFIG_DIR", dir.c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
