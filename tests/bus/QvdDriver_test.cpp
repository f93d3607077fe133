// The qvd driver on its own: the frames of each request, the event records
// of each response, the receive framing, the time step, and the refusals of
// requests and files it cannot carry.
#include "corvida/bus/qvd/QvdDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "QvdTempFolder.h"
#include "corvida/bus/BusError.h"
#include "tests/support/sim/QvdSimulatedInterface.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hexadecimal pairs; blanks are ignored.
Bytes Hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  // Digits are taken two at a time after the blanks are gone, so pairs may be grouped freely; an
  // odd digit left at the end is dropped without a word.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Joins byte runs so that a frame can be written as header + model + body. The left operand is
// taken by value, so shared constants such as kSlot stay as they are.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same six bytes exist three times: as a plain array for the driver's pointer parameters, as a
// std::array for the simulated node, and as the text kNodeHex for expected frames. A change to one
// must be made in all three.
const std::uint8_t kNode[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const std::array<std::uint8_t, 6> kNodeId = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// A driver for slot 2 of bus interface 1 (interface model 3) whose sent
// frames are kept; its clock is moved by Tick.
struct Driver {
  TQvdDriver driver;
  // Grows while answers are being fed, and Exchange does not clear it. A test that looks at later
  // frames alone, or calls Exchange again, has to clear it first, or old frames are answered a
  // second time.
  std::vector<Bytes> sent;
  std::vector<int> pauses;
  // In units of 10 ms: Tick adds 10 for each step of 100 ms. Step is given this running value, not
  // the time since the last call.
  std::uint32_t clock = 0;

  // The callbacks hold this object's address, so a Driver must stay where it was built and not be
  // copied or moved. Pauses are noted down instead of waited for, which keeps the tests fast.
  explicit Driver(int slotModel = 2) {
    driver.SetTransmit(
        [this](const std::uint8_t* data, std::uint16_t count) { sent.emplace_back(data, data + count); });
    driver.SetPause([this](int ms) { pauses.push_back(ms); });
    driver.InitSlot(1, 2, 3, slotModel);
  }
  // Lets the simulated interface answer every frame sent, also those sent
  // on its answers; the last event letter.
  char Exchange(sim::QvdSimulatedInterface& sim) {
    char letter = 0;
    // Goes by index and reads the size afresh on each pass, because Feed can make the driver send
    // and so lengthen `sent`; an iterator would not survive that growth. This is how a binding,
    // which sends one frame at first, runs through to its end.
    for (std::size_t i = 0; i < sent.size(); ++i) {
      for (const Bytes& answer : sim.Answer(sent[i])) {
        if (char l = Feed(answer)) letter = l;
      }
    }
    return letter;
  }
  char Feed(const Bytes& frame) {
    char letter = 0;
    for (std::uint8_t b : frame) {
      // Most bytes give 0, so a letter is kept until a later one replaces it. When the bytes hold
      // several frames, just the last event is returned, which matches the record then found in
      // Event().
      char l = driver.ParseByte(b);
      if (l != 0) letter = l;
    }
    return letter;
  }
  // Moves the clock on by `ms` in 100 ms steps; the letters of the steps.
  std::string Tick(int ms) {
    std::string letters;
    // A time that is no multiple of 100 is rounded up to the next step. An empty result means that
    // no step raised an event.
    for (int t = 0; t < ms; t += 100) {
      clock += 10;
      if (char l = driver.Step(clock)) letters += l;
    }
    return letters;
  }
  Bytes EventBytes() const {
    const TQvdEvent& e = driver.Event();
    // Length is capped at the size of the data array, so a larger value cannot make the copy read
    // past it.
    return Bytes(e.Data.begin(), e.Data.begin() + std::min(e.Length, kQvdEventDataSize));
  }
};

// The frame header of that slot.
const Bytes kSlot = Hex("01 00 00 00 01 00 01 02 03");

// The length text counts the whole frame, itself included: a welcome has 2 + 9 + 1 + 18 = 30
// bytes, 00 1E. It is written out by hand, so a wrong count in the driver shows up as a
// difference.
Bytes SlotFrame(const std::string& lengthHex, int model, const std::string& body) {
  return Hex(lengthHex) + kSlot + Bytes{static_cast<std::uint8_t>(model)} + Hex(body);
}

// A body has five leading bytes, eleven bytes that can hold a node id, and a payload. Its second
// byte counts what follows it and its fifth the payload: 22 10 09 00 02 announces 16 more bytes,
// the last two being the payload 62 01.
const std::string kZeros7 = " 00 00 00 00 00 00 00 ";
const std::string kNodeHex = " AA BB CC DD EE FF ";

TEST(QvdDriverRequests, EachRequestSendsItsFormByteForByte) {
  // Together with the 14 bytes in front of the data this makes a frame of 255 bytes.
  Bytes longData(241, 0x5A);
  struct Case {
    const char* name;
    int model;
    std::function<bool(TQvdDriver&)> call;
    std::vector<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"welcome",
       2,
       [](TQvdDriver& d) { return d.Welcome(); },
       {SlotFrame("00 1E", 2, "22 10 09 00 02" + kZeros7 + "00 00 00 00 62 01"),
        SlotFrame("00 1E", 2, "22 10 63 00 02" + kZeros7 + "00 00 00 00 6A 00"),
        SlotFrame("00 1E", 2, "22 10 69 00 02" + kZeros7 + "00 00 00 00 61 01")}},
      {"status",
       2,
       [](TQvdDriver& d) { return d.Status(kNode, 0); },
       {SlotFrame("00 1D", 2, "12 0F 69 08 01 02 00 31 67 00" + kNodeHex + "51")}},
      {"status, model 4",
       4,
       [](TQvdDriver& d) { return d.Status(kNode, 0); },
       {SlotFrame("00 1D", 4, "12 0F 69 08 01 02 00 61 8A 00" + kNodeHex + "51")}},
      {"reset",
       2,
       [](TQvdDriver& d) { return d.Reset(); },
       {SlotFrame("00 1E", 2, "12 10 49 08 02 03 00 31 67" + kZeros7 + "6C 02")}},
      {"explicit message",
       2,
       [](TQvdDriver& d) {
         // The second argument ends up in the low half of a byte: 3 gives 33 here, where the
         // status request has 31. The payload is the code 10 and the two data bytes, hence the
         // count 03.
         const std::uint8_t data[] = {0x01, 0x02};
         return d.Explicit(kNode, 3, 0x10, data, 2);
       },
       {SlotFrame("00 1F", 2, "12 11 66 08 03 02 00 33 67 00" + kNodeHex + "10 01 02")}},
      {"connection message",
       2,
       [](TQvdDriver& d) {
         // 5 opens the eleven-byte block and the third argument, 2, gives 32. With model 4 and 15
         // the same place holds 6F, the largest value a half byte allows.
         const std::uint8_t data[] = {0xAA, 0xBB};
         return d.Connection(5, 0x44, 2, data, 2);
       },
       {SlotFrame("00 20", 2, "12 12 23 08 04 80 00 32 67 05 00 00 00 00 00 00 80 44 AA BB")}},
      {"connection message, c 0, model 3",
       3,
       [](TQvdDriver& d) { return d.Connection(1, 0, 0, nullptr, 0); },
       {SlotFrame("00 1E", 3, "12 10 43 08 02 80 00 30 8A 01 00 00 00 00 00 00 80 00")}},
      {"connection message, model 4",
       4,
       [](TQvdDriver& d) { return d.Connection(1, 0, 15, nullptr, 0); },
       {SlotFrame("00 1E", 4, "12 10 23 08 02 80 00 6F 8A 01 00 00 00 00 00 00 80 00")}},
      {"domain",
       2,
       [](TQvdDriver& d) {
         // The domain is filled up with zeros to six bytes. Then come the subnet 05, the node with
         // its top bit set (7 becomes 87) and the length 03.
         const std::uint8_t domain[] = {0x11, 0x22, 0x33};
         return d.Domain(5, 7, 3, domain);
       },
       {SlotFrame(
           "00 2D", 2,
           "22 1F 63 00 11" + kZeros7 + "00 00 00 00 63 00 11 22 33 00 00 00 05 87 03 00 00 00 00 00 00")}},
      {"group binding",
       2,
       [](TQvdDriver& d) { return d.Bind(kNode, 1, 0x20, 9, 1, 3); },
       {SlotFrame("00 21", 2, "22 13 64 00 05" + kZeros7 + "00 00 00 00 6D 01 00 00 25")}},
      {"bus-interface configuration",
       0,
       [](TQvdDriver& d) {
         const std::uint8_t data[] = {1, 2, 3};
         // Turns the driver, which the constructor had set up for a slot, to the bus interface
         // itself; ConfigBus is refused on a slot. The second number, 0x0123, goes out high byte
         // first.
         d.InitBusInterface(7, 9);
         return d.ConfigBus(0x41, 0x0123, data, 3);
       },
       {Hex("00 11 01 00 00 02 03 00 07 09 00 41 01 23 01 02 03")}},
      // 255 bytes: the length is the frame's, high byte first.
      {"bus-interface configuration of 241 bytes",
       0,
       [&](TQvdDriver& d) {
         d.InitBusInterface(7, 9);
         return d.ConfigBus(0, 0, longData.data(), 241);
       },
       {Hex("00 FF 01 00 00 02 03 00 07 09 00 00 00 00") + longData}},
  };
  for (const Case& c : cases) {
    Driver d(c.model);
    EXPECT_TRUE(c.call(d.driver)) << c.name;
    // Compares the complete list, so a surplus frame or a changed order fails as well as a wrong
    // byte.
    EXPECT_EQ(d.sent, c.expected) << c.name;
  }
}

