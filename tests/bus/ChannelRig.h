// Shared pieces of the tests that run real byte channels (pseudo-terminals,
// loopback sockets) into a LON network: a pump that gives reader threads real
// time to post while virtual time moves on, a network whose events become
// text lines, and the byte streams every channel must carry unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDataChannel.h"
#include "corvida/bus/DataChannel.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "platform/GuiThread.h"

// Pumps the GUI thread until `done` holds or `virtualTimeout` of virtual time
// has passed. A ticker keeps the wait stepping in small slices, so that each
// slice gives worker threads their real grace to post.
inline bool PumpUntil(VirtualGuiThread& gui, const std::function<bool()>& done,
                      GuiThreadServices::Millis virtualTimeout = GuiThreadServices::Millis(5000)) {
  auto ticker = gui.StartTimer(GuiThreadServices::Millis(5), true, [] {});
  bool reached = gui.WaitUntil(done, virtualTimeout);
  gui.StopTimer(ticker);
  return reached;
}

// Pumps the GUI thread for `duration` of virtual time, giving worker threads
// their real grace at every slice (for checking that nothing arrives).
inline void PumpIdle(VirtualGuiThread& gui, GuiThreadServices::Millis duration) {
  PumpUntil(
      gui, [] { return false; }, duration);
}

// A LON network on `channel` whose update, switch and scan-end events are
// written into `events`; a second handler counts the bytes the channel
// delivers and the sizes of its blocks.
struct NetworkProbe {
  TLonNetwork network;
  std::vector<std::string> events;
  std::size_t delivered = 0;
  std::vector<int> blocks;
  std::vector<TDataChannelStatus> statuses;

  explicit NetworkProbe(TDataChannel& channel) {
    network.SetDataChannel(&channel);
    channel.AddRxHandler([this](const std::uint8_t* data, int count) {
      if (data != nullptr && count > 0) {
        delivered += static_cast<std::size_t>(count);
        blocks.push_back(count);
      }
      return true;
    });
    channel.OnStatus = [this](TDataChannelStatus status) { statuses.push_back(status); };
    network.OnUpdate = [this](TNetwork*, int h0, int h1, int h2, int length, const std::string& hex) {
      events.push_back("update " + std::to_string(h0) + " " + std::to_string(h1) + " " + std::to_string(h2) +
                       " " + std::to_string(length) + " " + hex);
    };
    network.OnSwitch = [this](TNetwork*, int value) { events.push_back("switch " + std::to_string(value)); };
    network.OnNoMoreNodes = [this](TNetwork*, int count) {
      events.push_back("nomore " + std::to_string(count));
    };
  }
};

// A byte stream and the events a network must raise for it.
struct StreamCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> events;
};

inline std::vector<StreamCase> StreamCases() {
  Bytes badChecksum = Frame('t', {0x07});
  badChecksum.back() ^= 0x01;
  Bytes longUpdate(27, 0x11);  // length byte 27 = 0x1B, sent escaped
  longUpdate[0] = 1;
  longUpdate[1] = 2;
  longUpdate[2] = 3;
  return {
      {"two frames in one write", Concat({Frame('t', {0x05}), Frame('!', {0x03})}), {"switch 5", "nomore 3"}},
      {"bad checksum, then a good frame", Concat({badChecksum, Frame('t', {0x09})}), {"switch 9"}},
      {"noise before a frame", Concat({{0x00, 0x83, 0x1B, 0x55}, Frame('t', {0x01})}), {"switch 1"}},
      {"escaped bytes in the data", Frame('u', {1, 2, 3, 0x1B, 0x82, 0x83}), {"update 1 2 3 6 1B8283"}},
      {"escaped length byte", Frame('u', longUpdate), {"update 1 2 3 27 " + std::string(48, '1')}},
      // 'u' (0x75) + 3 + 0x0A = 0x82: the checksum itself is escaped.
      {"escaped checksum", Frame('u', {0, 0, 0x0A}), {"update 0 0 10 3 "}},
  };
}
