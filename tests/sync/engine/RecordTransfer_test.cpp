// The record transfer sequences against a scripted link: the messages of a
// write, the steps of a read and what it fills, list deletion, and the
// failures a record transfer meets.
#include "corvida/sync/engine/RecordTransfer.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>

#include "ScriptedLink.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/ProgrammingEngine.h"

namespace {

using namespace engine;
using Millis = GuiThreadServices::Millis;

const std::string kDevice = "0A1B2C3D4E5F";

std::string Code(const std::string& message) { return message.substr(0, 2); }

class EngineRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    // Every write step is acknowledged by the device.
    link.answerConnection = [this](const std::string& hex) {
      const std::string code = Code(hex);
      if (acknowledgeWrites && (code == "9D" || code == "94" || code == "96")) {
        return std::vector<std::string>{DeviceMessage("95", kDevice, "")};
      }
      if (code == "9C" && hex.substr(14, 2) == "7F") return std::vector<std::string>{};
      // A scripted record status names the list the request asked; the
      // acknowledgement that ends a read (after its checksum) is answered by
      // nothing.
      if (code == "9C" && hex.substr(14, 2) != "0C") listByte = hex.substr(14, 2);
      if (code == "95" && std::exchange(readEnded, false)) return std::vector<std::string>{};
      if ((code == "9C" || code == "95") && !readReplies.empty()) {
        std::vector<std::string> next{readReplies.front()};
        readReplies.pop_front();
        if (next[0].compare(0, 16, "9E" + kDevice + "TT") == 0) next[0].replace(14, 2, listByte);
        readEnded = Code(next[0]) == "96";
        return next;
      }
      if (code == "A3" && acknowledgeListDeletion)
        return std::vector<std::string>{DeviceMessage("FC", "", "")};
      return std::vector<std::string>{};
    };
  }

  // The device's side of a read: the record status (of the list the last
  // request asked), then one message per acknowledgement (blocks, then the
  // checksum).
  void ScriptRead(const std::string& flags, const std::string& record, int count, int length, int status) {
    readReplies.push_back(DeviceMessage(
        "9E", kDevice,
        "TT" + flags + NumberToHex(count, 2) + NumberToHex(length, 4) + NumberToHex(status, 4)));
    for (std::size_t at = 0; at < record.size(); at += 23) {
      const std::string block = record.substr(at, 23);
      readReplies.push_back(DeviceMessage(
          "94", kDevice, NumberToHex(static_cast<int>(block.size()), 2) + TextToHex(block, 23)));
    }
    readReplies.push_back(DeviceMessage("96", kDevice, NumberToHex(CalcChecksum(record), 4)));
  }

  // The connection messages with the given code.
  std::vector<std::string> Sent(const std::string& code) const {
    std::vector<std::string> texts;
    for (const std::string& text : link.ConnectionMessages()) {
      if (Code(text) == code) texts.push_back(text);
    }
    return texts;
  }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  ScriptedLink link;
  bool acknowledgeWrites = true;
  bool acknowledgeListDeletion = true;
  std::deque<std::string> readReplies;
  std::string listByte = "00";
  bool readEnded = false;
};

TEST_F(EngineRecordTest, WriteRecordOf22BytesFitsOneChunk) {
  const std::string data(22, 'D');
  EXPECT_TRUE(WriteRecord(kDevice, 1, 2, data));
  const std::vector<std::string> texts = link.ConnectionMessages();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].substr(0, 28), "9D" + kDevice +
                                        "05A2170000"
                                        "0000");
  EXPECT_EQ(texts[1], "94" + kDevice + "17" + TextToHex(data, 23));
  EXPECT_EQ(texts[1].substr(60, 2), "00");  // the 23rd byte: the final zero
  EXPECT_EQ(texts[2].substr(0, 18), "96" + kDevice + NumberToHex(CalcChecksum(data), 4));
  EXPECT_EQ(State().RecordRemaining, 0);
  // Three messages, each 130 ms after the previous.
  EXPECT_EQ(link.sent[2].at - link.sent[0].at, Millis(260));
}