// Forms that carry the slot's model bytes exist for models 2 and 4 only: a
// model-3 slot must not send whatever the previous request left there.
TEST(QvdDriverRequests, BusRequestsWithoutDefinedBytesAreRefused) {
  const std::uint8_t data[] = {1};
  const std::vector<std::pair<const char*, std::function<bool(TQvdDriver&)>>> calls = {
      {"status", [](TQvdDriver& d) { return d.Status(kNode, 0); }},
      {"reset", [](TQvdDriver& d) { return d.Reset(); }},
      {"explicit", [&](TQvdDriver& d) { return d.Explicit(kNode, 1, 0x10, data, 1); }},
  };
  for (int model : {3, 5}) {
    for (const auto& [name, call] : calls) {
      Driver d(model);
      // This request is refused too: `sent` must still be empty after both calls.
      d.driver.Reset();  // nothing defined was there before either
      EXPECT_FALSE(call(d.driver)) << name << " model " << model;
      EXPECT_TRUE(d.sent.empty()) << name << " model " << model;
    }
  }
  // A scan needs a welcome, then refuses too; the welcome itself goes to the
  // slot's own node and is defined for every model.
  Driver d(3);
  ASSERT_TRUE(d.driver.Welcome());
  // The numbers repeat those given to InitSlot, with the model last; they have to agree for the
  // driver to take the answers as its own.
  sim::QvdSimulatedInterface sim(1, 2, 3, 3);
  d.Exchange(sim);
  // Without an answered welcome the scan would be refused for that reason, and the check below
  // would prove nothing about the model.
  ASSERT_EQ(d.driver.Event().Letter, '#');
  d.sent.clear();
  EXPECT_FALSE(d.driver.FindNodes());
  EXPECT_TRUE(d.sent.empty());
}

