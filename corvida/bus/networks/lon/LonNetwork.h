// The LON network: TNetwork over the adapter frame. It turns the network
// operations into adapter requests written to its data channel, parses every
// byte the channel delivers, raises the event closures for the adapter's
// replies, answers the adapter's repeat request, and reports its traffic to
// the debug output and to the session trace. Everything it keeps (parser
// state, last request, bytes received since the last reply) belongs to the
// object, so networks on different channels never mix their bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvida/bus/BusError.h"
#include "corvida/bus/Network.h"
#include "corvida/bus/networks/lon/AdapterFrame.h"

// The kinds of request a network remembers for the adapter's repeat request.
enum class TLonRequestKind : std::uint8_t {
  None = 0,
  FindNodes = 1,
  WelcomeInfo = 2,
  WriteConnection = 3,
  ExplicitMessage = 4,
  ServicePinTrap = 5,
  MonitorFlag = 6,
  InternalDomain = 7,
  BindMulticast = 8,
  ReadSwitch = 9,
};

// Where LON networks record their traffic for the session trace: direction 0
// for each block written to the channel, direction 1 for the bytes received
// up to and including each accepted reply. The session trace installs its
// recorder at start-up; with none installed nothing is recorded. GUI thread.
using TSessionTraceRecorder = std::function<void(std::uint8_t direction, const std::string& bytes)>;
void SetSessionTraceRecorder(TSessionTraceRecorder recorder);

// While one lives, door-open, aux or secret codes travel: the debug-output
// lines of the frames the LON networks send show every byte after the
// connection message's code and target as "xx" (the checksum too, since it
// would give the codes away), those of the device messages they receive
// show only the message's code, and the data channels' byte traces show no
// bytes. The session trace still records every byte. Scopes nest. GUI
// thread.
// True while a TCodeFrameScope lives.
bool CodeFramesTravel();

class TCodeFrameScope {
 public:
  TCodeFrameScope();
  ~TCodeFrameScope();
  TCodeFrameScope(const TCodeFrameScope&) = delete;
  TCodeFrameScope& operator=(const TCodeFrameScope&) = delete;
};

// The debug-output text of the encoded frame `data`: lower-case hex, with
// the data bytes from body position `firstMasked` on (0 the command, 1 the
// length, 2 the first data byte) and the checksum shown as "xx". Exposed for
// the tests.
std::string MaskedFrameText(const std::uint8_t* data, std::size_t count, int firstMasked);

class TLonNetwork : public TNetwork {
 public:
  TLonNetwork();
  // Does not touch the channel: the handler it registered there turns inert
  // when the network is gone. Never throws.
  ~TLonNetwork() override;

  // Operations. Each remembers its kind and parameters for the repeat
  // request, then sends. Identifier texts must be exactly 12 hexadecimal
  // digits and a domain text must begin with 2 x domainLength of them;
  // otherwise EBusError is thrown and nothing is remembered or sent. A data
  // text that is not hexadecimal bytes, or a count outside 0 .. its bytes,
  // answers false without any effect. Arguments out of the adapter's ranges
  // (AdapterFrame.h) are remembered and then refused: false, nothing sent.
  // Every answer is true only when the frame went out on the channel.
  void FindNodes() override;
  void WelcomeInfo() override;
  bool WriteConnection(int a, int b, int c, const std::string& hex, int count) override;
  bool ExplicitMessage(const std::string& neuronIdHex, int a, int code, const std::string& hex,
                       int count) override;
  void ServicePinTrap() override;
  void ReadSwitch() override;
  // A domain length above 6 (or below 0) answers false without any effect.
  bool InternalDomain(int subnet, int node, int domainLength, const std::string& domainHex) override;
  bool MonitorFlag(int value) override;
  bool BindMulticast(const std::string& idHex, int a, int b, int c, int d, int e) override;
  // Leaves the previous channel (freeing its handler entry there), forgets
  // any partial frame, stores `channel` and registers OnRx with it.
  void SetDataChannel(TDataChannel* channel) override;

  // The receive handler. (nullptr, 0) asks whether the network can take
  // bytes: true unless it is busy parsing. Bytes are parsed in order when the
  // network is enabled; bytes that arrive while the network is still busy
  // with earlier ones (a nested delivery during an event) are queued behind
  // them. Answers true.
  bool OnRx(const std::uint8_t* data, int count);
  // The framing context's transmit routine: sends one encoded frame on the
  // channel when the network is enabled and the channel is connected, traces
  // it, then lets the GUI thread process its pending events once. True when
  // the channel took the bytes.
  bool DoTx(const std::uint8_t* data, int count);
  // Parses one received byte (as OnRx does, but regardless of IsEnabled).
  void ParseChar(int byte);

  TLonRequestKind LastRequestKind() const { return lastKind_; }
  // Frames dropped by this network's parser (bad checksum, length, layout).
  std::uint64_t DroppedFrameCount() const { return frame_.DroppedFrames(); }

 protected:
  // `reportTraffic` false: no debug lines and no session-trace records.
  explicit TLonNetwork(bool reportTraffic);

 private:
  struct WriteParams {
    int a = 0, b = 0, c = 0;
    std::string bytes;
  };
  struct ExplicitParams {
    std::uint8_t id[kNeuronIdSize] = {};
    int a = 0, code = 0;
    std::string bytes;
  };
  struct DomainParams {
    int subnet = 0, node = 0, length = 0;
    std::uint8_t domain[6] = {};
  };
  struct BindParams {
    std::uint8_t id[kNeuronIdSize] = {};
    int a = 0, b = 0, c = 0, d = 0, e = 0;
  };

  // Parses bytes (queueing them while busy). False when parsing stopped
  // early: an event handler destroyed the network or gave it another channel.
  bool Receive(const std::uint8_t* data, int count);
  bool ParseBlock(const std::uint8_t* data, int count);
  // Acts on an accepted reply; false when the network was destroyed meanwhile.
  bool Act(char command);
  void ReportArrival();
  bool Resend();

  bool SendWrite();
  bool SendExplicit();
  bool SendDomain();
  bool SendBind();

  const bool reportTraffic_;
  TFenwa frame_;
  TLonRequestKind lastKind_ = TLonRequestKind::None;
  WriteParams write_;
  ExplicitParams explicit_;
  int monitorValue_ = 0;
  DomainParams domain_;
  BindParams bind_;
  std::string received_;                 // bytes parsed since the last accepted reply
  std::string pending_;                  // bytes delivered while busy, parsed after the current ones
  std::uint32_t channelGeneration_ = 0;  // changes with every SetDataChannel
  std::uint32_t openingsSeen_ = 0;       // the channel's Openings() the parser last started from
  std::shared_ptr<bool> alive_;
};
