// The porter switchboard's side of the bus: its configuration record, the
// reply parser with its two state bytes, the configuration read and write,
// the record transfers of its device lists, the programming of its user and
// device lists, reading it back and its factory reset. Everything runs on
// the GUI thread through the host's bus services; the waits pump the
// message loop. Replies are taken only from the switchboard being served.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TBusMessage;
class TTreeNode;
struct TTreeNodeDeviceData;

namespace dronik {

// A switchboard's configuration, as it is programmed and read back.
struct TDronikConfiguration {
  std::string NeuronId;
  std::string ProgramId;
  int Subnet = 0;
  int Node = 0;
  std::string Description;
  int Address = 0;
  std::array<int, 4> Lines{};
  int CallTmt = 0;
  int PorterVideo = 0;
  int AuxPorterCall = 0;
  bool VideoActMode = false;
  int CallTransfer = 0;
};

// ---- Exchange state ---------------------------------------------------------------------

// 0 idle; 5 description requested; 6 description received; 7 configuration
// requested; 8 configuration received.
extern std::uint8_t ExchangeState;
// 0 idle; 1 waiting for a memory data acknowledge; 2 acknowledged.
extern std::uint8_t TransferAckState;
// The record the reply parser fills; it keeps the last values read.
TDronikConfiguration& ExchangeRecord();

// The engine forgets its pending requests; both state bytes become 0.
void ResetExchangeState();

// Takes one device message (hexadecimal text, code byte first) of
// evLonUpdateArrived and moves the exchange on when it is the answer the
// state waits for and it comes from the switchboard being served; anything
// else, a message too short for its fields or a malformed one changes
// nothing.
void ParseDeviceReply(const std::string& message);

// ---- Messages ---------------------------------------------------------------------------

// The configuration preset 0xA5 as hex text (20 bytes before padding); ""
// when the target is not 12 hex digits or a value does not fit its field.
std::string ConfigurationPreset(const std::string& target, const TDronikConfiguration& record);
// The same preset as a message built field by field, refused or not.
TBusMessage ConfigurationMessage(const std::string& target, const TDronikConfiguration& record);

// ---- What a programming wrote into the lists, for its read-back ------------------------

// One record as the switchboard holds it: the key it is found by (as the
// installer reads it), the content compared and the content shown.
struct TSentRecord {
  std::string Key;
  std::string Content;
  std::string Shown;
};
// The records one programming wrote: the user list (7) and the device
// lists (11 to 15; a list deleted and left empty has no entry or an empty one).
struct TSentLists {
  std::vector<TSentRecord> Users;
  std::map<int, std::vector<TSentRecord>> Devices;
};
// A user record as the user list holds it: the key (a released -1 as
// written), the code, the font the selector keeps and the name as it comes
// back from the device's code page.
TSentRecord UserRecordSent(int key, const std::string& code, int font, const std::string& name);
// A record of lists 12 to 15 (its 42 bytes, found by the listed device's
// identifier) and a plate's record of list 11 (found by its key).
TSentRecord ListRecordSent(const std::string& bytes);
TSentRecord PlateRecordSent(int key, const std::string& text);
// Reads the user list and the device lists 11 to 15 of `target` back and
// compares them with `sent`, each record found by its own key: a record
// missing, one more or one that differs fails, and each is named to the
// installer (HeldAsSent). The acknowledgements of a record transfer or a
// list deletion name no step (a late repeat stands in for a lost one):
// only the lists read back tell what the switchboard holds.
[[nodiscard]] bool ListsHeldAsSent(const std::string& target, const TSentLists& sent);

// One entry of lists 12 to 15, the 42 bytes `SendListRecord` sends.
struct TListRecord {
  std::string DeviceId;  // 12 hex digits
  std::string ClassId;
  int WordA = 0;
  int WordB = 0;
  std::string Description;
  std::array<int, 4> Lines{};
  bool Flag1 = false;
  bool Flag2 = false;
  int WordC = 0;
  int ByteD = 0;
};
// The 42 bytes of a list entry; "" when the device identifier is not 12 hex digits.
std::string ListRecordBytes(const TListRecord& record);
// The list a panel entry goes to: 15 for the class "Dronik", else 12.
int PanelList(const std::string& classId);

// ---- Exchanges (each: true when done) ---------------------------------------------------

[[nodiscard]] bool ReadDronikConfiguration(const std::string& physicalId, TDronikConfiguration& out);
// Writes the LON address, the description, the configuration preset and
// the call transfer. The switchboard is read back afterwards on every road
// (programming and factory reset alike), since nothing acknowledges the
// presets: true only when it answers at the subnet and node it was given
// and holds the description and the configuration they carried; what
// differs is named.
[[nodiscard]] bool WriteDronikConfiguration(const std::string& physicalId, const std::string& domain,
                                            int domainLength, int group, const TDronikConfiguration& record);
// The record senders: true when every step of the transfer was
// acknowledged; the record then goes into `sent`, when given, for the
// read-back.
[[nodiscard]] bool SendListRecord(const std::string& target, int list, const TListRecord& record,
                                  TSentLists* sent = nullptr);
[[nodiscard]] bool SendBlockControllerRecord(const std::string& target, const std::string& id,
                                             const std::string& classId, int firstUser, int lastUser,
                                             const std::string& description, const std::array<int, 4>& lines,
                                             bool ownController, int firstZqBlock, int zqBlockCountTimes4,
                                             TSentLists* sent = nullptr);
[[nodiscard]] bool SendPanelRecord(const std::string& target, const std::string& id,
                                   const std::string& classId, int address, const std::string& description,
                                   const std::array<int, 4>& lines, bool flag1, bool flag2,
                                   TSentLists* sent = nullptr);
[[nodiscard]] bool SendRelayModuleRecord(const std::string& target, const std::string& id,
                                         const std::string& classId, int address,
                                         const std::string& description, TSentLists* sent = nullptr);
[[nodiscard]] bool SendPlateRecord(const std::string& target, int key, const std::string& text,
                                   TSentLists* sent = nullptr);
[[nodiscard]] bool DeleteDronikList(const std::string& target, int list);

// "$$DeviceAddressVyr": the call address the switchboard holds, read from
// the device, as decimal text; "" when not connected, for a virtual or
// out-of-tree device, or when the read fails (" FAIL! " on the status line).
std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data);

// ---- Programming and reading back --------------------------------------------------------

// Each puts what it wrote into `sent`; ListsHeldAsSent confirms it.
[[nodiscard]] bool ProgramUserList(TTreeNode* node, TSentLists& sent);
[[nodiscard]] bool ProgramDeviceList(TTreeNode* node, TSentLists& sent);
[[nodiscard]] bool ReadUserList(TTreeNode* node);
[[nodiscard]] bool ReadDeviceList(TTreeNode* node);

// The plant node's LON values for programming; false, with a message, when
// the group or the domain length is not a whole number.
struct TPlantLonValues {
  int Group = 0;
  int DomainLength = 0;
  std::string Domain;
};
[[nodiscard]] bool ReadPlantLonValues(TPlantLonValues& values);

// ---- Event handlers (the frame's TEventHandler shape) ------------------------------------

int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace dronik