TEST(QvdDriverRequests, RangesAndModesRefuseWithoutSending) {
  // Longer than the largest count asked for below, 35, so the array covers each request even if
  // its range check were missing.
  const std::uint8_t data[40] = {};
  const std::vector<std::pair<const char*, std::function<bool(TQvdDriver&)>>> calls = {
      {"explicit of 35 bytes", [&](TQvdDriver& d) { return d.Explicit(kNode, 1, 1, data, 35); }},
      {"explicit a 16", [&](TQvdDriver& d) { return d.Explicit(kNode, 16, 1, data, 1); }},
      {"connection of 32 bytes", [&](TQvdDriver& d) { return d.Connection(1, 0, 1, data, 32); }},
      {"connection c 16", [&](TQvdDriver& d) { return d.Connection(1, 0, 16, data, 1); }},
      {"domain subnet 0", [&](TQvdDriver& d) { return d.Domain(0, 1, 1, data); }},
      {"domain node 128", [&](TQvdDriver& d) { return d.Domain(1, 128, 1, data); }},
      {"domain length 2", [&](TQvdDriver& d) { return d.Domain(1, 1, 2, data); }},
      {"monitor flag 3", [](TQvdDriver& d) { return d.MonitorFlag(3); }},
      {"status flag 1", [](TQvdDriver& d) { return d.Status(kNode, 1); }},
      {"binding direction 2", [](TQvdDriver& d) { return d.Bind(kNode, 1, 0, 1, 2, 1); }},
      {"binding last 16", [](TQvdDriver& d) { return d.Bind(kNode, 1, 0, 1, 1, 16); }},
      {"scan before a welcome", [](TQvdDriver& d) { return d.FindNodes(); }},
      {"bus configuration on a slot", [&](TQvdDriver& d) { return d.ConfigBus(1, 1, data, 1); }},
  };
  for (const auto& [name, call] : calls) {
    Driver d;
    EXPECT_FALSE(call(d.driver)) << name;
    EXPECT_TRUE(d.sent.empty()) << name;
    // A refusal must not leave a request open, since an open one can block the next, as it does
    // for device updates.
    EXPECT_EQ(d.driver.State(), kQvdIdle) << name;
  }
}

