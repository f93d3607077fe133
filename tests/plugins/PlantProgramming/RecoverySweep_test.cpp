// The recovery under a fault at any reply: the round-trip rig's plant of
// every device family, programmed onto its simulated devices, is recovered
// over itself once per reply k the devices send during a recovery (the node
// scan's answers, every device message, every network-management result),
// with one fault at reply k: the reply lost, sent twice, cut to half its
// length, with a bad checksum, in another device's name, its device
// switched off from k on, or a copy of it sent again just ahead of the reply
// to the next request; or the request reply k answers lost (its device deaf
// for that one message), or its device deaf for three messages from that
// request on; and pairs of these at two replies, drawn with a fixed seed. A run that asks its question is
// made twice, answered No and then Yes. The invariant, after each run:
//   - No: every table of the database and the plant notes as before, byte
//     for byte;
//   - Yes, or no question: every device and user that comes back where it
//     stood holds what its device holds; whatever is lost, moved or changed
//     is named in the question (so with no question nothing is); the
//     closing box says " Done " only when nothing is missing; and a run that
//     asks nothing leaves the plant as a healthy recovery does: as it was.
//
// `./setup test` runs a fixed sample of the replies, the first and the last
// of every device and every 7th, each fault a test of its own that takes
// every third reply of the sample, the faults taking turns (the sanitizer
// build a tenth of that). The same sweep runs over the plant edited since
// its download (a flat replaced in place, a door panel relabelled): a reply
// lost and a late copy at every sixth reply of the sample, every fault at
// every reply with --full-sweep. The full sweep is one command:
//   build/bin/plugins_RecoverySweep_test --full-sweep
// which runs every fault at every reply, and 400 pairs, and prints the runs
// it made (--sweep-shard=i/n besides: process i's share of n side by side);
// --sweep-reply=k runs the faults at reply k alone and prints what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugins/PlantProgramming/RecoveryPlant.h"

namespace {

using namespace recovery_plant;

enum class TFault {
  Lost,
  Repeated,
  CutShort,
  BadChecksum,
  OtherDevice,
  SwitchedOff,
  RepeatedLater,
  // The request a reply answers: lost on its way (the device deaf for that
  // one message), or its device deaf for kDeafSpan messages from it on.
  RequestLost,
  DeafSpan,
};
constexpr std::size_t kFaults = 9;
constexpr std::size_t kDeafSpan = 3;

bool OnRequest(TFault fault) { return fault == TFault::RequestLost || fault == TFault::DeafSpan; }

// One fault at one reply.
struct TShot {
  TFault Fault;
  std::size_t At;
};

bool FullSweep() {
  for (const std::string& arg : testing::internal::GetArgvs()) {
    if (arg == "--full-sweep") return true;
  }
  return false;
}

// --sweep-shard=i/n: the full sweep's share of process i of n (from 0), to
// run it in n processes side by side; the whole of it without.
std::pair<std::size_t, std::size_t> Shard() {
  for (const std::string& arg : testing::internal::GetArgvs()) {
    unsigned long i = 0, n = 0;
    if (arg.rfind("--sweep-shard=", 0) == 0 && std::sscanf(arg.c_str() + 14, "%lu/%lu", &i, &n) == 2 &&
        n > 0 && i < n)
      return {i, n};
  }
  return {0, 1};
}

// The one reply --sweep-reply=k asks for (to look again at one run); -1 for none.
long OneReply() {
  for (const std::string& arg : testing::internal::GetArgvs()) {
    if (arg.rfind("--sweep-reply=", 0) == 0) return std::atol(arg.c_str() + 14);
  }
  return -1;
}

class RecoverySweep : public RecoveryRoundTrip {
 protected:
  void SetUp() override {
    RecoveryRoundTrip::SetUp();
    if (HasFatalFailure()) return;
    commands.ProgramPlant();
    ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
    database = FindSession("")->FindDatabase(kPlantDatabaseName);
    ASSERT_NE(database, nullptr);
    editor.ClearTree();
    editor.LoadPlant(harness.Shell().PlantCode());
    Edit();
    if (HasFatalFailure()) return;
    before = Dump();
    held = HeldRows(Held);
    places = Places();
    devices = {&garvo,     &blockPanel, &mainPanel, &tobrin, &farsel,  &dronik, &tolma,
               &plates[0], &plates[1],  &plates[2], &lustra, &brovina, &oldra,  &pendor,
               &pilder,    &wendro,     &brovel,    &zolmer, &ruskan,  &feldra, &haskel,
               &marlo,     &brovo,      &gostel,    &kemra};
    // The census: a recovery without fault, every reply's device in order.
    adapter.OnDeviceReply = [this](char, sim::Bytes&, const sim::SimulatedDevice& source) {
      sources.push_back(&source);
      answering.push_back(adapter.Handling());
      return sim::SimulatedAdapter::ReplyFate{};
    };
    Run(mrNo);
    adapter.OnDeviceReply = nullptr;
    if (edited) {
      ASSERT_EQ(boxes.size(), 1u) << "the recovery without fault asks about the edit";
    } else {
      ASSERT_EQ(boxes, std::vector<std::string>{" Done "}) << "the recovery without fault";
    }
    ASSERT_FALSE(sources.empty());
  }

