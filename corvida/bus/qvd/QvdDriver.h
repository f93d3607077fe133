// The qvd driver: the protocol engine of a multi-slot bus interface. It builds
// the length-prefixed frames for one slot (a LON node inside the interface) or
// for the interface itself, parses received bytes into frames, runs the
// operations' time-outs from a clock it is given, and reports each outcome as
// a one-letter event with an event record. It knows no channel, window or
// closure: it sends through its transmit callback and waits through its pause
// callback, both set by its owner.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

inline constexpr int kQvdBufferSize = 268;   // a frame, either direction
inline constexpr int kQvdImageSize = 32768;  // the transfer area: a slot image or an update text
inline constexpr int kQvdEventDataSize = 256;
inline constexpr int kQvdIdSize = 6;

// Operation states.
enum : std::uint8_t {
  kQvdIdle = 0,
  kQvdWelcome = 2,
  kQvdWelcomeId = 3,
  kQvdScan = 4,
  kQvdMonitor = 5,
  kQvdServicePin = 6,
  kQvdStatus = 8,
  kQvdExplicit = 9,
  kQvdDomain = 10,
  kQvdConnection = 11,
  kQvdBinding = 12,
  kQvdVariableLookup = 13,
  kQvdConfigBus = 16,
  kQvdConfigBusReply = 17,
  kQvdWelcomeNoSlot = 24,
  kQvdDeviceUpdate = 26,
  kQvdMemoryRead = 48,
  kQvdMemoryWrite = 49,
};

// Modes.
enum : std::uint8_t {
  kQvdModeNone = 0,
  kQvdModeSlot = 1,
  kQvdModeBusInterface = 3,
  kQvdModeAwaitingUpdate = 4,  // a slot whose model is above 5
};

// The outcome of a parsed frame or a time step. Letter 0: nothing happened.
struct TQvdEvent {
  char Letter = 0;
  int Length = 0;
  std::array<std::uint8_t, kQvdEventDataSize> Data{};
};

class TQvdDriver {
 public:
  // Sends one frame; the count is the frame's own length (bytes 0-1).
  using TSend = std::function<void(const std::uint8_t* data, std::uint16_t count)>;
  // Waits this many milliseconds (the owner lets its events run meanwhile).
  using TPause = std::function<void(int milliseconds)>;

  TQvdDriver();

  void SetTransmit(TSend send) { NSend = std::move(send); }
  void SetPause(TPause pause) { NPause = std::move(pause); }

  // Starts afresh for a slot (mode 4 when its model is above 5, else mode 1)
  // or for the bus interface (mode 3). Clears every state, counter, table and
  // the event record.
  void InitSlot(int busInterfaceId, int slotId, int busInterfaceModel, int slotModel);
  void InitBusInterface(int busInterfaceId, int busInterfaceModel);

  // Operations. Each answers false and sends nothing when the mode, a range
  // or the slot's model refuses it (a request to the bus needs model 2 or 4,
  // a connection message model 2, 3 or 4). Throws EBusError when no transmit
  // callback is set.
  bool FindNodes();
  bool Welcome();
  bool MonitorFlag(int value);
  bool Reset();
  bool Status(const std::uint8_t* id, int flag);
  bool Explicit(const std::uint8_t* id, int a, int code, const std::uint8_t* data, int count);
  bool Domain(int subnet, int node, int length, const std::uint8_t* domain);
  bool Connection(int a, int b, int c, const std::uint8_t* data, int count);
  bool Bind(const std::uint8_t* id, int a, int b, int c, int d, int e);
  bool ArmServicePin();
  bool ConfigBus(int a, int b, const std::uint8_t* data, int count);
  // Slot update from a binary image file (at most kQvdImageSize bytes).
  // Refused, with LastError() saying why, when a write runs, the file cannot
  // be read, is empty or is too large.
  bool UpdateSlot(const std::string& path);
  void PreUpdateSlot();
  // Device update from an update text file; `a` is the explicit-message
  // parameter of its requests. Refused, with LastError() saying why, while
  // one runs, when the file cannot be read, is too large, or holds a
  // malformed record or none.
  bool UpdateDevice(const std::uint8_t* id, int a, const std::string& path);

  // Takes one received byte; answers the event letter of a completed frame,
  // or 0. The event record holds the event's bytes.
  char ParseByte(std::uint8_t byte);
  // Takes the owner's clock (units of 10 ms): polls found nodes, and once the
  // clock has reached an operation's deadline ends it with its time-out event.
  // Every operation that awaits an answer has a deadline (the slot's base
  // time-out for each step of a status request, a service-pin query, a
  // variable lookup, a device update and a slot update): a device update
  // ends with 'N', a slot update with 'O', a variable lookup with the
  // message it held back, the others with '?'.
  char Step(std::uint32_t clock);