TEST(QvdDriverRequests, ModelFourPacesItsSends) {
  Driver d(4);
  d.driver.Status(kNode, 0);
  // Both pauses belong to the one status request.
  EXPECT_EQ(d.pauses, (std::vector<int>{200, 400}));
  TQvdDriver bare;
  bare.InitSlot(1, 2, 3, 2);
  // Reset is accepted for model 2 elsewhere, so what fails here is the missing callback. That is
  // reported by an exception, not by returning false.
  EXPECT_THROW(bare.Reset(), EBusError);
}

// Responses from the simulated interface, and the event record each leaves.
TEST(QvdDriverEvents, ResponsesLeaveTheirEventRecords) {
  sim::QvdSimulatedInterface sim(1, 2, 3, 2);
  // These values come back in the '#' record: eight program id bytes, two more bytes, then subnet
  // 05, node 09, domain length 01 and the domain 42 filled up to six bytes.
  sim.own.programId = {'P', 'R', 'O', 'G', 'R', 'A', 'M', '1'};
  sim.own.subnet = 5;
  sim.own.node = 9;
  sim.own.domainLength = 1;
  sim.own.domain = {0x42};
  sim::QvdNode node;
  node.id = kNodeId;
  node.programId = {'D', 'E', 'V', 'I', 'C', 'E', '0', '1'};
  node.subnet = 3;
  node.node = 4;
  node.state = 6;
  // The reply's code and data follow the node id and a 01 in the 'e' record.
  node.replies[0x10] = {0x30, {0x01, 0x02, 0x03}};
  // A code the driver does not accept still ends the request with 'e', but the record has 00 00
  // after the node id and 7A is not passed on.
  node.replies[0x11] = {0x7A, {}};
  sim.nodes.push_back(node);

  struct Case {
    const char* name;
    std::function<void(TQvdDriver&)> call;
    char letter;
    Bytes bytes;
  };
  const std::uint8_t one[] = {9};
  const std::vector<Case> cases = {
      {"welcome", [](TQvdDriver& d) { d.MonitorFlag(1); }, '#',
       Hex("50 52 4F 47 52 41 4D 31 00 01 05 09 01 42 00 00 00 00 00")},
      {"status", [](TQvdDriver& d) { d.Status(kNode, 0); }, 's',
       Hex("AA BB CC DD EE FF 02 00 01 00 02 00 03 00 04 00 05 14 10 00 02")},
      {"explicit answered", [&](TQvdDriver& d) { d.Explicit(kNode, 2, 0x10, one, 1); }, 'e',
       Hex("AA BB CC DD EE FF 01 30 01 02 03")},
      {"explicit answered with a foreign code", [&](TQvdDriver& d) { d.Explicit(kNode, 2, 0x11, one, 1); },
       'e', Hex("AA BB CC DD EE FF 00 00")},
      {"domain",
       [](TQvdDriver& d) {
         // 'd' stands for success and failure alike; the record's byte tells them apart, 01 here
         // and 00 after a time-out.
         const std::uint8_t domain[] = {0x42};
         d.Domain(5, 9, 1, domain);
       },
       'd', Hex("01")},
  };
  for (const Case& c : cases) {
    Driver d;
    c.call(d.driver);
    const char letter = d.Exchange(sim);
    EXPECT_EQ(letter, c.letter) << c.name;
    EXPECT_EQ(d.EventBytes(), c.bytes) << c.name;
    EXPECT_EQ(d.driver.State(), kQvdIdle) << c.name;
  }

  // Frames the interface sends unasked.
  Driver d;
  // Starts a welcome, which has to be answered before the unasked frames below are fed in.
  d.driver.MonitorFlag(1);
  d.Exchange(sim);
  EXPECT_EQ(d.Feed(sim.IncomingMessage(3, 4, 0x01, {0xC1, 0xC2})), 'u');
  EXPECT_EQ(d.EventBytes(), Hex("03 04 01 C1 C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  // The length is the message's byte count plus 21: 2 + 21 = 23. Three bytes stand before the data
  // (subnet, node, variable) and 18 behind it, all zero here.
  EXPECT_EQ(d.driver.Event().Length, 23);
  EXPECT_EQ(d.Feed(sim.SlotNotice(2, 7)), '1');
  EXPECT_EQ(d.EventBytes(), Hex("02 07"));
  // Another slot's frame is not ours.
  Bytes foreign = sim.SlotNotice(2, 7);
  // Byte 9 holds the slot number: two length bytes come first, and the slot is the eighth byte of
  // the header.
  foreign[9] = 3;
  EXPECT_EQ(d.Feed(foreign), 0);
}

TEST(QvdDriverEvents, AnIncomingMessageOfAnUnknownVariableWaitsForItsConfiguration) {
  sim::QvdSimulatedInterface sim(1, 2, 3, 2);
  Driver d;
  d.driver.MonitorFlag(1);
  d.Exchange(sim);
  d.sent.clear();
  // The message is held back and no event is raised; the driver asks for the variable's
  // configuration instead, with the variable's number as the last byte of the query.
  EXPECT_EQ(d.Feed(sim.IncomingMessage(3, 4, 7, {0xC1})), 0);
  ASSERT_EQ(d.sent.size(), 1u);
  EXPECT_EQ(d.sent[0], SlotFrame("00 1E", 2, "22 10 64 00 02" + kZeros7 + "00 00 00 00 68 07"));
  // The answer to the query releases the held message, so the record carries the C1 that came
  // before it.
  EXPECT_EQ(d.Feed(sim.Answer(d.sent[0]).at(0)), 'u');
  EXPECT_EQ(Bytes(d.driver.Event().Data.begin(), d.driver.Event().Data.begin() + 4), Hex("03 04 07 C1"));
  // Known now: the next message is reported at once.
  EXPECT_EQ(d.Feed(sim.IncomingMessage(3, 4, 7, {0xC2})), 'u');
}

TEST(QvdDriverEvents, GroupBindingWritesAFreeAddressEntryAndTheVariable) {
  sim::QvdSimulatedInterface sim(1, 2, 3, 2);
  // The last byte of an entry is its group. This one is 5, not the 9 asked for, so the binding
  // must pass over it.
  sim.addressTable[0] = {0x80, 0x00, 0x31, 0x67, 0x05};  // another group
  sim.addressTable[1] = {0x00, 0x00, 0x00, 0x00, 0x00};  // free
  Driver d;
  ASSERT_TRUE(d.driver.Bind(kNode, 3, 0x21, 9, 1, 2));
  EXPECT_EQ(d.Exchange(sim), '{');
  // The last byte is the status, 1 for success. The six bytes before it are zero although a node
  // id was passed in.
  EXPECT_EQ(d.EventBytes(), Hex("00 00 00 00 00 00 01"));
  EXPECT_EQ(sim.addressTable[0][4], 0x05);
  // The last argument of Bind, 2, gives 32, and the group 9 closes the entry.
  EXPECT_EQ(Bytes(sim.addressTable[1].begin(), sim.addressTable[1].end()), Hex("80 00 32 67 09"));
  EXPECT_EQ(Bytes(sim.variables[3].begin(), sim.variables[3].end()), Hex("00 21 EF"));

  // No entry free and none of the group: status 0.
  for (auto& entry : sim.addressTable) entry = {0x80, 0x00, 0x31, 0x67, 0x05};
  Driver full;
  full.driver.Bind(kNode, 3, 0x21, 9, 1, 2);
  EXPECT_EQ(full.Exchange(sim), '{');
  // The same record as after a binding's time-out, so a caller cannot tell the two apart by it.
  EXPECT_EQ(full.EventBytes(), Hex("00 00 00 00 00 00 00"));
}

TEST(QvdDriverEvents, BusInterfaceFramesAnswerTheConfigurationOrCarryTheirBytes) {
  // Bus interface 7, model 9: header 01 00 00 02 03 00, then 07 09.
  const std::string head = " 01 00 00 02 03 00 07 09 ";
  Driver d;
  d.driver.InitBusInterface(7, 9);
  ASSERT_TRUE(d.driver.ConfigBus(1, 1, nullptr, 0));
  // The first answer code keeps the request open, the others end it.
  EXPECT_EQ(d.Feed(Hex("00 0E" + head + "00 F0 00 00")), 'a');
  EXPECT_EQ(d.driver.State(), kQvdConfigBus);
  EXPECT_EQ(d.Feed(Hex("00 0E" + head + "00 F3 00 00")), 'm');
  EXPECT_EQ(d.driver.State(), kQvdIdle);
  // Idle: a frame's bytes from byte 14 on; another interface's frame is not ours.
  EXPECT_EQ(d.Feed(Hex("00 10" + head + "00 00 00 00 AB CD")), 'r');
  EXPECT_EQ(d.EventBytes(), Hex("AB CD"));
  EXPECT_EQ(d.Feed(Hex("00 10 01 00 00 02 03 00 08 09 00 00 00 00 AB CD")), 0);

  // A frame too short to hold the answer code answers nothing, whatever an
  // earlier frame left in the buffer at that place.
  Driver shortFrame;
  // The first frame is for interface 8 and puts F1 at byte 11 of the buffer. The second is ours
  // but ends at byte 9, so taking the leftover F1 for its code would close the request.
  shortFrame.driver.InitBusInterface(7, 9);
  ASSERT_TRUE(shortFrame.driver.ConfigBus(1, 1, nullptr, 0));
  EXPECT_EQ(shortFrame.Feed(Hex("00 0E 01 00 00 02 03 00 08 09 00 F1 00 00")), 0);  // not ours
  EXPECT_EQ(shortFrame.Feed(Hex("00 0A" + head)), 0);
  EXPECT_EQ(shortFrame.driver.State(), kQvdConfigBus);
}
TEST(QvdDriverTime, TimeOutsFireOnceTheDeadlineHasPassed) {
  // The clock may jump over the exact tick (a late timer): the operation
  // still ends.
  Driver d;
  const std::uint8_t domain[] = {1};
  ASSERT_TRUE(d.driver.Domain(1, 1, 1, domain));
  EXPECT_EQ(d.driver.Step(10), 0);
  // 1000 is 10 s on the clock, far beyond the step before it, so a comparison for equality with
  // the deadline would miss it.
  EXPECT_EQ(d.driver.Step(1000), 'd');
  EXPECT_EQ(d.EventBytes(), Hex("00"));
  EXPECT_EQ(d.driver.Step(2000), 0) << "one time-out per operation";

  // The bus interface's 40950 ms is no whole number of ticks.
  Driver bus;
  bus.driver.InitBusInterface(7, 9);
  ASSERT_TRUE(bus.driver.ConfigBus(1, 1, nullptr, 0));
  // 409 steps bring the clock to 40900 ms, 50 ms short of the deadline; the next step reaches
  // 41000 ms and passes it.
  EXPECT_EQ(bus.Tick(40900), "");
  EXPECT_EQ(bus.Tick(100), "Z");

  struct Case {
    const char* name;
    std::function<void(TQvdDriver&)> call;
    int ms;
    std::string letters;
    Bytes bytes;
  };
  // On the bus interface a scan starts without a welcome, unlike on a slot. The '?' event has an
  // empty record, while the other letters here carry a zero-filled or nearly zero-filled one.
  const std::vector<Case> cases = {
      {"welcome without a slot", [](TQvdDriver& dr) { dr.InitBusInterface(7, 9), dr.Welcome(); }, 1000, "#",
       Hex("00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00")},
      {"scan without a slot", [](TQvdDriver& dr) { dr.InitBusInterface(7, 9), dr.FindNodes(); }, 2000, "!",
       Hex("00")},
      {"slot welcome", [](TQvdDriver& dr) { dr.Welcome(); }, 2000, "?", {}},
      {"binding", [](TQvdDriver& dr) { dr.Bind(kNode, 1, 1, 1, 1, 1); }, 2000, "{",
       Hex("00 00 00 00 00 00 00")},
      {"explicit, a = 3", [](TQvdDriver& dr) { dr.Explicit(kNode, 3, 1, nullptr, 0); }, 6000, "?", {}},
  };
  for (const Case& c : cases) {
    Driver t;
    c.call(t.driver);
    // Stops one step before the deadline, so an event that comes too early fails here and one that
    // comes too late fails on the next line.
    EXPECT_EQ(t.Tick(c.ms - 100), "") << c.name;
    EXPECT_EQ(t.Tick(100), c.letters) << c.name;
    EXPECT_EQ(t.EventBytes(), c.bytes) << c.name;
  }
}

TEST(QvdDriverFraming, LongOrBrokenFramesNeverRunPastTheReceiveBuffer) {
  sim::QvdSimulatedInterface sim(1, 2, 3, 2);
  Driver d;
  d.driver.MonitorFlag(1);
  d.Exchange(sim);
  // The frame of exactly 268 bytes counts.
  Bytes message(268 - 29, 0x33);
  Bytes longest = sim.IncomingMessage(3, 4, 1, message);
  ASSERT_EQ(longest.size(), 268u);
  EXPECT_EQ(d.Feed(longest), 'u');
  EXPECT_EQ(d.driver.Event().Length, 239 + 21);
  EXPECT_EQ(Bytes(d.driver.Event().Data.begin() + 3, d.driver.Event().Data.begin() + 3 + 239), message);
  // A length of 269 and one of 65535, each followed by enough bytes to fill
  // the buffer and more.
  d.Feed(Hex("01 0D") + Bytes(300, 0xEE) + Hex("FF FF") + Bytes(600, 0x77));
  // And the driver still sends: its transmit callback is intact.
  d.sent.clear();
  // The state after the broken lengths is not checked directly; a valid request that still gets
  // out through the callback shows that the driver's members were not overwritten.
  EXPECT_TRUE(d.driver.Reset());
  EXPECT_EQ(d.sent.size(), 1u);
}

using QvdDriverFiles = QvdTempFolder;

TEST_F(QvdDriverFiles, SlotImagesAreRefusedWithAMessageWhenTheyCannotBeCarried) {
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"too large", Write("big.bin", std::string(kQvdImageSize + 1, 'x')), "is larger than 32768 bytes"},
      {"empty", Write("empty.bin", ""), "is empty"},
      {"missing", (dir / "none.bin").string(), "Cannot open the file"},
  };
  for (const Case& c : cases) {
    Driver d;
    EXPECT_FALSE(d.driver.UpdateSlot(c.path)) << c.name;
    EXPECT_NE(d.driver.LastError().find(c.message), std::string::npos)
        << c.name << ": " << d.driver.LastError();
    EXPECT_TRUE(d.sent.empty()) << c.name;
  }
  Driver d;
  // Exactly 32768 bytes are accepted. One frame goes out at once; the image itself is not in it.
  EXPECT_TRUE(d.driver.UpdateSlot(Write("full.bin", std::string(kQvdImageSize, 'x'))));
  ASSERT_EQ(d.sent.size(), 1u);
  EXPECT_EQ(d.sent[0], SlotFrame("00 21", 2, "22 13 64 00 05" + kZeros7 + "00 00 00 00 6D 04 7E 00 1E"));
}