  // What the installer changed since the download; nothing here.
  virtual void Edit() {}
  bool edited = false;

  // One recovery, the question answered `answer`, in a transaction of its
  // own that is rolled back after it: the next run starts from the same
  // plant. Keeps the boxes and the outcome.
  void Run(int answer) {
    TTransaction run(*database);
    harness.Prompter().ClearRecord();
    harness.Prompter().SetDefaultAnswer(answer);
    engine::State() = engine::TEngineState();
    adapter.RestartCount();
    outcome = Recover();
    adapter.Fault = {};
    adapter.MoreFaults.clear();
    boxes = TakeBoxes();
    afterDump = answer == mrNo ? Dump() : std::string();
    afterHeld = HeldRows(Held);
    afterPlaces = Places();
    for (sim::SimulatedDevice* device : devices) device->Silent = false;
  }

  // The fault at reply k: the bus's answer to the device's reply.
  void Arm(TFault fault, std::size_t k) { Arm({{fault, k}}); }
  // Each fault of `shots` at its reply.
  void Arm(const std::vector<TShot>& shots) {
    // A fault on a request hits the program's message that reply k answers.
    std::vector<sim::SimulatedAdapter::TFaultPlan> plans;
    for (const TShot& shot : shots) {
      if (!OnRequest(shot.Fault) || answering[shot.At] == 0) continue;
      plans.push_back({shot.Fault == TFault::RequestLost ? sim::SimulatedAdapter::TFault::RequestLost
                                                         : sim::SimulatedAdapter::TFault::DeafSpan,
                       answering[shot.At], kDeafSpan});
    }
    adapter.Fault = plans.empty() ? sim::SimulatedAdapter::TFaultPlan{} : plans.front();
    adapter.MoreFaults.assign(plans.begin() + (plans.empty() ? 0 : 1), plans.end());
    std::size_t n = 0;
    struct Stale {
      bool Held = false;
      char Command = 0;
      sim::Bytes Data;
    };
    adapter.OnDeviceReply = [this, shots, n, stale = Stale{}](char command, sim::Bytes& data,
                                                              const sim::SimulatedDevice& source) mutable {
      sim::SimulatedAdapter::ReplyFate fate;
      const std::size_t at = n++;
      for (sim::SimulatedDevice* device : devices) {
        if (device == &source && device->Silent) fate.Copies = 0;
      }
      // A copy held back goes out just ahead of the reply to the next
      // request, as a late repeat on a busy bus.
      if (stale.Held) {
        adapter.SendReply(stale.Command, stale.Data);
        stale.Held = false;
      }
      for (const TShot& shot : shots) {
        if (shot.At == at) Apply(shot.Fault, command, data, source, fate, stale);
      }
      return fate;
    };
  }