  const TQvdEvent& Event() const { return event_; }
  const std::string& LastError() const { return lastError_; }
  int State() const { return state_; }
  int Mode() const { return mode_; }
  int Model() const { return address_[3]; }
  int NodesFound() const { return nodesFound_; }

 private:
  struct Record {
    int count = 0, high = 0, low = 0;
    std::array<std::uint8_t, 10> values{};
  };

  // Buffers first: nothing past them may be touched by a long frame.
  std::array<std::uint8_t, kQvdBufferSize> tx_{};
  std::uint8_t rx_[kQvdBufferSize] = {};
  TSend NSend;
  TPause NPause;

  std::uint8_t rxPhase_ = 1;
  int rxCount_ = 0;
  int rxExpected_ = 12;

  std::array<std::uint8_t, 6> header_{};
  std::array<std::uint8_t, 4> address_{};
  std::uint8_t busId_ = 0, busModel_ = 0;

  std::uint32_t now_ = 0;
  std::uint32_t deadline_ = 0;
  bool deadlineArmed_ = false;
  std::uint32_t pollAt_ = 0;
  std::uint32_t pollDelay_ = 120;
  std::uint32_t baseTimeout_ = 200;

  std::uint8_t state_ = kQvdIdle;
  std::uint8_t scanSubState_ = 0;
  std::uint8_t mode_ = kQvdModeNone;

  std::array<std::uint8_t, kQvdIdSize> target_{};
  std::array<std::uint8_t, 8> programId_{};
  std::uint8_t nodeState_ = 0;
  std::uint8_t domainLength_ = 0, subnet_ = 0, node_ = 0;
  std::array<std::uint8_t, 6> domain_{};
  int nodesFound_ = 0;
  int monitorValue_ = 0;
  bool servicePinArmed_ = false;
  bool welcomeDone_ = false;
  int bindVariable_ = 0, bindSelector_ = 0, bindGroup_ = 0, bindDirection_ = 0, bindLast_ = 0;
  int bindEntry_ = 0;
  int explicitCode_ = 0;
  int explicitParam_ = 0;

  std::array<std::array<std::uint8_t, 5>, 15> addressTable_{};
  std::array<std::array<std::uint8_t, 3>, 62> variables_{};
  std::array<bool, 62> variableKnown_{};
  TQvdEvent pendingUpdate_;

  std::vector<std::uint8_t> image_;  // at most kQvdImageSize bytes
  int blockSize_ = 32;
  int position_ = 0;
  int transferPhase_ = 0;
  std::vector<Record> records_;
  std::size_t nextRecord_ = 0;
  int updateTotal_ = 0;  // the data bytes of every record

  TQvdEvent event_;
  std::string lastError_;

  void ClearAll();
  bool ModelDefinesBusForms() const;
  // Writes the frame header and `form` from byte 12 and sets the length to
  // `length`. False when the form's model bytes are undefined for the slot's
  // model and the caller does not overwrite them.
  bool Compose(std::initializer_list<int> form, int length, bool modelBytesOverridden = false);
  void SendFrame();
  void Pause(int milliseconds);
  // The deadline of the step now awaited: the base time-out from now.
  void ArmDeadline();
  void SetTargetId(const std::uint8_t* id, int at);

  bool SendOwn(std::initializer_list<int> form, int length);
  void SendWelcomeRequests();
  void SendQueryId();
  void SendToTarget(std::initializer_list<int> form, int length);
  void SendPoll();
  bool SendExplicitFrame(const std::uint8_t* id, int a, int code, const std::uint8_t* data, int count);
  void SendQueryAddress(int index);
  void SendQueryVariable(int index);
  void SendUpdateVariable(int index);
  void SendReadBlock(int address, int count);
  void SendWriteBlock();
  void SendNextRecord();
  void FinishDeviceUpdate();

  char Emit(char letter, int length);
  // A progress event: position and total, 16 bits each, high byte first.
  char EmitProgress(char letter, int position, int total);
  char ProcessFrame(int length);
  char ProcessSlotFrame(int length);
  char ProcessBusInterfaceFrame(int length);
  char OnResponse(int length);
  char OnIncoming(int length);
  char OnTransferResponse(int code, const std::uint8_t* source);
  char OnBindingResponse(int code, const std::uint8_t* data, int dataLength);
  char StartScanPoll();
  char TimeOut();
  bool ParseUpdateText(const std::string& text);
  bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out);
};