TEST_F(QvdDriverFiles, DeviceUpdateTextsAreCheckedWholeBeforeAnythingIsSent) {
  // Each record has its count and two address bytes in hexadecimal, then decimal values: 0A
  // announces ten of them, and 255 is sent as FF. A line with count 00 ends the text but may be
  // left out.
  const std::string good = "03   7E   00 ,1,2,255\r\n0A   00   10 ,1,2,3,4,5,6,7,8,9,10\r\n00\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Records are counted from 1. In the case with a bad second record the first is valid, and still
  // no frame may go out: a device must not be left with half an update.
  const std::vector<Case> cases = {
      {"value above 255", "02   7E   00 ,1,256\r\n", "record 1: a value is not a byte"},
      {"fewer values", "03   7E   00 ,1,2\r\n", "record 1: fewer values than its count"},
      {"more values", "01   7E   00 ,1,2\r\n", "record 1: more values than its count"},
      {"no address", "03 7E\r\n", "record 1: no address high byte"},
      {"bad second record", "01   7E   00 ,1\r\n02   7E   zz ,1,2\r\n", "record 2: no address low byte"},
      {"no record", "\r\n00\r\n", "holds no record"},
      {"too large", std::string(kQvdImageSize + 1, ' '), "is larger than 32768 bytes"},
  };
  for (const Case& c : cases) {
    Driver d;
    EXPECT_FALSE(d.driver.UpdateDevice(kNode, 1, Write("update.txt", c.text))) << c.name;
    EXPECT_NE(d.driver.LastError().find(c.message), std::string::npos)
        << c.name << ": " << d.driver.LastError();
    EXPECT_TRUE(d.sent.empty()) << c.name;
    EXPECT_EQ(d.driver.State(), kQvdIdle) << c.name;
  }
  Driver d;
  ASSERT_TRUE(d.driver.UpdateDevice(kNode, 1, Write("update.txt", good)));
  EXPECT_EQ(d.driver.LastError(), "");
  // Three frames go ahead of the first record, which is the fourth: address 7E 00, count 03, a
  // zero and the values 01 02 FF. The second record is not sent yet.
  ASSERT_EQ(d.sent.size(), 4u);
  EXPECT_EQ(d.sent[0], SlotFrame("00 2C", 2,
                                 "12 1E 66 08 10 02 00 31 67 00" + kNodeHex +
                                     "63 01 00 00 00 00 00 00 00 80 00 FF FF FF FF FF"));
  EXPECT_EQ(d.sent[3],
            SlotFrame("00 25", 2, "12 17 66 08 09 02 00 31 67 00" + kNodeHex + "6E 00 7E 00 03 00 01 02 FF"));
  EXPECT_EQ(d.pauses, (std::vector<int>{500, 1500}));
  EXPECT_FALSE(d.driver.UpdateDevice(kNode, 1, Write("update.txt", good))) << "one update at a time";
}

}  // namespace