TEST_F(EngineRecordTest, WriteRecordChunkSizes) {
  struct Case {
    std::size_t size;
    std::vector<std::string> counts;
  } cases[] = {{0, {"01"}}, {23, {"17", "01"}}, {45, {"17", "17"}}, {46, {"17", "17", "01"}}};
  for (const Case& c : cases) {
    link.sent.clear();
    EXPECT_TRUE(WriteRecord(kDevice, 8, 1, std::string(c.size, 'x'))) << c.size;
    const std::vector<std::string> chunks = Sent("94");
    ASSERT_EQ(chunks.size(), c.counts.size()) << c.size;
    for (std::size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].substr(14, 2), c.counts[i]) << c.size;
    EXPECT_EQ(Sent("9D")[0].substr(18, 2), NumberToHex(static_cast<int>(c.size) + 1, 2)) << c.size;
  }
  EXPECT_EQ(Sent("96")[0].substr(14, 4), NumberToHex(CalcChecksum(std::string(46, 'x')), 4));
  link.sent.clear();
  EXPECT_TRUE(WriteRecord(kDevice, 8, 1, ""));
  EXPECT_EQ(Sent("96")[0].substr(14, 4), "0000");
}

TEST_F(EngineRecordTest, TheWritersBuildTheirRecords) {
  EXPECT_TRUE(WriteUserRecord(kDevice, 0x0102, "AB", 2, "CD"));
  EXPECT_EQ(Sent("9D")[0].substr(14, 14), "00AB0800000000");
  EXPECT_EQ(Sent("94")[0].substr(14, 18),
            "08"
            "0102414200434400");

  link.sent.clear();
  EXPECT_TRUE(WriteTextRecord(kDevice, 99, "X", 5, 3));
  EXPECT_EQ(Sent("9D")[0].substr(14, 14), "01E90500000000");
  EXPECT_EQ(Sent("94")[0].substr(14, 12),
            "05"
            "0005580000");
  EXPECT_EQ(Sent("96")[0].substr(14, 4), NumberToHex(CalcChecksum(std::string("\x00\x05X\x00", 4)), 4));

  link.sent.clear();
  EXPECT_TRUE(WriteRawRecord(kDevice, 2, "\x01\x02"));
  EXPECT_EQ(Sent("9D")[0].substr(14, 14), "06860100020000");
  EXPECT_EQ(Sent("94")[0].substr(14, 8),
            "03"
            "000102");

  link.sent.clear();
  EXPECT_TRUE(WriteRecordDefault(kDevice, 10, "1234"));
  EXPECT_EQ(Sent("9D")[0].substr(14, 6), "098105");
}

TEST_F(EngineRecordTest, WritesThatCannotBeDescribedAreRefused) {
  EXPECT_FALSE(WriteRecord(kDevice, 1, 1, std::string(255, 'x')));  // count 256
  EXPECT_TRUE(WriteRecord(kDevice, 1, 1, std::string(254, 'x')));   // count 255
  link.sent.clear();
  EXPECT_FALSE(WriteUserRecord(kDevice, 1, std::string("A\0B", 3), 1, "N"));
  EXPECT_FALSE(WriteUserRecord(kDevice, 0x10000, "A", 1, "N"));
  EXPECT_FALSE(WriteTextRecord(kDevice, 0, "X", -0x8001, 1));
  EXPECT_FALSE(WriteRecord(kDevice, 16, 1, "x"));
  EXPECT_FALSE(WriteRecord("0A1B", 1, 1, "x"));
  EXPECT_TRUE(link.sent.empty());
}

TEST_F(EngineRecordTest, AStepNotAcknowledgedEndsTheWrite) {
  acknowledgeWrites = false;
  EXPECT_FALSE(WriteRecord(kDevice, 1, 1, std::string(50, 'x')));
  EXPECT_EQ(link.ConnectionMessages().size(), 1u);  // the preset only
  EXPECT_EQ(gui.Now(), Millis(5000));
  EXPECT_NE(State().LastError.find("not acknowledged"), std::string::npos);
}

TEST_F(EngineRecordTest, GuardedWhenNotConnected) {
  link.connected = false;
  TUserRecordReadResult user;
  user.Status = 9;
  EXPECT_FALSE(WriteRecord(kDevice, 1, 1, "x"));
  EXPECT_FALSE(ReadUserRecord(kDevice, user));
  EXPECT_EQ(user.Status, 9);
  EXPECT_FALSE(DeleteDatabaseList(kDevice, 7));
  EXPECT_TRUE(link.sent.empty());
}

