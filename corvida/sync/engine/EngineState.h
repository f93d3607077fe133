// The programming engine's process-wide state: waiting states, record
// transfer area, configuration records, pacing clock and the routing flag
// EngineBusy. One instance for the whole run; GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvida/plant/PresetAcknowledgers.h"
#include "platform/GuiThread.h"
#include "plugin-interface/RecordResults.h"

namespace engine {

// The acknowledgement a preset expects (PresetAcknowledgement.h): its
// senders, its status code (0: any configuration status) and the
// configuration the preset carried (hexadecimal, trailing zero bytes cut),
// and the preset itself as it went (hexadecimal, upper case), which its
// status is compared with.
struct TExpectedAcknowledgement {
  TPresetAcknowledgers From;
  int Code = 0;
  std::string Echo;
  std::string Preset;
};

// An acknowledgement of a preset no longer awaited that its device, or the
// block controller that serves it, may still send: taken when it comes, it
// completes nothing. Expected until `Until`.
struct TOwedAcknowledgement {
  TExpectedAcknowledgement Expected;
  bool FromDevice = false;      // the device may still answer
  bool FromController = false;  // the block controller may still answer
  GuiThreadServices::Millis Until{0};
};

// An acknowledgement a device gave (PresetAcknowledgement.h): its code,
// source and what it carried (hexadecimal, trailing zero bytes cut), kept
// until `Until`, the time a device has to answer: the same message again
// before then is its repeat.
struct TGivenAcknowledgement {
  int Code = 0;
  std::string Source;
  std::string Payload;
  GuiThreadServices::Millis Until{0};
};

struct TEngineState {
  // ---- Waiting states (0 = idle) ---------------------------------------------
  std::uint8_t UlvanReadState = 0;      // 1 description asked .. 6 complete
  std::uint8_t RecordReadState = 0;     // 1 request sent .. 5 checksum verified
  std::uint8_t RecordWriteAck = 0;      // 1 step sent, 2 acknowledged
  std::uint8_t UserRecordWriteAck = 0;  // 1 step sent, 2 acknowledged
  std::uint8_t ListDeletionState = 0;   // 1 sent, 2 acknowledged
  std::uint8_t MessageAckState = 0;     // 1 sent, 2 acknowledged
  std::uint8_t StatusTextState = 0;     // 1 sent, 2 text received, 3 refused
  std::uint8_t IdentityState = 0;       // 1/2 domain query, 5/6 memory read; 0 after a failure
  std::uint8_t NodeSetupState = 0;      // 3/4 domain, 5/6 address, 1/2 unconfigure, 7/8 configure
  // States no operation of the main program sets; their replies are decoded
  // all the same.
  std::uint8_t VelmarReadState = 0;
  std::uint8_t GarvoReadState = 0;
  std::uint8_t TobrinReadState = 0;
  std::uint8_t FarselReadState = 0;
  std::uint8_t DronikReadState = 0;
  std::uint8_t CountersReadState = 0;
  std::uint8_t IdCodeState = 0;

  // The device a waiting request addressed (12 upper-case hexadecimal
  // digits): a reply counts only when its source identifier is this one.
  // Empty when the request addressed no single device.
  std::string ExpectedSource;
  // False while a connection message waits for its turn on the bus: an
  // answer that arrives before the request it would complete has left
  // answers an earlier one, and completes nothing of the awaited request.
  bool AwaitArmed = true;
  // Why the awaited answer failed before its time-out ("" while none did):
  // it came from the device asked but short of what its layout needs. A
  // wait ends as soon as it is set; the request's reset clears it.
  std::string AnswerFault;

  // ---- Acknowledgements of presets (PresetAcknowledgement.h) ---------------------
  // What acknowledges the preset awaited while MessageAckState is 1.
  TExpectedAcknowledgement AwaitedAck;
  // Acknowledgements that may still come for presets no longer awaited. What
  // is on the bus, not a request's wait: a reset of the waits keeps them.
  std::vector<TOwedAcknowledgement> OwedAcks;
  // Presets acknowledged already, kept for the time a device has to answer:
  // an answer repeated after the next preset left carries their
  // configuration. Kept as the owed ones are; `FromDevice` and
  // `FromController` are not read.
  std::vector<TOwedAcknowledgement> AnsweredAcks;
  // The acknowledgements taken, as they came: a configuration status the
  // same as one of them is its repeat, whatever else is awaited.
  std::vector<TGivenAcknowledgement> GivenAcks;