namespace {

// An operation left unanswered ends at the slot's base time-out (2000 ms for
// model 2) with its failure event, and leaves the driver idle: monitored
// messages come through again and the same operation is taken again.
TEST_F(QvdDriverFiles, AnUnansweredOperationEndsAtItsDeadlineAndTheDriverGoesOn) {
  const std::string update = Write("update.txt", "03   7E   00 ,1,2,255\r\n01   7E   03 ,9\r\n");
  const std::string image = Write("slot.bin", std::string(100, 'x'));
  struct Case {
    const char* name;
    std::function<bool(TQvdDriver&)> start;
    std::string letter;
  };
  const std::vector<Case> cases = {
      {"status", [](TQvdDriver& dr) { return dr.Status(kNode, 0); }, "?"},
      {"device update", [&](TQvdDriver& dr) { return dr.UpdateDevice(kNode, 1, update); }, "N"},
      {"slot update", [&](TQvdDriver& dr) { return dr.UpdateSlot(image); }, "O"},
  };
  sim::QvdSimulatedInterface sim(1, 2, 3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.driver.MonitorFlag(1);
    d.Exchange(sim);
    ASSERT_EQ(d.driver.State(), kQvdIdle);
    ASSERT_TRUE(c.start(d.driver)) << d.driver.LastError();
    // The clock still stands at 0 when the operation starts, because Exchange does not move it, so
    // 1900 ms is one step before the deadline.
    EXPECT_EQ(d.Tick(1900), "");
    EXPECT_EQ(d.Tick(100), c.letter);
    EXPECT_EQ(d.driver.State(), kQvdIdle);
    EXPECT_EQ(d.Feed(sim.IncomingMessage(3, 4, 1, {0x33})), 'u');
    // The time-out must have released the operation fully; a device update, for one, is refused
    // while another is open.
    EXPECT_TRUE(c.start(d.driver)) << d.driver.LastError();
  }

  // A message whose variable's configuration is never answered is still
  // delivered when the query's time is up.
  Driver d;
  d.driver.MonitorFlag(1);
  d.Exchange(sim);
  EXPECT_EQ(d.Feed(sim.IncomingMessage(3, 4, 7, {0xC1})), 0);
  // The expired query raises 'u' for the held message and no failure letter of its own, so a
  // silent interface delays a message but does not lose it.
  EXPECT_EQ(d.Tick(2000), "u");
  EXPECT_EQ(Bytes(d.driver.Event().Data.begin(), d.driver.Event().Data.begin() + 4), Hex("03 04 07 C1"));
  EXPECT_EQ(d.driver.State(), kQvdIdle);
}

}  // namespace
