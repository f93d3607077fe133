// The configuration preset 0xAB, the one message of the receiver interfaces,
// which the door-open module also takes with other contents in the same
// positions: the code, the device's identifier, three words, one byte and a
// word, as the upper-case hexadecimal text the host carries to the bus.
#pragma once

#include <string>

// The five values of the message, in the order they are sent; each is sent
// as its low 16 bits (`Fourth` as its low 8 bits), high byte first.
struct TReceiverPresetValues {
  long long First = 0;
  long long Second = 0;
  long long Third = 0;
  long long Fourth = 0;
  long long Fifth = 0;
};

// The message for the device `physicalId`, its identifier inserted as it
// stands (8 or 12 hexadecimal digits, as its type gives: the fields after it
// move with its length); "" when it is neither, so that nothing is sent (the
// installer is told, BusRules.h).
std::string ReceiverPresetText(const std::string& physicalId, const TReceiverPresetValues& values);