TEST_F(EngineRecordTest, UserRecordReadFillsKeyCodeSelectorAndName) {
  // Flags 0x8A: key and second text; the record 00 07 41 42 00.
  ScriptRead("8A",
             std::string("\x00\x07"
                         "AB\x00",
                         5),
             5, 0, 1);
  TUserRecordReadResult user;
  EXPECT_TRUE(ReadUserRecord(kDevice, user));
  EXPECT_EQ(user.Status, 1);
  EXPECT_EQ(user.Key, 7);
  EXPECT_EQ(user.Text1, "");
  EXPECT_EQ(user.Name, "AB");
  EXPECT_EQ(user.Selector, 1);
  // Request, then an acknowledgement after the status, the block and the
  // checksum.
  EXPECT_EQ(Sent("9C").size(), 1u);
  EXPECT_EQ(Sent("9C")[0], "9C" + kDevice + "00" + std::string(46, '0'));
  EXPECT_EQ(Sent("95").size(), 3u);
  EXPECT_EQ(State().Text2Pos, 3);
  EXPECT_EQ(State().KeyPos, 1);
}

// Keys are the plant's call addresses: unsigned up to 60000, and FFFF the
// released address -1 as it was written; in user and keyed text records.
TEST_F(EngineRecordTest, KeysReadAsTheCallAddressesThePlantGives) {
  struct Case {
    int written;
    int read;
  } cases[] = {{32767, 32767}, {32768, 32768}, {60000, 60000}, {-1, -1}};
  for (const Case& c : cases) {
    const std::string key{static_cast<char>((c.written >> 8) & 0xFF), static_cast<char>(c.written & 0xFF)};
    ScriptRead("8A", key + std::string("AB\x00", 3), 5, 0, 1);
    TUserRecordReadResult user;
    EXPECT_TRUE(ReadUserRecord(kDevice, user));
    EXPECT_EQ(user.Key, c.read) << c.written;
    ScriptRead("89", key + std::string("77\x00", 3), 5, 0, 1);
    TKeyedCodeRecordReadResult keyed;
    EXPECT_TRUE(ReadRecord(kDevice, 9, 0, &keyed));
    EXPECT_EQ(keyed.Key, c.read) << c.written;
  }
}