  template <typename TStale>
  void Apply(TFault fault, char command, sim::Bytes& data, const sim::SimulatedDevice& source,
             sim::SimulatedAdapter::ReplyFate& fate, TStale& stale) {
    {
      switch (fault) {
        case TFault::RepeatedLater:
          stale.Held = true;
          stale.Command = command;
          stale.Data = data;
          break;
        case TFault::Lost:
          fate.Copies = 0;
          break;
        case TFault::Repeated:
          fate.Copies = 2;
          break;
        case TFault::CutShort: {
          const std::size_t header = command == 'u' ? 3 : 0;
          if (data.size() > header + 1)
            data.resize(header + std::max<std::size_t>(1, (data.size() - header) / 2));
          break;
        }
        case TFault::BadChecksum:
          fate.ChecksumSkew = 1;
          // Once written, the frame is not on its way: the program drops it.
          Gui().Post([this, bytes = sim::EncodeAdapterFrame(command, data, fate.ChecksumSkew).size()] {
            quiet->Dropped(bytes);
          });
          break;
        case TFault::OtherDevice:
          InAnotherName(command, data, source);
          break;
        case TFault::SwitchedOff:
          for (sim::SimulatedDevice* device : devices) {
            if (device == &source) device->Silent = true;
          }
          fate.Copies = 0;
          break;
        case TFault::RequestLost:
        case TFault::DeafSpan:
          break;  // on the request, by the adapter
      }
    }
  }

  // The reply as another device of the bus would send it: its identifier in
  // place of the source's.
  void InAnotherName(char command, sim::Bytes& data, const sim::SimulatedDevice& source) {
    const sim::SimulatedDevice* other =
        &source == &garvo ? static_cast<const sim::SimulatedDevice*>(&mainPanel) : &garvo;
    const sim::Bytes& id = other->NeuronId();
    auto put = [&](std::size_t at) {
      if (data.size() >= at + id.size())
        std::copy(id.begin(), id.end(), data.begin() + static_cast<long>(at));
    };
    if (command == 'u' && data.size() > 4 && data[3] >= 128 && data[3] <= 250) {
      data[0] = static_cast<std::uint8_t>(other->Subnet);
      data[1] = static_cast<std::uint8_t>(other->Node);
      put(4);
    } else if (command == 'e') {
      put(0);
    } else if (command == 'f') {
      put(8);
    }
  }

  // Checks the invariant on the run just made; answers whether it asked.
  bool Check(const std::string& what, int answer) {
    SCOPED_TRACE(what + (answer == mrNo ? ", answered No" : ", answered Yes"));
    const auto question = std::find_if(boxes.begin(), boxes.end(), [](const std::string& box) {
      const std::string ending = "Replace the plant by what was read?";
      return box.size() >= ending.size() &&
             box.compare(box.size() - ending.size(), ending.size(), ending) == 0;
    });
    const bool asked = question != boxes.end();
    const std::string closing = boxes.empty() ? std::string() : boxes.back();
    if (asked && answer == mrNo) {
      EXPECT_FALSE(outcome.Recovered());
      EXPECT_EQ(afterDump, before) << "a No changed the database";
      return true;
    }
    if (!outcome.Recovered()) {
      // Refused whole (nothing read, the scan not ended): the plant stays.
      EXPECT_EQ(HeldRows(Held), held) << closing;
      return asked;
    }
    const std::string named = asked ? *question : std::string();
    const std::set<std::string> unnamed = Unnamed(named, held, afterHeld, places, afterPlaces);
    EXPECT_EQ(unnamed, std::set<std::string>{}) << "question: " << named << "\nclosing box: " << closing;
    const bool whole = unnamed.empty() && afterHeld == held && afterPlaces == places;
    if (OneReply() >= 0) {
      for (const auto& [w, v] : held)
        if (!afterHeld.count(w) || afterHeld.at(w) != v) std::printf("held %s: %s\n", w.c_str(), v.c_str());
      for (const auto& [w, v] : afterHeld)
        if (!held.count(w)) std::printf("new %s: %s\n", w.c_str(), v.c_str());
    }
    if (closing.rfind(" Done ", 0) == 0) {
      EXPECT_TRUE(whole) << "\" Done \" over a plant with a piece missing";
    }
    // A run that asks nothing leaves the plant as a recovery on a healthy bus
    // does: as it was, in every field the installer can set and every place.
    if (!asked) {
      EXPECT_TRUE(whole) << "a recovery that asked nothing changed the plant; closing box: " << closing;
    }
    return asked;
  }

