// Throughput of the adapter-frame receive path: 10 MB of framed replies (a
// realistic mix, escapes included) through a bare framing context and through
// a LON network's receive handler in 2048-byte reads, as a channel delivers
// them. Prints MB/s for each; the serial line carries about 2 KB/s.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "corvida/bus/DataChannel.h"
#include "corvida/bus/networks/lon/AdapterFrame.h"
#include "corvida/bus/networks/lon/LonNetwork.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Layout: 0x82, command, length, data, 0x83, checksum. The command goes out unescaped, so it must
// not be 0x1B, 0x82 or 0x83, and the length has a single byte, so the data must stay under 256
// bytes.
void AppendFrame(Bytes& out, std::uint8_t command, const Bytes& data) {
  auto put = [&out](std::uint8_t b) {
    if (b == 0x1B || b == 0x82 || b == 0x83) out.push_back(0x1B);
    out.push_back(b);
  };
  // The checksum runs modulo 256 over the unescaped command, length and data. For 'e' with 1, 2,
  // 3, 4, 5, 6, 1, 0x2C, 0x83: 101 + 9 + 22 + 44 + 131 = 307, sent as 0x33.
  std::uint8_t sum = static_cast<std::uint8_t>(command + data.size());
  out.push_back(0x82);
  out.push_back(command);
  put(static_cast<std::uint8_t>(data.size()));
  for (std::uint8_t b : data) {
    sum = static_cast<std::uint8_t>(sum + b);
    put(b);
  }
  out.push_back(0x83);
  put(sum);
}

// The fixed seed gives the same bytes on every run. Only whole frames are added, so the stream may
// pass `size`, by less than the 256 spare bytes reserved.
Bytes MakeStream(std::size_t size) {
  Bytes stream;
  stream.reserve(size + 256);
  std::uint32_t seed = 12345;
  while (stream.size() < size) {
    Bytes message(3 + seed % 32);
    for (auto& b : message) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(seed >> 16);
    }
    AppendFrame(stream, 'u', message);
    if (seed % 7 == 0) AppendFrame(stream, 'e', Bytes{1, 2, 3, 4, 5, 6, 1, 0x2C, 0x83});
  }
  return stream;
}

// Takes the place of a connected line: what the network sends is dropped and reported as sent.
class NullChannel : public TDataChannel {
 public:
  NullChannel() { Connected = true; }
  bool Send(const std::uint8_t*, int) override { return true; }
};

template <class Run>
double MegabytesPerSecond(std::size_t bytes, Run run) {
  auto start = std::chrono::steady_clock::now();
  run();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(bytes) / (1024.0 * 1024.0) / elapsed.count();
}

}  // namespace

int main() {
  const Bytes stream = MakeStream(10u * 1024u * 1024u);

  std::size_t accepted = 0;
  TFenwa frame([](const std::uint8_t*, int) { return true; });
  double bare = MegabytesPerSecond(stream.size(), [&] {
    // Counting the nonzero results gives the loop an outcome that is printed and decides the exit
    // code.
    for (std::uint8_t b : stream) accepted += frame.ParseFrameByte(b) != 0;
  });

  NullChannel channel;
  TLonNetwork network;
  network.SetDataChannel(&channel);
  std::size_t updates = 0;
  network.OnUpdate = [&](TNetwork*, int, int, int, int, const std::string&) { ++updates; };
  double throughNetwork = MegabytesPerSecond(stream.size(), [&] {
    for (std::size_t at = 0; at < stream.size(); at += 2048) {
      // Reads cut through frames, so a frame begun in one call may end in the next; the last read
      // takes what is left.
      std::size_t n = std::min<std::size_t>(2048, stream.size() - at);
      channel.NotifyRx(stream.data() + at, static_cast<int>(n));
    }
  });

  std::printf("frame parser: %.1f MB of frames, %zu replies, %llu dropped\n",
              static_cast<double>(stream.size()) / (1024.0 * 1024.0), accepted,
              static_cast<unsigned long long>(frame.DroppedFrames()));
  std::printf("frame parser (framing context): %.1f MB/s\n", bare);
  std::printf("frame parser (LON network, 2048-byte reads, events): %.1f MB/s (%zu updates)\n",
              throughNetwork, updates);
  return accepted == 0 ? 1 : 0;
}