TEST_F(EngineRecordTest, ReadsFillTheLayoutOfTheirTable) {
  // Table 7: key, code, name; selector 4 (bits 0x40), a tab in the name.
  ScriptRead("CB",
             std::string("\xFF\xFE"
                         "1234\x00"
                         "A\tB\x00",
                         11),
             11, 0, 1);
  TUserRecordReadResult user;
  EXPECT_TRUE(ReadRecord(kDevice, 7, 0, &user));
  EXPECT_EQ(user.Status, 1);
  EXPECT_EQ(user.Key, 0xFFFE);
  EXPECT_EQ(user.Text1, "1234");
  EXPECT_EQ(user.Selector, 4);
  EXPECT_EQ(user.Name, "A B");

  // Table 9: code, key and the selector bits as they are.
  ScriptRead("E9",
             std::string("\x00\x05"
                         "77\x00",
                         5),
             5, 0, 1);
  TKeyedCodeRecordReadResult keyed;
  EXPECT_TRUE(ReadRecord(kDevice, 9, 0, &keyed));
  EXPECT_EQ(keyed.Text1, "77");
  EXPECT_EQ(keyed.Key, 5);
  EXPECT_EQ(keyed.SelectorBits, 3);

  // Table 8: the code only.
  ScriptRead("81", std::string("4321\x00", 5), 5, 0, 1);
  TCodeRecordReadResult code;
  EXPECT_TRUE(ReadRecord(kDevice, 8, 0, &code));
  EXPECT_EQ(code.Text1, "4321");
  EXPECT_EQ(code.Status, 1);

  // Table 1, a picture: the data part, 30 bytes over two blocks.
  std::string picture(30, '\x7E');
  ScriptRead("86", std::string(1, '\0') + picture, 1, 30, 1);
  TRecordReadResult page;
  EXPECT_TRUE(ReadRecord(kDevice, 1, 0, &page));
  EXPECT_TRUE(page.IsData);
  EXPECT_EQ(page.Text, picture);
  EXPECT_EQ(State().DataPos, 2);

  // Table 2, a text page with font code 2: its bytes as the device holds
  // them (pages are written in the device's code page), a tab and bytes
  // above 0x7F included.
  ScriptRead("A2", std::string("He\x82\t\xA9o\x00", 7), 7, 0, 1);
  TRecordReadResult text;
  EXPECT_TRUE(ReadRecord(kDevice, 2, 0, &text));
  EXPECT_FALSE(text.IsData);
  EXPECT_EQ(text.Selector, 2);
  EXPECT_EQ(text.Text, "He\x82\t\xA9o");

  // Table 11, a switchboard's plate: key and text as the device holds it.
  ScriptRead("8A", std::string("\x01\x2CSal\x82n\x00", 8), 8, 0, 1);
  TListRecordReadResult plate;
  EXPECT_TRUE(ReadRecord(kDevice, 11, 0, &plate));
  EXPECT_EQ(plate.Status, 1);
  EXPECT_EQ(plate.Key, 300);
  EXPECT_EQ(plate.Text, "Sal\x82n");
  EXPECT_EQ(plate.Block, "");

  // Table 13, a listed device: its block of 42 bytes over two blocks, zero
  // bytes included.
  std::string entry;
  for (int i = 0; i < 42; ++i) entry.push_back(static_cast<char>(i * 7));
  ScriptRead("90", entry, 42, 0, 1);
  TListRecordReadResult listed;
  EXPECT_TRUE(ReadRecord(kDevice, 13, 0, &listed));
  EXPECT_EQ(listed.Status, 1);
  EXPECT_EQ(listed.Block, entry);
}

TEST_F(EngineRecordTest, NextReadThatStartsAgainReportsStatusZero) {
  ScriptRead("8B",
             std::string("\x00\x01"
                         "1\x00"
                         "N\x00",
                         6),
             6, 0, 1);
  TUserRecordReadResult user;
  EXPECT_TRUE(ReadUserRecordNext(kDevice, user));
  EXPECT_EQ(user.Status, 0);
  EXPECT_EQ(Sent("9C")[0].substr(14, 2), "0C");
}

// A list read record by record takes each record from its own status only:
// a record's status repeated late, after the next record's request left,
// neither ends the list (the first record's status says the list starts
// again) nor lends its place to the next record's bytes.
TEST_F(EngineRecordTest, ALateRecordStatusEndsNoListAndLendsNoPlace) {
  // Three users of one size, with distinct keys, codes and names.
  const std::string records[] = {std::string("\x00\x0B"
                                             "101\x00"
                                             "Ann\x00",
                                             10),
                                 std::string("\x00\x0C"
                                             "102\x00"
                                             "Bob\x00",
                                             10),
                                 std::string("\x00\x0D"
                                             "103\x00"
                                             "Cem\x00",
                                             10)};
  const auto status = [](int index) {
    return DeviceMessage("9E", kDevice, "008B0A0000" + NumberToHex(index + 1, 4));
  };
  struct Case {
    const char* name;
    int request;  // the request (1: the first) whose answer the stale status precedes
    int stale;    // the record whose status comes again
    bool whole;   // whether the list is read whole, or its read fails
  } cases[] = {
      {"the first record's status after the second request", 2, 0, false},
      {"the second record's status after the third request", 3, 1, true},
  };
  for (const Case& c : cases) {
    ResetEngine();
    int requests = 0;
    int cursor = 0;
    int step = 0;  // 0: status sent, 1: block sent, 2: checksum sent
    link.answerConnection = [&](const std::string& hex) {
      std::vector<std::string> replies;
      if (Code(hex) == "9C") {
        ++requests;
        cursor = hex.substr(14, 2) == "0C" ? (cursor + 1) % 3 : 0;
        if (requests == c.request) replies.push_back(status(c.stale));
        replies.push_back(status(cursor));
        step = 0;
      } else if (Code(hex) == "95" && step == 0) {
        replies.push_back(DeviceMessage("94", kDevice, "0A" + TextToHex(records[cursor], 23)));
        step = 1;
      } else if (Code(hex) == "95" && step == 1) {
        replies.push_back(DeviceMessage("96", kDevice, NumberToHex(CalcChecksum(records[cursor]), 4)));
        step = 2;
      }
      return replies;
    };
    std::vector<std::pair<int, std::string>> read;
    TUserRecordReadResult user;
    bool ok = ReadUserRecord(kDevice, user);
    while (ok && user.Status >= 1 && read.size() < 5) {
      read.emplace_back(user.Status, user.Name);
      user = TUserRecordReadResult();
      ok = ReadUserRecordNext(kDevice, user);
    }
    if (c.whole) {
      EXPECT_TRUE(ok) << c.name << ": " << State().LastError;
      const std::vector<std::pair<int, std::string>> whole{{1, "Ann"}, {2, "Bob"}, {3, "Cem"}};
      EXPECT_EQ(read, whole) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name << ": the list ended after " << read.size() << " records";
      EXPECT_NE(State().LastError.find("the end of the list could not be confirmed"), std::string::npos)
          << c.name << ": " << State().LastError;
    }
  }
}

