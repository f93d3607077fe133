// The escaped frame of the serial interface adapter: building frames,
// parsing them from deliveries split anywhere, dropping bad ones, and what
// the framing layer reports to the trace.
#include <gtest/gtest.h>

#include "net/protocol_layers.h"
#include "support/packet_collector.h"
#include "support/trace_recorder.h"

using namespace net;
using velmar_test::bytes_t;

namespace {

// The frames a framing layer sends down.
std::vector<bytes_t> frames_sent(const std::vector<bytes_t>& bodies) {
  details::protocol_escaped_t framing;
  velmar_test::packet_collector_t wire;
  framing.set_lower(wire.channel());
  for (const auto& body : bodies) framing.send(packet_t(body.data(), body.data() + body.size()));
  return wire.packets();
}

// The bodies a fresh framing layer delivers up for the input cut at the
// given positions.
std::vector<bytes_t> bodies_received(const bytes_t& input, const std::vector<std::size_t>& cuts) {
  details::protocol_escaped_t framing;
  velmar_test::packet_collector_t upper;
  framing.set_upper(upper.channel());
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(input.size());
  for (std::size_t to : ends) {
    framing.receive(packet_t(input.data() + from, input.data() + to));
    from = to;
  }
  return upper.packets();
}

bytes_t joined(const std::vector<bytes_t>& parts) {
  bytes_t all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST(VelmarEscapedFrame, SendEscapesBodyAndChecksum) {
  struct {
    bytes_t body;
    bytes_t frame;
  } cases[] = {
      {{0x75, 0x02, 0x1B, 0x10}, {0x82, 0x75, 0x02, 0x1B, 0x1B, 0x10, 0x83, 0xA2}},
      {{0x82, 0x01}, {0x82, 0x1B, 0x82, 0x01, 0x83, 0x1B, 0x83}},  // escaped command and checksum
      {{}, {0x82, 0x83, 0x00}},
      {{0x66, 0x00}, {0x82, 0x66, 0x00, 0x83, 0x66}},
  };
  for (const auto& c : cases) EXPECT_EQ(frames_sent({c.body}).at(0), c.frame);
}

TEST(VelmarEscapedFrame, FramesSplitAtEveryByteAreDeliveredOnceWhole) {
  const std::vector<bytes_t> bodies = {
      {0x75, 0x03, 0x1B, 0x82, 0x83},  // every special byte inside the body
      {},                              // empty body
      {0x80, 0x03},                    // checksum 0x83, sent escaped
      {0x21, 0x00},
  };
  const bytes_t input = joined(frames_sent(bodies));
  EXPECT_EQ(bodies_received(input, {}), bodies);
  for (std::size_t cut = 1; cut < input.size(); ++cut)
    EXPECT_EQ(bodies_received(input, {cut}), bodies) << "cut at " << cut;
  std::vector<std::size_t> every_byte;
  for (std::size_t cut = 1; cut < input.size(); ++cut) every_byte.push_back(cut);
  EXPECT_EQ(bodies_received(input, every_byte), bodies);
}

TEST(VelmarEscapedFrame, BadChecksumAndBrokenFramesAreDropped) {
  const bytes_t good = frames_sent({{0x23, 0x01, 0x05}}).at(0);
  bytes_t bad = frames_sent({{0x66, 0x01, 0x07}}).at(0);
  bad.back() ^= 0x01;
  // A bad frame followed by a good one in the same delivery, and split.
  bytes_t input = bad;
  input.insert(input.end(), good.begin(), good.end());
  for (std::size_t cut = 0; cut < input.size(); ++cut)
    EXPECT_EQ(bodies_received(input, cut ? std::vector<std::size_t>{cut} : std::vector<std::size_t>{}),
              (std::vector<bytes_t>{{0x23, 0x01, 0x05}}))
        << "cut at " << cut;
  // A start mark inside a frame drops the unfinished one; noise around frames is ignored.
  bytes_t restarted = {0x41, 0x82, 0x75, 0x05};
  restarted.insert(restarted.end(), good.begin(), good.end());
  restarted.insert(restarted.end(), {0x0D, 0x0A});
  EXPECT_EQ(bodies_received(restarted, {}), (std::vector<bytes_t>{{0x23, 0x01, 0x05}}));
  // Escaped end mark inside the body does not end the frame.
  EXPECT_EQ(bodies_received({0x82, 0x10, 0x1B, 0x83, 0x83, 0x93}, {}), (std::vector<bytes_t>{{0x10, 0x83}}));
}

TEST(VelmarEscapedFrame, ReportsFramesAndTextOutsideFrames) {
  velmar_test::trace_recorder_t trace;
  details::protocol_escaped_t framing;
  velmar_test::packet_collector_t upper, wire;
  framing.set_upper(upper.channel());
  framing.set_lower(wire.channel());

  framing.send(packet_t{0x66, 0x00});
  bytes_t delivery = {'O', 'K', '\r', '\n', 0x82, 0x21, 0x00, 0x83, 0x21, 0x82, 0x23, 0x00, 0x83, 0x23, 'x'};
  framing.receive(packet_t(delivery.data(), delivery.data() + delivery.size()));
  framing.receive(packet_t{'y'});  // a single byte outside frames is not reported
  framing.receive(packet_t{'a', 'b'});

  auto reports = trace.reports();
  ASSERT_EQ(reports.size(), 5u);  // 'x' and 'y' stood alone: not reported
  // The send: unframed packet with its frame, direction 1, no session.
  EXPECT_EQ(reports[0].dissector, L"");
  EXPECT_EQ(reports[0].packet, (bytes_t{0x66, 0x00}));
  EXPECT_EQ(reports[0].lower, (bytes_t{0x82, 0x66, 0x00, 0x83, 0x66}));
  EXPECT_EQ(reports[0].direction, 1);
  EXPECT_EQ(wire.packets().at(0), reports[0].lower);
  // Text before the frame, then each frame with the raw bytes that made it.
  EXPECT_EQ(reports[1].dissector, L"Logging data");
  EXPECT_EQ(reports[1].packet, (bytes_t{'O', 'K', '\r', '\n'}));
  EXPECT_FALSE(reports[1].has_lower);
  EXPECT_EQ(reports[2].packet, (bytes_t{0x82, 0x21, 0x00, 0x83, 0x21}));
  EXPECT_EQ(reports[2].lower, (bytes_t{0x21, 0x00}));
  EXPECT_EQ(reports[3].packet, (bytes_t{0x82, 0x23, 0x00, 0x83, 0x23}));
  EXPECT_EQ(reports[3].lower, (bytes_t{0x23, 0x00}));
  EXPECT_NE(reports[2].sequence, reports[3].sequence);  // two frames, two trace entries
  EXPECT_EQ(reports[3].direction, 0);
  EXPECT_EQ(reports[4].dissector, L"Logging data");
  EXPECT_EQ(reports[4].packet, (bytes_t{'a', 'b'}));
  EXPECT_EQ(upper.packets().size(), 2u);
}

TEST(VelmarEscapedFrame, ReportsEachFrameWithExactlyItsRawBytesWhereverTheInputIsCut) {
  // A restarted frame, an escaped end mark in the body and an escaped
  // checksum: the report holds the good frame from its own start mark on.
  const bytes_t first{0x82, 0x10, 0x1B, 0x83, 0x83, 0x93};
  const bytes_t second{0x82, 0x1B, 0x82, 0x01, 0x83, 0x1B, 0x83};
  const bytes_t input = joined({{0x82, 0x75, 0x05}, first, second});
  for (std::size_t cut = 0; cut < input.size(); ++cut) {
    velmar_test::trace_recorder_t trace;
    details::protocol_escaped_t framing;
    velmar_test::packet_collector_t upper;
    framing.set_upper(upper.channel());
    framing.receive(packet_t(input.data(), input.data() + cut));
    framing.receive(packet_t(input.data() + cut, input.data() + input.size()));
    auto reports = trace.reports();
    ASSERT_EQ(reports.size(), 2u) << "cut at " << cut;
    EXPECT_EQ(reports[0].packet, first) << "cut at " << cut;
    EXPECT_EQ(reports[0].lower, (bytes_t{0x10, 0x83})) << "cut at " << cut;
    EXPECT_EQ(reports[1].packet, second) << "cut at " << cut;
    EXPECT_EQ(reports[1].lower, (bytes_t{0x82, 0x01})) << "cut at " << cut;
  }
}

TEST(VelmarEscapedFrame, AFrameThatNeverEndsIsDroppedPastTheLongestFrame) {
  details::protocol_escaped_t framing;
  velmar_test::packet_collector_t upper;
  framing.set_upper(upper.channel());
  // A start mark, then a megabyte with no end mark, in the pieces a serial
  // line delivers.
  bytes_t piece(4096, 0x41);
  piece[0] = 0x82;
  for (int i = 0; i < 256; ++i) {
    framing.receive(packet_t(piece.data(), piece.data() + piece.size()));
    piece[0] = 0x41;
  }
  EXPECT_LT(framing.held_bytes(), 4 * piece.size());
  // The next whole frame comes through.
  const bytes_t good = frames_sent({{0x75, 0x01, 0x02}}).at(0);
  framing.receive(packet_t(good.data(), good.data() + good.size()));
  ASSERT_EQ(upper.packets().size(), 1u);
  EXPECT_EQ(upper.packets()[0], (bytes_t{0x75, 0x01, 0x02}));

  // A frame of the longest body still comes through whole.
  bytes_t longest{0x75, 0xFF};
  longest.resize(details::protocol_escaped_t::longest_body, 0x41);
  EXPECT_EQ(bodies_received(frames_sent({longest}).at(0), {}), std::vector<bytes_t>{longest});
}
