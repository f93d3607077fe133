// A simulated device behind the simulated adapter: a LON node that answers
// network management, with a table of handlers for the application messages
// addressed to it. Device families add their messages to the table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdapterFrameCodec.h"
#include "platform/GuiThread.h"

namespace sim {

class SimulatedAdapter;

// Device messages are 31 bytes on the bus: shorter ones are padded with zeros.
inline constexpr std::size_t kDeviceMessageSize = 31;

// The 6 bytes of a 12-digit identifier text (either case); an 8-digit Zq
// identifier gives its 4 bytes and two zero bytes.
Bytes NeuronIdBytes(const std::string& hex);
// Bytes as upper-case hexadecimal text.
std::string ToHex(const Bytes& bytes);
// The 4-byte Zq identifier of `device` followed by `fields`: one Zq record.
Bytes ZqRecord(const Bytes& neuronId, const Bytes& fields);
// A 16-bit word, high byte first, appended to `bytes`.
void AppendWord(Bytes& bytes, int word);

// The base answers the description request and preset and notes the clock
// preset and the plant reset. A device family adds its own messages with
// SetHandler, or overrides the two virtual functions. Everything runs on the
// GUI thread, called by the adapter.
class SimulatedDevice {
 public:
  // A handler gets the whole connection message (code first, 31 bytes).
  using Handler = std::function<void(const Bytes& message)>;

  // `neuronIdHex`: 12 hexadecimal digits, or 8 for a Zq device (of a type
  // whose identifier kind is "A"); `programId`: up to 8 characters (padded
  // with blanks).
  SimulatedDevice(const std::string& neuronIdHex, const std::string& programId);
  virtual ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  const Bytes& NeuronId() const { return neuronId_; }
  // The identifier as its text: 12 digits, or 8 for a Zq device.
  std::string NeuronIdHex() const {
    return ToHex(Bytes(neuronId_.begin(), neuronId_.begin() + static_cast<std::ptrdiff_t>(IdSize())));
  }
  // The bytes of the identifier a message names the device by: 6, or 4 for
  // a Zq device.
  std::size_t IdSize() const { return idSize_; }
  // Where an application message's payload starts: after the code and the
  // identifier, which travels as it stands (so the payload of a message to
  // a Zq device starts two bytes earlier).
  std::size_t PayloadAt() const { return 1 + idSize_; }
  // True when the application message `message` (code first) names this
  // device.
  bool IsAddressedBy(const Bytes& message) const;

  // ---- Identity, as the network-management requests read and write it -----
  std::string ProgramId;  // 8 characters
  int Subnet = 0;
  int Node = 0;
  int DomainLength = 0;
  Bytes Domain;  // DomainLength bytes
  int Group = 0;
  Bytes GroupEntry;  // address table entry 0 as the update wrote it; empty: none
  bool Configured = false;
  int NodeState = 4;  // the state byte of a node-scan answer
  std::string Description = std::string(16, ' ');

  // ---- Behaviour knobs ----------------------------------------------------
  // Answers nothing at all: no device message, no network-management result.
  bool Silent = false;
  // Switched off: takes no message, answers nothing, and no scan finds it.
  bool PoweredOff = false;
  // False for a Zq device, which sits on its block controller's own bus:
  // the node scan does not find it, though its messages still reach it.
  bool LonNode = true;
  // Replies carry this identifier in place of the device's own. A Zq device
  // without it answers with the six bytes its last message was addressed
  // with (its 4-byte identifier and the two bytes after it): the answer of a
  // device off the LON bus comes back in the name the message gave.
  std::optional<Bytes> ReplySource;
  // Network-management codes answered with their failure code.
  std::vector<int> FailingRequests;
  // Virtual time the device takes to answer a connection message (0: at
  // once).
  GuiThreadServices::Millis ReplyDelay{0};
  // False: device messages go out at their own length, not padded to 31
  // bytes, as some devices send them.
  bool PadsMessages = true;
  // The block controller that serves a Zq device answering for it: each
  // device message with a source that the device sends is sent again by
  // `AnsweredBy` in its own name, `AnsweredByDelay` later (not owned; it must
  // be on the same bus). While `AnswersItself` is false only the controller
  // answers. A Silent device gets no answer from either.
  SimulatedDevice* AnsweredBy = nullptr;
  GuiThreadServices::Millis AnsweredByDelay{0};
  bool AnswersItself = true;

  // Called with each connection message the device takes, before its
  // handler (also while it is Silent): a test's hook on what the bus does
  // meanwhile.
  Handler OnReceived;
  // A connection message for which it answers true never reaches the
  // device: a request lost on its way.
  std::function<bool(const Bytes& message)> Misses;

  // ---- What reached the device ---------------------------------------------
  std::vector<Bytes> Received;  // every connection message it took, in order
  int ResetCount = 0;           // plant resets and node resets
  Bytes LastClockPreset;        // the message of the last clock preset

  // Replaces the handler of message `code` (an empty handler removes it).
  void SetHandler(int code, Handler handler);
  // Installs a handler for `presetCode` that keeps the preset's payload and
  // answers `statusCode` with it: a configuration preset and its status.
  void AnswerPresetWithStatus(int presetCode, int statusCode);
  // The payload each preset kept (bytes after the target), by preset code.
  std::map<int, Bytes> Presets;

  // Called by the adapter for a connection message addressed to this device
  // or sent to every device: notes it and runs its handler.
  virtual void OnConnectionMessage(const Bytes& message);
  // Called by the adapter for an explicit message to this device. Answers
  // the response (code, then data), or nothing when the device stays silent.
  virtual std::optional<Bytes> OnNetworkManagement(int code, const Bytes& data);
  // The records a Zq device leaves in the table of the block controller
  // that serves it, made from what was programmed into it: its 4-byte Zq
  // identifier (the kind byte first), then its addresses and settings in
  // the controller's record layout. None for a device that is not Zq.
  virtual std::vector<Bytes> ZqRecords() const { return {}; }

  // Everything the device holds that programming gave it, as text: its LON
  // identity, its description, the last payload of each preset, its Zq
  // records, and what its family keeps (HoldsMore). Two devices given the
  // same programming hold the same text.
  std::string Holds() const;

  // Sends a device message: the code, the source identifier for codes 128 to
  // 250, the payload, zeros up to 31 bytes (while PadsMessages); after
  // ReplyDelay when it is set.
  void Send(int code, const Bytes& payload);

 protected:
  SimulatedAdapter* Adapter() const { return adapter_; }
  // What the family keeps beyond the base's (Holds).
  virtual std::string HoldsMore() const { return {}; }
  // The payload of an application message: the bytes after code and target.
  Bytes PayloadOf(const Bytes& message) const;

 private:
  friend class SimulatedAdapter;
  Bytes neuronId_;
  std::size_t idSize_ = 6;
  Bytes addressedAs_;
  SimulatedAdapter* adapter_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::map<int, Handler> handlers_;
};

}  // namespace sim
