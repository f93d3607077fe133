// The engine's hexadecimal conversions, its record checksum and the packet
// reader that walks device messages.
#include "corvida/sync/engine/EngineText.h"

#include <gtest/gtest.h>

#include "platform/MessageBox.h"

namespace {

using namespace engine;

TEST(EngineText, ConversionsFollowTheBusConventions) {
  // The explicit length 4 keeps the zero byte in the expected text, which would otherwise end
  // after AB.
  EXPECT_EQ(HexToBytes("41420043"), std::string("AB\0C", 4));
  EXPECT_EQ(HexToBytes("ff0"), "\xFF");  // lower case, trailing odd digit ignored
  EXPECT_EQ(HexDigitsToInt("1A"), 26);
  EXPECT_EQ(HexDigitsToInt("FFFF"), 65535);
  // More than four digits give 0, the same as empty text, so a result of 0 alone does not prove
  // that a zero was read.
  EXPECT_EQ(HexDigitsToInt("12345"), 0);
  EXPECT_EQ(HexDigitsToInt(""), 0);
  // Only the low seven bits count: FF gives 127, and 85 and 05 both give 5.
  EXPECT_EQ(HexToNodeNumber("FF"), 127);
  EXPECT_EQ(HexToNodeNumber("85"), 5);
  EXPECT_EQ(HexToNodeNumber("05"), 5);
  // The second argument is the field's size in bytes: shorter text is filled up with zero bytes,
  // longer text is cut.
  EXPECT_EQ(TextToHex("AB", 3), "414200");
  EXPECT_EQ(TextToHex("ABCD", 2), "4142");
  EXPECT_EQ(TextToHex("AB", 0), "");
  EXPECT_EQ(NumberToHex(0x1234, 4), "1234");
  // Negative numbers come out in two's complement, and digits above the given width are dropped,
  // so 1FF in two digits is FF.
  EXPECT_EQ(NumberToHex(-2, 4), "FFFE");
  EXPECT_EQ(NumberToHex(0x1FF, 2), "FF");
  EXPECT_EQ(TabsToSpaces("a\tb\t"), "a b ");
}

TEST(EngineText, ReadZeroTerminatedStopsAtTheZeroByte) {
  const std::string bytes("AB\0C", 4);
  // Positions count from 1. Starting on the zero byte itself gives empty text, as do 0 and any
  // position past the end.
  EXPECT_EQ(ReadZeroTerminated(bytes, 1), "AB");
  EXPECT_EQ(ReadZeroTerminated(bytes, 3), "");
  EXPECT_EQ(ReadZeroTerminated(bytes, 4), "C");
  EXPECT_EQ(ReadZeroTerminated(bytes, 5), "");
  EXPECT_EQ(ReadZeroTerminated(bytes, 0), "");
}

TEST(EngineText, ChecksumIsTheNegatedSixteenBitSum) {
  // 1 + 2 + 3 = 6, and 65536 - 6 = 65530, which is FFFA.
  EXPECT_EQ(CalcChecksum(std::string("\x01\x02\x03")), 0xFFFA);
  EXPECT_EQ(CalcChecksum(""), 0);
  EXPECT_EQ(CalcChecksum(std::string("\x01\x02\x03\0\0", 5)), 0xFFFA);  // zero bytes change nothing
  EXPECT_EQ(CalcChecksum(std::string(1, '\x01')), 0xFFFF);
  // 257 bytes of 0xFF: the sum wraps past 16 bits.
  EXPECT_EQ(CalcChecksum(std::string(257, '\xFF')), static_cast<std::uint16_t>(-(257 * 255)));
}

TEST(EngineText, ValueChecks) {
  EXPECT_TRUE(IsNeuronId("0A1B2C3D4E5F"));
  EXPECT_TRUE(IsNeuronId("0a1b2c3d4e5f"));
  EXPECT_FALSE(IsNeuronId("0A1B2C3D4E5"));
  EXPECT_FALSE(IsNeuronId("0A1B2C3D4E5G"));
  EXPECT_FALSE(IsNeuronId("0A1B2C3D4E5F00"));
  // Empty text passes, but an odd number of digits does not, so accepted text splits into whole
  // bytes.
  EXPECT_TRUE(IsHexText(""));
  EXPECT_FALSE(IsHexText("ABC"));
  EXPECT_FALSE(IsHexText("A "));
}

TEST(EngineText, PacketReaderReadsBytesWordsAndTexts) {
  TPacketReader reader("FFFE4142C3");
  EXPECT_EQ(reader.SignedWord(), -2);
  EXPECT_EQ(reader.Text(2), "AB");
  EXPECT_EQ(reader.Byte(), 0xC3);
  // The position counts hexadecimal digits from 1, not bytes: the word takes 4, the text 4 and the
  // byte 2, which leaves the reader at 11.
  EXPECT_EQ(reader.Position(), 11);
  // The same four digits that SignedWord read as -2 are 65534 when read unsigned.
  TPacketReader words("FFFE");
  EXPECT_EQ(words.Word(), 65534);
}

TEST(EngineText, OverReadShowsTheMessageOncePerPacket) {
  // The scripted prompter answers the message box, so the test can count boxes without anyone
  // pressing a button.
  ScriptedPrompter prompter;
  prompter.SetDefaultAnswer(mrOk);
  const std::string packet = "1234";
  TPacketReader reader(packet);
  reader.Byte();
  EXPECT_EQ(reader.Byte(), 0x34);
  EXPECT_EQ(reader.Position(), 5);
  // A read past the end gives 0 yet still moves the position on by its two digits, from 5 to 7.
  EXPECT_EQ(reader.Byte(), 0);
  EXPECT_EQ(reader.Position(), 7);
  EXPECT_EQ(reader.Word(), 0);
  // Both the byte and the word were read past the end, but only the first of them raised the box.
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.LastBox().text, "Attempt to read beyond the end of data packet:\n'1234'");
  EXPECT_TRUE(reader.OverRead());
}

}  // namespace