  // ---- Pacing -------------------------------------------------------------------
  // When the previous connection message was handed to the networks.
  std::optional<GuiThreadServices::Millis> LastSendTime;

  // ---- Explicit replies ---------------------------------------------------------
  // Response data of the last successful domain query or memory read.
  std::string ExplicitReplyData;

  // ---- Record transfer area -----------------------------------------------------
  std::string RecordBuffer;      // the record being transferred (bytes; a status text as hex)
  int RecordPos = 1;             // 1-based position in RecordBuffer
  std::uint8_t RecordFlags = 0;  // the class and flags byte of the record status
  int KeyPos = 0;                // field positions, 1-based; 0 = the field is absent
  int Text1Pos = 0;
  int Text2Pos = 0;
  int BlockPos = 0;
  int DataPos = 0;
  std::uint16_t RecordRemaining = 0;    // bytes still to send, or the size a record status announced
  std::int16_t RecordDataLength = 0;    // length of the data part
  std::int16_t RecordStatusWord = 0;    // the last word of a record status
  bool RecordChecksumMismatch = false;  // a memory CRC did not match during the current read
  // The record a read asks for: the device table byte of its list (-1: any)
  // and its place in the list (0: any): 1 for a list's first record, the
  // place after the record read last for the next one. A status that names
  // another list, or another place, answers an earlier request and
  // completes nothing; the list starting again (place 1) answers a next
  // read, and a status of no record (a place below 1) a first read.
  int RecordTableAsked = -1;
  int RecordPlaceAsked = 0;

  // ---- The list being read ------------------------------------------------------
  // The device (12 upper-case digits) and table of the list read record by
  // record, the place of the record read last (0: none, the list is not
  // being read) and its first record as it came (class byte and bytes): the
  // list starting again ends it only when what comes is that first record.
  std::string ListTarget;
  int ListTable = 0;
  int ListPlace = 0;
  std::uint8_t ListFirstFlags = 0;
  std::string ListFirstRecord;

  // ---- Configuration records ----------------------------------------------------
  TUlvanConfiguration Ulvan;
  TVelmarConfiguration Velmar;
  TGarvoConfiguration Garvo;
  TTobrinConfiguration Tobrin;
  TFarselConfiguration Farsel;
  TDronikConfiguration Dronik;
  TUlvanCounters UlvanCounters;
  std::string IdCodeText;  // 8 hexadecimal digits

  // ---- Routing ------------------------------------------------------------------
  // While set, the connection hands every incoming device message to
  // UpdateArrivedParser. Set around their engine call by the waiting bus
  // operations of the service object; the engine never sets it.
  bool EngineBusy = false;
  // While set, the records written and read hold door-open, aux or secret
  // codes: the frames that carry their bytes show them masked in the debug
  // output, both ways. Set by the plug-ins around their code lists.
  bool CodeRecordWrites = false;

  // While set (TPlantReadScope), a read of a device's identity that finds no
  // node address fails, and NoNodeAddressFound is set.
  bool ReadingIntoPlant = false;
  bool NoNodeAddressFound = false;

  // Why the most recent failed operation of the engine failed, for its
  // caller's report; "" until one failed.
  std::string LastError;
};

// The one engine state of the process.
TEngineState& State();

// Puts every waiting state back to 0 and forgets the addressed device, the
// awaited acknowledgement's senders, the record asked and the fault of
// the last answer; the list being read, the record transfer area, the
// records and the acknowledgements still owed or given keep their content.
void ResetRequestStates();

// The routing flag as a scope: sets EngineBusy and puts back the value it
// had before when it ends.
class TEngineBusyScope {
 public:
  TEngineBusyScope() : previous_(State().EngineBusy) { State().EngineBusy = true; }
  ~TEngineBusyScope() { State().EngineBusy = previous_; }
  TEngineBusyScope(const TEngineBusyScope&) = delete;
  TEngineBusyScope& operator=(const TEngineBusyScope&) = delete;

 private:
  bool previous_;
};

}  // namespace engine
