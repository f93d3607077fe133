// Fuzz target: received bytes through the LON network's receive handler, and
// through a bare framing context. Whatever arrives, nothing may read or write
// outside its buffers; every accepted reply must fit the reply record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvida/bus/DataChannel.h"
#include "corvida/bus/networks/lon/AdapterFrame.h"
#include "corvida/bus/networks/lon/LonNetwork.h"

namespace {

class LoopbackChannel : public TDataChannel {
 public:
  LoopbackChannel() { Connected = true; }
  bool Send(const std::uint8_t*, int) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFenwa frame([](const std::uint8_t*, int) { return true; });
  for (std::size_t i = 0; i < size; ++i) {
    if (frame.ParseFrameByte(data[i]) == 0) continue;
    // The length byte may name more than came: the reply still shows no more
    // than its record holds.
    const TFenwaReply& reply = frame.Reply();
    if (reply.Bytes(0, reply.Length).size() > static_cast<std::size_t>(kMaxRequestData)) std::abort();
  }

  // The same bytes through a network whose events read every field; the
  // repeat request makes it send as well.
  LoopbackChannel channel;
  TLonNetwork network;
  network.SetDataChannel(&channel);
  std::size_t sink = 0;
  network.OnExplicitMessage = [&](TNetwork*, const std::string& a, int, int, int, const std::string& b) {
    sink += a.size() + b.size();
  };
  network.OnNodeFound = [&](TNetwork*, const std::string& a, const std::string& b, const std::string& c, int,
                            int, int) { sink += a.size() + b.size() + c.size(); };
  network.OnServicePin = [&](TNetwork*, const std::string& a, const std::string& b, const std::string& c, int,
                             int, int, int,
                             const std::string& d) { sink += a.size() + b.size() + c.size() + d.size(); };
  network.OnUpdate = [&](TNetwork*, int, int, int, int, const std::string& m) { sink += m.size(); };
  network.OnWelcomeInfo = [&](TNetwork*, const std::string& a, bool, int, int, int, const std::string& d) {
    sink += a.size() + d.size();
  };
  network.MonitorFlag(1);
  // Split the input in two deliveries at a point the input chooses.
  std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  channel.NotifyRx(data, static_cast<int>(split));
  channel.NotifyRx(data + split, static_cast<int>(size - split));
  return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}
