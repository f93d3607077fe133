// The push-button controller's side of the bus: its configuration record,
// the configuration and push-button presets it is programmed with, the
// reply parser and exchange state of a read, programming a controller from
// its row, reading it back into the row, the factory reset and the reading
// of its call address. Everything runs on the GUI thread through the host's
// bus services; the waits pump the message loop. Replies count only when
// they come from the controller asked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TTreeNode;
struct TTreeNodeDeviceData;
struct TPlantLonValues;

namespace tobrin {

// One controller's configuration, as its presets carry it and its status
// messages answer it.
struct TTobrinConfiguration {
  std::string PhysicalId;  // 12 hexadecimal digits; carried, not sent
  std::string ProgramId;   // 8 characters read from the memory; the class when programming
  int Subnet = 0;
  int Node = 0;
  std::string Description;  // 16 characters on the wire
  int Address = 0;
  std::array<int, 4> Line{};  // audio/video lines, 0 none
  int GarvoFirst = 0;
  int GarvoLast = 0;
  int UserFirst = 0;
  int UserLast = 0;
  std::array<int, 4> SpecialCmd{};  // function of push buttons 1 to 4
  int DoorTmt = 0;
  std::array<bool, 4> ModeDCon{};
  bool PEType = false;
  std::array<int, 64> AddressKey{};  // call address of buttons 1 to 64
};

// The blank call address programming gives special button n (1 to 4)
// without a call address is kSpecialBlank + n - 1; a read gives it back as 0.
inline constexpr int kSpecialBlank = 0xFFFC;

// 0 idle; 5 description requested; 6 description received; 7 configuration
// requested; 8 configuration received; 9 waiting for the button runs; 10
// every button received. Button runs are taken from state 8 on.
extern std::uint8_t ExchangeState;

// The configuration preset 0x84 (27 bytes) as hex text; "" when the target
// is not 12 hex digits or a value does not fit its place (call addresses 0
// to 65535 or -1, a released one, sent as FFFF; a push button's function a
// signed or unsigned byte), the installer told (BusRules.h).
std::string ConfigurationPreset(const std::string& target, const TTobrinConfiguration& record);
// One push-button preset 0x86: buttons `first` to `last` call `address`,
// `address` + 1, ... (a released address, -1, as FFFF); "" for a bad target
// or values out of range.
std::string PushbuttonsPreset(const std::string& target, int first, int last, int address);
// The runs the buttons of `record` go out in after the blank preset: (first,
// last, address) of each run of consecutive addresses, from button 1 on;
// an empty button from button 5 on keeps its blank value and is in no run,
// whatever the buttons after it hold.
struct TButtonRun {
  int First;
  int Last;
  int Address;
};
std::vector<TButtonRun> ButtonRuns(const TTobrinConfiguration& record);

// Takes one device message (hexadecimal text, code byte first) of
// evLonUpdateArrived and moves a read on when it is the answer the state
// waits for and comes from the controller being read; anything else, or a
// message too short for its code, changes nothing.
void ParseDeviceReply(const std::string& message);

// Gives the controller its LON address, then sends its description, the
// configuration preset, the blank preset of every button and the runs of
// its buttons. False, with nothing sent, when not connected or a value does
// not fit its message; false with nothing further sent when the address
// write fails. The device acknowledges none of them: it is read back
// afterwards on every road (programming and factory reset alike), and true
// only when it holds, at the subnet and node it was given, what they
// carried, its description and each button's word as sent
// (a blank value as the blank value, not as 0).
[[nodiscard]] bool ProgramDeviceConfiguration(const std::string& target, const TPlantLonValues& plant,
                                              const TTobrinConfiguration& record);

// Reads identity, description, configuration (5 s each) and the runs of
// every button (1 s) of the controller `target` into `out`; buttons still
// holding their blank values read as 0. False when not connected or an
// answer does not come; `out` is then untouched. The button table is
// cleared before each read, so a read never keeps buttons of an earlier one.
// With `words`, the words the buttons hold as the controller sent them
// (blank values and FFFF as they are) go there too.
[[nodiscard]] bool ReadDeviceConfiguration(const std::string& target, TTobrinConfiguration& out,
                                           std::array<int, 64>* words = nullptr);

// The configuration a factory reset writes into the controller `physicalId`.
TTobrinConfiguration FactoryConfiguration(const std::string& physicalId);

// "$$DeviceAddressVyr": the call address the controller of `node` holds,
// read from the device as decimal text; as the relay module's, empty
// without the bus or for a controller in state "V" or "#".
std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data);

// Event handlers (the frame's TEventHandler shape).
// evProgramDevice: programs the controller from its row; 1 when done or
// skipped (not connected, in step, virtual, not in the tree), 0 when a value
// is refused or a step failed.
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evReadDevice: reads the controller back into its row and node; 1 on
// success, 0 when not connected, in state "V" or "#", or on failure.
int OnReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evSetFactoryDefault, record TSetFactoryDefaultRecord: writes the factory
// configuration into the physical controller; nothing goes into the database.
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace tobrin