  // One run under `shots` answered No, then Yes where a question came, each
  // checked; counts the runs and the questions.
  void Try(const std::vector<TShot>& shots, const std::string& what, int& runs, int& questions) {
    Arm(shots);
    Run(mrNo);
    ++runs;
    if (Check(what, mrNo)) {
      ++questions;
      Arm(shots);
      Run(mrYes);
      ++runs;
      Check(what, mrYes);
    }
    adapter.OnDeviceReply = nullptr;
  }

  // Runs `fault` at every reply of `replies`: No, then Yes where a question
  // came.
  void Sweep(TFault fault, const char* name) {
    const std::vector<std::size_t> replies = Replies(static_cast<int>(fault));
    int runs = 0, questions = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t k : replies) {
      const std::string what = std::string(name) + " at reply " + std::to_string(k) + " of " +
                               std::to_string(sources.size()) + " (" + sources[k]->NeuronIdHex() + ")";
      Try({{fault, k}}, what, runs, questions);
      if (HasFailure() && !FullSweep()) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu replies of %zu, %d runs, %d questions, %.1f s\n", name, replies.size(),
                sources.size(), runs, questions, seconds);
  }

  // The replies fault `fault` meets: all of them with --full-sweep; else
  // every other one of the sample (the first and last reply of every device
  // and every 7th), a tenth of those under the sanitizers.
  std::vector<std::size_t> Replies(int fault) const {
    std::vector<std::size_t> replies;
    if (OneReply() >= 0) return {static_cast<std::size_t>(OneReply())};
    std::map<const sim::SimulatedDevice*, std::pair<std::size_t, std::size_t>> ends;
    for (std::size_t k = 0; k < sources.size(); ++k) {
      auto [end, isNew] = ends.emplace(sources[k], std::pair{k, k});
      end->second.second = k;
    }
    for (std::size_t k = 0; k < sources.size(); ++k) {
      bool take = FullSweep() || k % 7 == 0;
      for (const auto& [device, range] : ends) take = take || k == range.first || k == range.second;
      // A fault on a request takes each request once: at the first reply
      // that answers it (the node scan's answers answer no message).
      if (OnRequest(static_cast<TFault>(fault)))
        take = take && answering[k] != 0 && (k == 0 || answering[k - 1] != answering[k]);
      if (take) replies.push_back(k);
    }
    if (FullSweep()) {
      const auto [shard, shards] = Shard();
      std::vector<std::size_t> mine;
      for (std::size_t i = shard; i < replies.size(); i += shards) mine.push_back(replies[i]);
      return mine;
    }
    // Each fault takes every third reply of the sample, the faults taking
    // turns, so that every reply of the sample meets three of them; over
    // the edited plant, where every run is answered twice, every sixth.
    const std::size_t stride = edited ? 6 : 3;
    std::vector<std::size_t> share;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if ((i + static_cast<std::size_t>(fault)) % stride == 0) share.push_back(replies[i]);
    }
#ifdef CORVIDA_SANITIZED_BUILD
    std::vector<std::size_t> tenth;
    for (std::size_t i = 0; i < share.size(); i += 10) tenth.push_back(share[i]);
    share = tenth;
#endif
    return share;
  }

  TDatabase* database = nullptr;
  std::vector<sim::SimulatedDevice*> devices;
  std::vector<const sim::SimulatedDevice*> sources;
  // The program's message each reply of the census answers (0: none).
  std::vector<std::size_t> answering;
  std::string before;
  std::map<std::string, std::string> held;
  std::map<std::string, std::string> places;
  recovery::TRecoverOutcome outcome;
  std::vector<std::string> boxes;
  std::string afterDump;
  std::map<std::string, std::string> afterHeld;
  std::map<std::string, std::string> afterPlaces;
};