// A first read tells the list's end (the device has no first record) from
// a read that failed: only the device's own word, given twice, ends a list.
TEST_F(EngineRecordTest, AFirstReadWithoutAnAnswerFailsAndIsNoEmptyList) {
  TUserRecordReadResult user;
  user.Status = 4;
  EXPECT_FALSE(ReadUserRecord(kDevice, user));
  EXPECT_EQ(user.Status, 4);
  EXPECT_EQ(gui.Now(), Millis(5000));
  EXPECT_NE(State().LastError.find("no answer"), std::string::npos) << State().LastError;
  TRecordReadResult page;
  page.Status = 4;
  EXPECT_FALSE(ReadTableRecord(kDevice, 2, &page));
  EXPECT_EQ(page.Status, 4);
  // The device says its list is empty, and says it again: the end.
  ScriptRead("80", "", 0, 0, 0);
  ScriptRead("80", "", 0, 0, 0);
  const std::size_t requests = Sent("9C").size();
  EXPECT_TRUE(ReadUserRecord(kDevice, user));
  EXPECT_EQ(user.Status, 0);
  EXPECT_EQ(Sent("9C").size() - requests, 2u);
}

// A list's first read takes only the status of its own list's first record
// (or of none): a record status of another list or place, repeated late,
// neither empties the list nor lends its sizes to the first record. A list
// that says it is empty at the first look and has a first record at the
// second starts with that record.
TEST_F(EngineRecordTest, AFirstReadTakesOnlyItsOwnListsFirstRecord) {
  const std::string first("Lobby\x00", 6);
  // A page's record status: its list, size and place.
  const auto status = [](const std::string& list, int size, int place) {
    return DeviceMessage("9E", kDevice, list + "82" + NumberToHex(size, 2) + "0000" + NumberToHex(place, 4));
  };
  struct Case {
    const char* name;
    std::vector<std::string> before;  // what comes before the device's own answer
    int looks;                        // the first reads the list takes
  } cases[] = {
      {"record 5 of list 1, of the same size, repeated", {status("05", 6, 5)}, 1},
      {"record 5 of the same list repeated", {status("06", 6, 5)}, 1},
      {"the first record of list 1, longer, repeated", {status("05", 9, 1)}, 1},
      {"the list said empty before it was written", {}, 2},
  };
  const auto device = link.answerConnection;
  for (const Case& c : cases) {
    ResetEngine();
    readReplies.clear();
    std::vector<std::string> before = c.before;
    link.answerConnection = [&](const std::string& hex) {
      std::vector<std::string> replies = device(hex);
      if (Code(hex) == "9C" && !replies.empty())
        replies.insert(replies.begin(), before.begin(), before.end());
      if (!replies.empty()) before.clear();
      return replies;
    };
    if (c.looks == 2) ScriptRead("80", "", 0, 0, 0);
    ScriptRead("82", first, 6, 0, 1);
    const std::size_t requests = Sent("9C").size();
    TRecordReadResult page;
    EXPECT_TRUE(ReadTableRecord(kDevice, 2, &page)) << c.name << ": " << State().LastError;
    EXPECT_EQ(page.Status, 1) << c.name;
    EXPECT_EQ(page.Text, "Lobby") << c.name;
    EXPECT_EQ(Sent("9C").size() - requests, 2u * static_cast<std::size_t>(c.looks)) << c.name;
  }
}

