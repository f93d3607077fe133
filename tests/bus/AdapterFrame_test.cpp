// The adapter frame: request encoding, argument limits, and the receive
// parser's acceptance and dropping.
#include "corvida/bus/networks/lon/AdapterFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeDataChannel.h"

namespace {

// Checks both directions of the adapter framing without hardware. On the sending side, each
// request method of a TFenwa builds one frame and passes it to the sink that Recorder installs, so
// a test compares the stored frames with literal bytes or with the independent framing helper
// Frame. On the receiving side, Parse feeds bytes one at a time into ParseFrameByte, and the tests
// read the returned commands, the decoded Reply and the DroppedFrames counter. Parser state, reply
// and counter live in the TFenwa and carry over from byte to byte, so table-driven tests create a
// fresh Recorder for each case.
struct Recorder {
  std::vector<Bytes> frames;
  // The sink captures this, so a Recorder must stay where it was built; a copy's sink would still
  // write into the original's frames. It copies the bytes because it is given just a pointer and a
  // count, and it returns true to report a successful send.
  TFenwa frame{[this](const std::uint8_t* data, int count) {
    frames.emplace_back(data, data + count);
    return true;
  }};
};

const std::uint8_t kId[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
const std::uint8_t kZeroId[6] = {};

// The request takes the frame as a parameter, so the table can be built before there is any
// Recorder and each row then runs on its own.
struct EncodeCase {
  const char* name;
  std::function<bool(TFenwa&)> request;
  Bytes expected;
};

// The expected layout is 0x82, command, length, data, 0x83, checksum. The checksum is command +
// length + data modulo 256, taken before escaping. For "connection message" the length is 3
// leading arguments + 1 data byte = 4, and 0x63 + 4 + 1 + 0 + 1 + 0xAA = 0x113, sent as 0x13.
TEST(AdapterFrameEncoding, RequestsGiveTheExactAdapterBytes) {
  const std::uint8_t one = 0xAA;
  // These are the three values that need a 0x1B in front inside a frame. The length byte still
  // counts them once each: 3 arguments + 3 bytes = 6, although nine bytes travel.
  const std::uint8_t escaped[] = {0x1B, 0x82, 0x83};
  const std::uint8_t domain = 0x33;
  const std::vector<EncodeCase> cases = {
      {"find nodes", [](TFenwa& f) { return f.RequestFindNodes(); }, {0x82, 0x66, 0x00, 0x83, 0x66}},
      {"monitor on", [](TFenwa& f) { return f.RequestMonitorFlag(1); }, {0x82, 0x75, 0x01, 0x01, 0x83, 0x77}},
      {"welcome", [](TFenwa& f) { return f.RequestWelcome(); }, {0x82, 0x75, 0x01, 0x02, 0x83, 0x78}},
      {"service pin", [](TFenwa& f) { return f.RequestServicePin(); }, {0x82, 0x6B, 0x00, 0x83, 0x6B}},
      {"switch", [](TFenwa& f) { return f.RequestSwitch(); }, {0x82, 0x74, 0x00, 0x83, 0x74}},
      {"connection message",
       [&](TFenwa& f) { return f.RequestWriteConnection(1, 0, 1, &one, 1); },
       {0x82, 0x63, 0x04, 0x01, 0x00, 0x01, 0xAA, 0x83, 0x13}},
      {"escaped data bytes",
       [&](TFenwa& f) { return f.RequestWriteConnection(0, 0, 0, escaped, 3); },
       // sum 0x63 + 6 + 0x1B + 0x82 + 0x83 = 0x189
       {0x82, 0x63, 0x06, 0x00, 0x00, 0x00, 0x1B, 0x1B, 0x1B, 0x82, 0x1B, 0x83, 0x83, 0x89}},
      {"checksum 0x83 is escaped",
       [](TFenwa& f) { return f.RequestWriteConnection(0x1D, 0, 0, nullptr, 0); },
       {0x82, 0x63, 0x03, 0x1D, 0x00, 0x00, 0x83, 0x1B, 0x83}},
      {"explicit message",
       [&](TFenwa& f) {
         const std::uint8_t data = 0x02;
         return f.RequestExplicit(kId, 1, 0x6C, &data, 1);
       },
       {0x82, 0x65, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x6C, 0x02, 0x83, 0xF2}},
      {"domain",
       [&](TFenwa& f) { return f.RequestDomain(1, 2, 1, &domain); },
       {0x82, 0x64, 0x04, 0x01, 0x02, 0x01, 0x33, 0x83, 0x9F}},
      {"bind multicast",
       [](TFenwa& f) { return f.RequestBindMulticast(kZeroId, 30, 0, 5, 1, 1); },
       {0x82, 0x78, 0x0B, 0, 0, 0, 0, 0, 0, 0x1E, 0x00, 0x05, 0x01, 0x01, 0x83, 0xA8}},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_TRUE(c.request(r.frame)) << c.name;
    // An ASSERT, because the next line indexes frames[0]; a failure here ends the whole test and
    // leaves the remaining rows unrun.
    ASSERT_EQ(r.frames.size(), 1u) << c.name;
    EXPECT_EQ(r.frames[0], c.expected) << c.name;
  }
}

// 24 message bytes plus the 3 leading arguments make a length of 27 = 0x1B, which collides with
// the escape byte. This is the one data size at which a connection request's length needs
// escaping, as 0x82 is far above the accepted range.
TEST(AdapterFrameEncoding, LengthByte0x1BIsEscapedAndMatchesTheAdapterFraming) {
  Recorder r;
  Bytes message(24, 0x11);
  ASSERT_TRUE(r.frame.RequestWriteConnection(1, 0, 1, message.data(), 24));
  ASSERT_GE(r.frames[0].size(), 4u);
  // The command byte 0x63 goes out plain; then the first 0x1B is the escape and the second is the
  // length itself.
  EXPECT_EQ(Bytes(r.frames[0].begin(), r.frames[0].begin() + 4), (Bytes{0x82, 0x63, 0x1B, 0x1B}));
  // The test's own reply framing agrees with the encoder.
  EXPECT_EQ(r.frames[0], Frame(0x63, Concat({{1, 0, 1}, message})));
}

// A refused request must return false and also leave the sink uncalled. Most rows sit one step
// past a limit that the end of the test shows to be accepted: 16 against 15, 32 bytes against 31,
// 35 against 34, node 128 against 127.
TEST(AdapterFrameEncoding, OutOfRangeArgumentsSendNothing) {
  // As long as the largest count passed below (35), so the pointer covers each positive size even
  // if an encoder read the data before checking it.
  const Bytes data(35, 0);
  const std::vector<std::pair<const char*, std::function<bool(TFenwa&)>>> refused = {
      {"monitor 2", [](TFenwa& f) { return f.RequestMonitorFlag(2); }},
      {"monitor 257 (not taken modulo 256)", [](TFenwa& f) { return f.RequestMonitorFlag(257); }},
      {"monitor -1", [](TFenwa& f) { return f.RequestMonitorFlag(-1); }},
      {"connection c 16", [](TFenwa& f) { return f.RequestWriteConnection(1, 0, 16, nullptr, 0); }},
      {"connection a 256", [](TFenwa& f) { return f.RequestWriteConnection(256, 0, 1, nullptr, 0); }},
      {"connection 32 bytes", [&](TFenwa& f) { return f.RequestWriteConnection(1, 0, 1, data.data(), 32); }},
      {"connection -1 bytes", [&](TFenwa& f) { return f.RequestWriteConnection(1, 0, 1, data.data(), -1); }},
      {"explicit a 16", [](TFenwa& f) { return f.RequestExplicit(kId, 16, 0x6C, nullptr, 0); }},
      {"explicit code 300", [](TFenwa& f) { return f.RequestExplicit(kId, 1, 300, nullptr, 0); }},
      {"explicit 35 bytes", [&](TFenwa& f) { return f.RequestExplicit(kId, 1, 0x6C, data.data(), 35); }},
      {"domain subnet 0", [&](TFenwa& f) { return f.RequestDomain(0, 1, 0, nullptr); }},
      {"domain node 0", [&](TFenwa& f) { return f.RequestDomain(1, 0, 0, nullptr); }},
      {"domain node 128", [&](TFenwa& f) { return f.RequestDomain(1, 128, 0, nullptr); }},
      {"domain length 2", [&](TFenwa& f) { return f.RequestDomain(1, 1, 2, data.data()); }},
      {"bind a 0xFF", [](TFenwa& f) { return f.RequestBindMulticast(kId, 0xFF, 0, 0, 0, 0); }},
      {"bind d 2", [](TFenwa& f) { return f.RequestBindMulticast(kId, 30, 0, 0, 2, 0); }},
      {"bind e 16", [](TFenwa& f) { return f.RequestBindMulticast(kId, 30, 0, 0, 1, 16); }},
  };
  for (const auto& [name, request] : refused) {
    Recorder r;
    EXPECT_FALSE(request(r.frame)) << name;
    EXPECT_TRUE(r.frames.empty()) << name;
  }
  // The limits themselves are accepted.
  Recorder r;
  EXPECT_TRUE(r.frame.RequestWriteConnection(255, 255, 15, data.data(), 31));
  EXPECT_TRUE(r.frame.RequestExplicit(kId, 15, 255, data.data(), 34));
  EXPECT_TRUE(r.frame.RequestDomain(255, 127, 6, data.data()));
  EXPECT_TRUE(r.frame.RequestBindMulticast(kId, 0xFE, 0, 0, 1, 15));
  // One Recorder takes all four requests, so a count of 4 shows that the accepted limits also
  // reached the sink.
  EXPECT_EQ(r.frames.size(), 4u);
}

// Feeds bytes and collects the commands of the accepted replies.
std::string Parse(TFenwa& frame, const Bytes& bytes) {
  std::string accepted;
  for (std::uint8_t b : bytes) {
    // ParseFrameByte gives 0 while a frame is still incomplete and also when one is dropped, so
    // the returned string shows acceptances only. For 82 74 01 05 83 7A the 't' comes back on the
    // final byte, since 0x74 + 1 + 5 = 0x7A.
    if (char command = frame.ParseFrameByte(b)) accepted.push_back(command);
  }
  return accepted;
}

TEST(AdapterFrameParser, AcceptsEscapedLengthDataAndChecksum) {
  Recorder r;
  // 27 data bytes: the length byte 0x1B is escaped; data holds every escaped
  // value; the checksum is chosen to come out as 0x82.
  Bytes data = {0, 0, 0, 0x1B, 0x82, 0x83};
  // The last element stays zero here, so it adds nothing to the sum computed next and is free to
  // steer the checksum.
  data.resize(27, 0);
  // Worked through modulo 256: 0x75 + 0x1B + 0x1B + 0x82 + 0x83 leaves 0xB0, so the last byte
  // becomes 0x82 - 0xB0 = 0xD2, and 0xB0 + 0xD2 brings the checksum to 0x82.
  std::uint8_t sum = static_cast<std::uint8_t>('u' + 27 + 0x1B + 0x82 + 0x83);
  data[26] = static_cast<std::uint8_t>(0x82 - sum);
  Bytes bytes = Frame('u', data);
  ASSERT_EQ(bytes[2], 0x1B);
  ASSERT_EQ(bytes[bytes.size() - 2], 0x1B);  // the checksum went out escaped
  EXPECT_EQ(Parse(r.frame, bytes), "u");
  // Length and the Data indexes refer to unescaped data: the escape bytes on the wire take no
  // place in the reply.
  EXPECT_EQ(r.frame.Reply().Length, 27);
  EXPECT_EQ(r.frame.Reply().Data[3], 0x1B);
  EXPECT_EQ(r.frame.Reply().Data[4], 0x82);
  EXPECT_EQ(r.frame.Reply().Data[5], 0x83);
  EXPECT_EQ(r.frame.DroppedFrames(), 0u);
}

// The accepted string lists commands in order of arrival, and dropped is the counter's value after
// the last byte, so a row pins both what got through and what was lost.
struct ParseCase {
  const char* name;
  Bytes bytes;
  std::string accepted;
  std::uint64_t dropped;
};

TEST(AdapterFrameParser, AcceptsAndDropsFramesByTheirBytes) {
  const Bytes good = Frame('t', {0x05});
  Bytes badChecksum = Frame('t', {0x07});
  // Flips one bit, turning the correct sum 0x74 + 1 + 7 = 0x7C into 0x7D. The framing stays
  // intact, so the checksum is the only reason to drop the frame.
  badChecksum.back() ^= 0x01;
  // The body counts the command and the length byte too: 2 + 62 data bytes = 64, the largest
  // accepted. The value 0x11 needs no escape, which keeps wire bytes and body bytes equal in
  // number.
  Bytes body64(62, 0x11);
  Bytes longest = Frame('u', body64);
  Bytes tooLong = {0x82, 'u', 62};
  tooLong.insert(tooLong.end(), 63, 0x11);  // the 65th body byte
  tooLong.push_back(0x83);
  tooLong.push_back(0);

  // Rows with a cut frame show how the parser finds its footing again. After 82 75 04 the next
  // frame's 82 74 01 05 is taken as data, its 83 ends the body, and its 7A is compared with a sum
  // of 0x75; that frame is dropped and the following one is accepted. A wrong length byte alone
  // does not cause a drop, because the checksum covers the length as sent; the data must still
  // satisfy the command's layout.
  const std::vector<ParseCase> cases = {
      {"two frames in one block", Concat({good, Frame('!', {0x03})}), "t!", 0},
      {"bytes outside frames are ignored", Concat({{0x00, 0x83, 0x1B, 0x55}, good, {0x44}}), "t", 0},
      {"bad checksum, then a good frame", Concat({badChecksum, good}), "t", 1},
      // 82 75 04 01 82 02 03 83 01: the second 0x82 is the message's second byte.
      {"unescaped 0x82 inside the body is data",
       {0x82, 0x75, 0x04, 0x01, 0x82, 0x02, 0x03, 0x83, 0x01},
       "u",
       0},
      {"a cut frame swallows the next one's start byte as data", Concat({{0x82, 0x75, 0x04}, good, good}),
       "t", 1},
      // 0x74 + 0x01 + 0x0D = 0x82, sent unescaped.
      {"unescaped 0x82 where the checksum is expected is the checksum",
       {0x82, 0x74, 0x01, 0x0D, 0x83, 0x82},
       "t",
       0},
      {"a frame cut before its checksum takes the next start byte as its checksum",
       Concat({{0x82, 0x74, 0x01, 0x05, 0x83}, good, good}), "t", 1},
      {"escaped 0x82 and 0x83 in the body are data", Frame('u', {0, 0, 0, 0x82, 0x83}), "u", 0},
      {"body of 64 bytes is accepted", longest, "u", 0},
      {"65 body bytes drop the frame", Concat({tooLong, good}), "t", 1},
      {"length byte above the data received", Concat({Frame('t', {0x05}, 3), good}), "tt", 0},
      {"length byte below the data received", Concat({Frame('u', {1, 2, 3, 4}, 3), good}), "ut", 0},
      {"length byte too short for the layout, data long enough", Frame('u', {1, 2, 3, 4}, 2), "", 1},
      {"'u' with length 2 is dropped", Frame('u', {1, 2}), "", 1},
      {"'u' with length 3 is accepted", Frame('u', {1, 2, 3}), "u", 0},
      {"unknown command", Frame('Z', {1}), "", 1},
      {"welcome whose domain runs past the data",
       Frame('#', {1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, /*n*/ 3, 0xAA}), "", 1},
      {"explicit result with status but no response code", Frame('e', {1, 2, 3, 4, 5, 6, 1}), "", 1},
      {"explicit result with status 0", Frame('e', {1, 2, 3, 4, 5, 6, 0}), "e", 0},
      {"empty body", {0x82, 0x83, 0x00}, "", 1},
      {"every other reply the adapter sends is accepted",
       Concat({Frame('*', {1}), Frame('P', {1}), Frame('d', {1}), Frame(0x40, {'a', 'b'}), Frame('n', {1, 2}),
               Frame('v', {1, 2, 3}), Frame('w', {1, 2, 3, 4, 5}), Frame('p', {1, 2, 3, 4, 0}),
               Frame('i', {0}), Frame('l', {0}), Frame('{', Bytes(7, 1)), Frame('s', {1, 2, 3, 4, 5, 6, 3}),
               Frame('K', Bytes(33, 1)), Frame('?', {})}),
       "*Pd@nvwpil{sK?", 0},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_EQ(Parse(r.frame, c.bytes), c.accepted) << c.name;
    EXPECT_EQ(r.frame.DroppedFrames(), c.dropped) << c.name;
  }
}

TEST(AdapterFrameParser, ReplyKeepsTheLengthByteAndReadsOnlyTheBytesThatCame) {
  Recorder r;
  // Fills the reply with 40 nonzero bytes first, so that anything left over from it would show up
  // as 0x11 in the checks on the next, shorter frame.
  ASSERT_EQ(Parse(r.frame, Frame('u', Bytes(40, 0x11))), "u");
  // Claims 200 data bytes, carries 4: the reply counts with 200, and what the
  // frame did not carry reads as zero, not as the previous reply's bytes.
  ASSERT_EQ(Parse(r.frame, Frame('u', {1, 2, 3, 0x44}, 200)), "u");
  const TFenwaReply& reply = r.frame.Reply();
  EXPECT_EQ(reply.Length, 200);
  EXPECT_EQ(reply.Data[3], 0x44);
  EXPECT_EQ(reply.Data[4], 0x00);
  EXPECT_EQ(reply.Data[39], 0x00);
  // The claimed length of 200 does not carry the range past the buffer: from index 3 it ends at
  // kMaxRequestData.
  EXPECT_EQ(reply.Bytes(3, 200).size(), static_cast<std::size_t>(kMaxRequestData - 3));
  // Claims 2 of its 4 bytes: only those 2 are the reply's.
  ASSERT_EQ(Parse(r.frame, Frame('t', {7, 8, 9, 10}, 2)), "t");
  EXPECT_EQ(r.frame.Reply().Length, 2);
  EXPECT_EQ(r.frame.Reply().Data[1], 8);
  // The frame did carry a 9 at this index, but the length byte of 2 leaves it out, so it reads as
  // zero.
  EXPECT_EQ(r.frame.Reply().Data[2], 0);
}

TEST(AdapterFrameParser, ResetForgetsAPartialFrame) {
  Recorder r;
  // A frame cut after an escape byte: without a reset the next start byte
  // would be taken as escaped data.
  Parse(r.frame, {0x82, 0x75, 0x05, 0x01, 0x1B});
  // Without this call the following frame's 82 74 01 09 would join the old body, giving a sum of
  // 0x7B against the received checksum 0x7E, and Parse would return an empty string.
  r.frame.ResetParser();
  EXPECT_EQ(Parse(r.frame, Frame('t', {9})), "t");
}

}  // namespace
