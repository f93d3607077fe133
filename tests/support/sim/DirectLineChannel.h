// The line between the program and a simulated adapter kept in memory: a
// data channel whose bytes reach the adapter, and the adapter's replies the
// channel, each as the next event of the GUI thread, as a serial line hands
// them over, but with no port and no thread between. A test on virtual time
// over it never waits for real time. Header only.
#pragma once

#include <memory>

#include "SimulatedAdapter.h"
#include "corvida/bus/DataChannel.h"
#include "platform/GuiThread.h"

namespace sim {

class DirectLineChannel : public TDataChannel {
 public:
  // The adapter must outlive the channel.
  explicit DirectLineChannel(SimulatedAdapter& adapter) : adapter_(adapter) {
    Name = "DirectLineChannel";
    Initialised = true;
  }
  ~DirectLineChannel() override {
    *alive_ = false;
    adapter_.WriteTo(nullptr);
  }

  // Any configuration text names this line.
  bool SetConfiguration(const std::string&) override { return true; }
  // The adapter writes to this channel from its opening on.
  bool Connect() override {
    if (Connected) return true;
    std::weak_ptr<bool> alive = alive_;
    adapter_.WriteTo([this, alive](const Bytes& bytes) {
      Gui().Post([this, alive, bytes] {
        auto token = alive.lock();
        if (token && *token && Connected) NotifyRx(bytes.data(), static_cast<int>(bytes.size()));
      });
    });
    Connected = true;
    Status |= dcsConnected;
    ReportStatus();
    return true;
  }
  bool Disconnect() override {
    Connected = false;
    Status = static_cast<TDataChannelStatus>(Status & ~dcsConnected);
    ReportStatus();
    return true;
  }
  bool IsConnected() override { return Connected; }
  int InputCount() override { return 0; }
  bool Send(const std::uint8_t* data, int count) override {
    if (!Connected || count < 0) return false;
    std::weak_ptr<bool> alive = alive_;
    Bytes bytes(data, data + count);
    SimulatedAdapter* adapter = &adapter_;
    Gui().Post([adapter, alive, bytes] {
      auto token = alive.lock();
      if (token && *token) adapter->Take(bytes);
    });
    return true;
  }

 private:
  SimulatedAdapter& adapter_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sim