// A block names neither its record nor its place: a block of another record
// that comes before the block asked (repeated late) answers the request
// twice, and the read fails, even where its bytes add up to the same
// checksum.
TEST_F(EngineRecordTest, ABlockThatAnswersARequestTwiceFailsTheRead) {
  const std::string page("Lobby\x00", 6);
  const std::string other("oLbby\x00", 6);  // the same bytes in another order
  const auto device = link.answerConnection;
  bool stale = true;
  link.answerConnection = [&](const std::string& hex) {
    std::vector<std::string> replies = device(hex);
    if (Code(hex) == "95" && !replies.empty() && Code(replies[0]) == "94" && std::exchange(stale, false))
      replies.insert(replies.begin(), DeviceMessage("94", kDevice, "06" + TextToHex(other, 23)));
    return replies;
  };
  ScriptRead("82", page, 6, 0, 1);
  TRecordReadResult result;
  result.Text = "kept";
  EXPECT_FALSE(ReadTableRecord(kDevice, 2, &result));
  EXPECT_EQ(result.Text, "kept");
  EXPECT_NE(State().LastError.find("answered one request twice"), std::string::npos) << State().LastError;
}

// A record is read whole or not at all: an answer or a record shorter than
// its layout fails the read at once, and nothing is filled with zeros.
TEST_F(EngineRecordTest, AnAnswerOrARecordThatCameShortFailsTheRead) {
  const std::string whole(
      "\x00\x07"
      "12\x00"
      "Ann\x00",
      9);
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* reason;
  } cases[] = {
      {"the record status cut short", [this] { readReplies.push_back("9E" + kDevice + "008B09"); },
       "came short"},
      {"a block shorter than its count",
       [&] {
         readReplies.push_back(DeviceMessage("9E", kDevice, "008B0900000001"));
         readReplies.push_back("94" + kDevice + "09" + TextToHex(whole.substr(0, 4), 4));
       },
       "came short"},
      {"a key cut off", [this] { ScriptRead("88", std::string("\x07"), 1, 0, 1); }, "came short"},
      {"a name without its end",
       [this] {
         ScriptRead("8B",
                    std::string("\x00\x07"
                                "12\x00"
                                "Ann",
                                8),
                    8, 0, 1);
       },
       "came short"},
      {"a data part shorter than announced",
       [this] {
         ScriptRead("86",
                    std::string("A\x00"
                                "b",
                                3),
                    1, 2, 1);
       },
       "came short"},
      {"a size below nothing",
       [this] { readReplies.push_back(DeviceMessage("9E", kDevice, "008601FFFF0001")); }, "not valid"},
  };
  for (const Case& c : cases) {
    readReplies.clear();
    c.script();
    const Millis start = gui.Now();
    TUserRecordReadResult user;
    user.Status = 7;
    user.Name = "kept";
    EXPECT_FALSE(ReadRecord(kDevice, 7, 0, &user)) << c.name;
    EXPECT_EQ(user.Status, 7) << c.name;
    EXPECT_EQ(user.Name, "kept") << c.name;
    EXPECT_NE(State().LastError.find(c.reason), std::string::npos) << c.name << ": " << State().LastError;
    EXPECT_LT(gui.Now() - start, Millis(kRecordReplyTimeout)) << c.name;
  }
}

TEST_F(EngineRecordTest, ReadTableRecordAnnouncesTheTableFirst) {
  ScriptRead("82", std::string("Hi\x00", 3), 3, 0, 1);
  TRecordReadResult page;
  EXPECT_TRUE(ReadTableRecord(kDevice, 3, &page));
  EXPECT_EQ(page.Status, 1);
  const std::vector<std::string> requests = Sent("9C");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(14, 2), "7F");
  EXPECT_EQ(requests[1].substr(14, 2), "07");
}

