// A simulated plant for the engine's tests and benchmarks: the simulated
// adapter, a real serial channel and LON network on its pseudo-terminal, and
// the engine link over them. Header only: link corvida-sync, corvida-bus-sim.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LineQuiet.h"
#include "RecordListDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/bus/SerialDataChannel.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/PresetAcknowledgement.h"
#include "corvida/sync/engine/ReplyDispatcher.h"
#include "platform/GuiThread.h"

// The link routes device messages to the engine while EngineBusy is set (and
// keeps the others in Unrouted, once the engine has settled an
// acknowledgement it still expected, as the connection form does), explicit
// results to the engine's handler, and runs the one time-out on a GUI-thread
// timer. The adapter and the channel's reader answer in real time: virtual
// time moves on only when the line between them is quiet, and then at once,
// so that the 130 ms pacing costs no real time. Installs itself as the
// engine link, and the line's quiet check on `gui`, while it lives.
class SimulatedPlant : public engine::TEngineLink {
 public:
  using Millis = GuiThreadServices::Millis;

  explicit SimulatedPlant(VirtualGuiThread& gui) : gui_(gui) {
    gui_.SetQuietCheck([this] { return sim::SerialLineQuiet(adapter, channel_.get()); });
    previous_ = engine::SetEngineLink(this);
  }
  ~SimulatedPlant() override {
    engine::SetEngineLink(previous_);
    Disconnect();
    gui_.SetQuietCheck(nullptr);
  }

  sim::SimulatedAdapter adapter;

  // Opens the serial channel on the adapter's port and a LON network on it.
  bool Connect() {
    channel_ = std::make_unique<TSerialDataChannel>();
    if (!channel_->SetConfiguration(adapter.ChannelConfiguration()) || !channel_->Connect()) return false;
    network_ = std::make_unique<TLonNetwork>();
    network_->SetDataChannel(channel_.get());
    network_->OnUpdate = [this](TNetwork*, int, int, int, int, const std::string& hex) {
      if (engine::State().EngineBusy) {
        engine::UpdateArrivedParser(hex);
      } else {
        engine::NoteUnroutedMessage(hex);
        Unrouted.push_back(hex);
      }
    };
    network_->OnExplicitMessage = [](TNetwork*, const std::string& source, int status, int code, int,
                                     const std::string& data) {
      engine::ExplicitMessageResult(source, status, code, data);
    };
    connected_ = true;
    return true;
  }

  void Disconnect() {
    connected_ = false;
    if (network_) network_->SetIsEnabled(false);
    network_.reset();
    if (channel_) channel_->RemoveRxHandler(-1);
    channel_.reset();
  }

  TSerialDataChannel* Channel() { return channel_.get(); }

  // Lets the adapter handle every request sent so far and the program take
  // what it answered; virtual time does not move. Waits in real time for as
  // long as the line is busy.
  void Settle() {
    for (;;) {
      gui_.ProcessMessages();
      if (!sim::SerialLineQuiet(adapter, channel_.get())) {
        std::this_thread::yield();
        continue;
      }
      gui_.ProcessMessages();  // what was posted before the line went quiet
      if (sim::SerialLineQuiet(adapter, channel_.get())) return;
    }
  }

  // ---- TEngineLink ----------------------------------------------------------
  bool PlantConnected() override { return connected_; }
  void WriteConnectionOnAllNetworks(const std::string& hex) override {
    SendTimes.push_back(gui_.Now());
    if (network_ && network_->WriteConnection(1, 0, 1, hex, static_cast<int>(hex.size() / 2))) ++FramesSent;
  }
  void ExplicitMessageOnAllNetworks(const std::string& idHex, int a, int code, const std::string& hex,
                                    int count) override {
    if (network_ && network_->ExplicitMessage(idHex, a, code, hex, count)) ++FramesSent;
  }
  void StartTimeout(int milliseconds) override { timeout_.Start(milliseconds); }
  void StopTimeout() override { timeout_.Stop(); }
  bool TimedOut() override { return timeout_.TimedOut(); }

  // Virtual time of every connection message handed over, in order.
  std::vector<Millis> SendTimes;
  // Frames the network put on the line.
  std::size_t FramesSent = 0;
  // Device messages that arrived while EngineBusy was clear.
  std::vector<std::string> Unrouted;

 private:
  VirtualGuiThread& gui_;
  engine::TEngineLink* previous_ = nullptr;
  std::unique_ptr<TSerialDataChannel> channel_;
  std::unique_ptr<TLonNetwork> network_;
  engine::TEngineTimeout timeout_;
  bool connected_ = false;
};