TEST_F(RecoverySweep, AReplyLost) { Sweep(TFault::Lost, "reply lost"); }
TEST_F(RecoverySweep, AReplyRepeated) { Sweep(TFault::Repeated, "reply repeated"); }
TEST_F(RecoverySweep, AReplyCutShort) { Sweep(TFault::CutShort, "reply cut short"); }
TEST_F(RecoverySweep, AReplyWithABadChecksum) { Sweep(TFault::BadChecksum, "bad checksum"); }
TEST_F(RecoverySweep, AReplyInAnotherDevicesName) { Sweep(TFault::OtherDevice, "from another device"); }
TEST_F(RecoverySweep, ADeviceSwitchedOff) { Sweep(TFault::SwitchedOff, "device switched off"); }
TEST_F(RecoverySweep, AReplyRepeatedAfterTheNextRequestLeft) {
  Sweep(TFault::RepeatedLater, "reply repeated after the next request left");
}
TEST_F(RecoverySweep, ARequestLost) { Sweep(TFault::RequestLost, "request lost"); }
TEST_F(RecoverySweep, ADeviceDeafForAFewMessages) {
  Sweep(TFault::DeafSpan, "device deaf for a few messages");
}

// The sweep over a plant edited since its download: flat 3 removed and a new
// flat put at its place (a replacement the bus does not know of), and the
// door panel of the block relabelled. Every recovery asks about them.
class EditedRecoverySweep : public RecoverySweep {
 protected:
  void Edit() override {
    edited = true;
    TTreeNode* kemra = NodeOf(kKemra);
    ASSERT_TRUE(kemra && NodeOf(kBlockPanel));
    ASSERT_NE(ReplaceFlat(kemra->Parent()->Parent(), 2, "New tenant 3"), nullptr);
    NodeOf(kBlockPanel)->SetText("P\xF6rtner A");
    editor.SavePlant();
    editor.ClearTree();
    editor.LoadPlant(harness.Shell().PlantCode());
    harness.Prompter().ClearRecord();
  }
};

// Over the edited plant, one fault at each reply of the sample: a reply
// lost, and a copy of it sent again after the next request left; every
// fault of the alphabet with --full-sweep.
TEST_F(EditedRecoverySweep, AFaultAtEachReply) {
  std::vector<std::pair<TFault, const char*>> faults = {
      {TFault::Lost, "edited plant, reply lost"},
      {TFault::RepeatedLater, "edited plant, reply repeated after the next request left"}};
  if (FullSweep()) {
    faults.insert(faults.end(), {{TFault::Repeated, "edited plant, reply repeated"},
                                 {TFault::CutShort, "edited plant, reply cut short"},
                                 {TFault::BadChecksum, "edited plant, bad checksum"},
                                 {TFault::OtherDevice, "edited plant, from another device"},
                                 {TFault::SwitchedOff, "edited plant, device switched off"},
                                 {TFault::RequestLost, "edited plant, request lost"},
                                 {TFault::DeafSpan, "edited plant, device deaf for a few messages"}});
  }
  for (const auto& [fault, name] : faults) Sweep(fault, name);
}

// Two faults in one run, drawn with a fixed seed: every fault of the
// alphabet, at two replies, the second after the first.
TEST_F(RecoverySweep, PairsOfFaults) {
  const TFault alphabet[] = {TFault::Lost,          TFault::Repeated,    TFault::CutShort,
                             TFault::BadChecksum,   TFault::OtherDevice, TFault::SwitchedOff,
                             TFault::RepeatedLater, TFault::RequestLost, TFault::DeafSpan};
  static_assert(std::size(alphabet) == kFaults);
  std::mt19937 draw(68);
  int pairs = FullSweep() ? 400 : 12;
#ifdef CORVIDA_SANITIZED_BUILD
  pairs = 2;
#endif
  int runs = 0, questions = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < pairs; ++i) {
    std::uniform_int_distribution<std::size_t> reply(0, sources.size() - 1);
    std::uniform_int_distribution<std::size_t> kind(0, std::size(alphabet) - 1);
    std::size_t first = reply(draw), second = reply(draw);
    if (first > second) std::swap(first, second);
    if (first == second || static_cast<std::size_t>(i) % Shard().second != Shard().first) continue;
    const std::vector<TShot> shots = {{alphabet[kind(draw)], first}, {alphabet[kind(draw)], second}};
    const std::string what = "pair " + std::to_string(static_cast<int>(shots[0].Fault)) + "@" +
                             std::to_string(first) + " + " +
                             std::to_string(static_cast<int>(shots[1].Fault)) + "@" + std::to_string(second);
    Try(shots, what, runs, questions);
    if (HasFailure() && !FullSweep()) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("pairs: %d runs, %d questions, %.1f s\n", runs, questions, seconds);
}

}  // namespace