TEST_F(EngineRecordTest, AChecksumThatDoesNotMatchEndsTheReadByTimeOut) {
  ScriptRead("81", std::string("4321\x00", 5), 5, 0, 1);
  readReplies.back() = DeviceMessage("96", kDevice, "0000");
  TCodeRecordReadResult code;
  EXPECT_FALSE(ReadRecord(kDevice, 8, 0, &code));
  EXPECT_EQ(gui.Now(), Millis(5000 + 2 * 130));
  EXPECT_NE(State().LastError.find("checksum"), std::string::npos);
}

TEST_F(EngineRecordTest, DeleteUserRecordReadsThenDeletes) {
  ScriptRead("8B",
             std::string("\x00\x09"
                         "4711\x00"
                         "Ann\x00",
                         11),
             11, 0, 5);
  EXPECT_TRUE(DeleteUserRecord(kDevice, "4711"));
  EXPECT_EQ(Sent("9C")[0].substr(14, 14),
            "00"
            "34373131"
            "0000");
  ASSERT_EQ(Sent("9F").size(), 1u);
  EXPECT_EQ(Sent("9F")[0], "9F" + kDevice + "00" + std::string(46, '0'));

  link.sent.clear();
  EXPECT_FALSE(DeleteUserRecord(kDevice, "4711"));  // no answer: nothing deleted
  EXPECT_TRUE(Sent("9F").empty());
  EXPECT_FALSE(DeleteUserRecord(kDevice, "12345678901"));  // a key longer than the field
}

TEST_F(EngineRecordTest, ReplaceUserRecordDeletesThenWrites) {
  ScriptRead("8B",
             std::string("\x00\x09"
                         "4711\x00"
                         "Ann\x00",
                         11),
             11, 0, 5);
  EXPECT_TRUE(ReplaceUserRecord(kDevice, 10, "4712", "4711", 1, "Bob"));
  std::vector<std::string> codes;
  for (const std::string& text : link.ConnectionMessages()) codes.push_back(Code(text));
  EXPECT_EQ(codes, (std::vector<std::string>{"9C", "95", "95", "95", "9F", "9D", "94", "96"}));
}

TEST_F(EngineRecordTest, DeleteDatabaseListWaitsForTheAcknowledgement) {
  EXPECT_TRUE(DeleteDatabaseList(kDevice, 7));
  EXPECT_EQ(Sent("A3")[0], "A3" + kDevice + "00" + std::string(46, '0'));
  EXPECT_TRUE(DeleteDatabaseListA(kDevice, 1));
  EXPECT_EQ(Sent("A3")[1].substr(14, 2), "05");
  acknowledgeListDeletion = false;
  const Millis start = gui.Now();
  EXPECT_FALSE(DeleteDatabaseList(kDevice, 8));
  EXPECT_EQ(gui.Now() - start, Millis(130 + 60000));
  const Millis quick = gui.Now();
  EXPECT_FALSE(DeleteDatabaseListQuick(kDevice, 8));
  EXPECT_EQ(gui.Now() - quick, Millis(5000));  // long after the previous message: no pacing
}

TEST(EngineRecordLayout, FieldPositionsFollowTheClassByte) {
  ResetEngine();
  TEngineState& s = State();
  s.RecordBuffer = std::string(
                       "\x00\x01"
                       "AB\x00"
                       "CD\x00",
                       8) +
                   std::string(42, 'b') + "data";
  s.RecordFlags = 0x9F;  // key, both texts, block, data
  s.RecordDataLength = 4;
  EXPECT_TRUE(ParseRecordLayout());
  EXPECT_EQ(s.KeyPos, 1);
  EXPECT_EQ(s.Text1Pos, 3);
  EXPECT_EQ(s.Text2Pos, 6);
  EXPECT_EQ(s.BlockPos, 9);
  EXPECT_EQ(s.DataPos, 51);
  s.RecordFlags = 0x80;
  EXPECT_TRUE(ParseRecordLayout());
  EXPECT_EQ(s.KeyPos + s.Text1Pos + s.Text2Pos + s.BlockPos + s.DataPos, 0);
  // A data part announced longer than what is left came short.
  s.RecordFlags = 0x9F;
  s.RecordDataLength = 5;
  EXPECT_FALSE(ParseRecordLayout());
}

}  // namespace
