// A simulated serial bus interface adapter on a pseudo-terminal: it answers
// the program's adapter requests and carries its messages to simulated
// devices. It runs on the GUI thread; a watcher thread only posts to it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AdapterFrameCodec.h"
#include "SimulatedDevice.h"
#include "platform/GuiThread.h"

namespace sim {

// The program opens the slave side by its path as it would open a serial
// port. The adapter answers the welcome request with its own LON node and
// takes its domain, monitor flag and group binding; it scans its LON nodes,
// reports service-pin messages once armed, answers the switch request,
// carries explicit messages to its devices and their results back, and hands
// every connection message to the device it addresses (or to every device
// for a message without a target), whose device messages come back as update
// replies. A watcher thread notices the program's bytes and posts their
// handling to the GUI thread, so the adapter and its devices only ever run
// there: tests inspect them without locks, and devices may use GUI-thread
// timers. A test over it needs a VirtualGuiThread whose real grace covers the
// watcher's and the serial channel's hops while a reply is awaited.
class SimulatedAdapter {
 public:
  // The adapter's own LON node, as the welcome answer reports it.
  struct OwnNode {
    std::string ProgramId = "ADAPTER1";  // 8 characters
    bool Configured = false;
    int Subnet = 0;
    int Node = 0;
    Bytes Domain;  // its length is the domain length
    int Group = 0;
    bool MonitorFlag = true;  // device messages are forwarded while set
  };

  // One request as the adapter handled it, with the virtual time of handling.
  struct Request {
    char command = 0;
    Bytes data;
    GuiThreadServices::Millis at{0};
  };

  // Opens the pseudo-terminal pair and starts watching it. The GUI-thread
  // services in force must outlive the adapter.
  SimulatedAdapter();
  // Stops the watcher and closes the line.
  ~SimulatedAdapter();
  SimulatedAdapter(const SimulatedAdapter&) = delete;
  SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

  // The slave side's path, to open as a serial port; "" when opening failed.
  const std::string& PortPath() const { return portPath_; }
  // The serial channel's configuration text for that port.
  std::string ChannelConfiguration() const;
  // False after Unplug (or when the pair could not be opened).
  bool IsPluggedIn() const { return master_ >= 0; }

  OwnNode Own;
  // The value the switch request answers.
  int SwitchValue = 0;
  // False: the welcome request goes unanswered (a dead interface).
  bool AnswersWelcome = true;
  // False: a node scan gets its nodes' answers but no end-of-scan reply.
  bool EndsNodeScans = true;
  // True: a node scan's request is taken and its answers are kept back
  // until ReleaseScanAnswers, so a test can act while the scan waits. The
  // adapter runs on the GUI thread, so the scan is held without blocking it.
  bool HoldScanAnswers = false;
  // Whether a scan's answers are kept back now.
  bool ScanAnswersHeld() const { return scanHeld_; }
  // Sends the answers of the scan kept back, if any.
  void ReleaseScanAnswers();

  // Devices on the bus (not owned). A device leaves the bus when it is
  // destroyed; the adapter lets go of its devices when it is. A device is
  // found by its Neuron identifier.
  void AddDevice(SimulatedDevice& device);
  void RemoveDevice(SimulatedDevice& device);
  SimulatedDevice* FindDevice(const Bytes& neuronId) const;
  const std::vector<SimulatedDevice*>& Devices() const { return devices_; }

  // Every request handled so far, in order, and the frames dropped.
  const std::vector<Request>& Requests() const { return requests_; }
  std::size_t CountRequests(char command) const;
  std::uint64_t DroppedFrames() const { return parser_.DroppedFrames(); }
  // Called after each request has been handled (it may unplug the adapter).
  std::function<void(const Request&)> OnRequest;

  // What becomes of one reply a device sends (a device message, the result
  // of a network-management request, a node-scan answer): how many times
  // its frame goes out (0: it is lost) and how far its checksum is off.
  struct ReplyFate {
    int Copies = 1;
    std::uint8_t ChecksumSkew = 0;
  };
  // Called with each reply of a device before it goes out, its frame's
  // command and data (which it may change) and the device; a test's hook
  // for a bus that loses, repeats, cuts or garbles a reply.
  std::function<ReplyFate(char command, Bytes& data, const SimulatedDevice& source)> OnDeviceReply;

  // What the line carries, for a test that gives the threads real time only
  // while bytes are on their way: the bytes the adapter has written and read,
  // the bytes it wrote that still wait in the line for the program and
  // whether bytes of the program wait in it for the adapter (both exact: the
  // line's own pending transfer is completed first), and a call after every
  // write and every reading of the line (on the GUI thread).
  std::uint64_t BytesWritten() const { return bytesWritten_; }
  std::uint64_t BytesRead() const { return bytesRead_; }
  std::size_t BytesWaitingForProgram() const;
  bool BytesWaitingForAdapter() const;
  std::function<void()> OnTraffic;

  // A device's service pin is pressed: when armed, the service-pin message
  // is reported ('k'). Answers whether it was.
  bool PressServicePin(const SimulatedDevice& device);
  bool ServicePinArmed() const { return servicePinArmed_; }

  // ---- The line in memory (DirectLineChannel.h) ----------------------------------
  // From now on the adapter writes its replies to `toProgram` instead of the
  // pseudo-terminal (null: the pseudo-terminal again).
  void WriteTo(std::function<void(const Bytes& bytes)> toProgram) { toProgram_ = std::move(toProgram); }
  // Bytes the program wrote on the line in memory: parsed and handled at once.
  void Take(const Bytes& bytes);

  // Takes the line away, as when the adapter is unplugged: the program's
  // channel loses it. Safe inside OnRequest.
  void Unplug();

  // Whether the adapter has nothing in hand: every byte sent to it is read
  // and handled (its replies are the reader's to account for). GUI thread (a
  // test's virtual clock waits for it).
  bool Quiet() const;

  // ---- Faults on the bus, for the sweeps ---------------------------------------
  // The program's messages to devices (connection and explicit messages)
  // are counted from 1 as the adapter takes them; a fault hits the replies
  // to message `AtMessage`, or the message itself, or the device it
  // addresses from that message on.
  enum class TFault {
    None,
    ReplyLost,               // never reaches the program
    ReplyRepeated,           // reaches it twice
    ReplyLate,               // reaches it LateBy later: after any wait for it
    ReplyFromAnother,        // carries the identifier of the next device on the bus
    ReplyCutShort,           // loses the second half of what it carries
    ReplyBadChecksum,        // its frame's checksum does not match
    DeviceOff,               // the addressed device is switched off from the message on
    RequestLost,             // the message never reaches a device: it is deaf for it
    DeafSpan,                // the addressed device is deaf for Span messages from it on
    ReplyRepeatedAfterNext,  // reaches it, and again once the next message has left
    RetryLost,               // the message never arrives, nor the next one like it
    ReplyRepeatedAfter,      // reaches it, and again once Span more messages have left
                             // (or RepeatWithin has passed, whichever comes first)
    EarlierReplyFirst,       // the device's last earlier reply of the same kind comes first
    EarlierReplyInstead,     // the same, and the reply itself is lost
    FactoryReset,            // the addressed device is reset to its factory state after it
    ReplyLateAfter,          // reaches it only once Span more messages have left (or LateBy
                             // has passed, whichever comes first)
  };
  struct TFaultPlan {
    TFault Kind = TFault::None;
    std::size_t AtMessage = 0;
    std::size_t Span = 3;  // DeafSpan's, ReplyRepeatedAfter's and ReplyLateAfter's messages
  };
  TFaultPlan Fault;
  // Faults besides Fault in the same run.
  std::vector<TFaultPlan> MoreFaults;
  GuiThreadServices::Millis LateBy{61000};
  // The longest a repeated reply waits for the messages it comes after: a
  // wait's time-out.
  GuiThreadServices::Millis RepeatWithin{10000};
  // Puts `device` back to its factory state (FactoryReset); it stays on the
  // bus at its place.
  std::function<void(SimulatedDevice& device)> OnFactoryReset;
  // The program's messages to devices taken so far, and the device each one
  // addressed (null: none, or every device).
  std::size_t MessagesHandled() const { return messageTargets_.size(); }
  // Counts the program's messages from 1 again, with no fault under way.
  void RestartCount() {
    messageTargets_.clear();
    deafSpanDevice_ = nullptr;
    retryLost_.reset();
    repeatAfterNext_.clear();
    lastReplies_.clear();
  }
  const std::vector<const SimulatedDevice*>& MessageTargets() const { return messageTargets_; }
  // The program's message being answered now (its count; 0 for none).
  std::size_t Handling() const { return handling_; }
  // While it lives, what devices send answers message `answers`.
  class TAnswering {
   public:
    TAnswering(SimulatedAdapter& adapter, std::size_t answers)
        : adapter_(adapter), previous_(adapter.handling_) {
      adapter.handling_ = answers;
    }
    ~TAnswering() { adapter_.handling_ = previous_; }
    TAnswering(const TAnswering&) = delete;
    TAnswering& operator=(const TAnswering&) = delete;

   private:
    SimulatedAdapter& adapter_;
    std::size_t previous_;
  };

  // A device message from `source` onto the bus, answering the program's
  // message `answers` (0: none): forwarded to the program as an update reply
  // (three header bytes: the source's subnet and node, 0) while the monitor
  // flag is set.
  void DeliverDeviceMessage(const SimulatedDevice& source, const Bytes& message, std::size_t answers = 0);
  // Sends one reply frame as it stands.
  void SendReply(char command, const Bytes& data);
  // Sends one reply of `source` through OnDeviceReply.
  void SendDeviceReply(char command, Bytes data, const SimulatedDevice& source);

 private:
  struct Watcher;

  void StartWatcher();
  void StopWatcher();
  // Runs on the GUI thread: reads what the program wrote and handles it.
  void Service();
  void Handle(const AdapterRequest& request);
  void HandleConnectionMessage(const Bytes& data);
  void HandleExplicit(const Bytes& data);
  void HandleUpdateFlag(const Bytes& data);
  void ScanNodes();
  void SendScanAnswers();
  void Write(const Bytes& bytes);
  // Sends `source`'s reply frame `data` answering message `answers`, through
  // the fault planned for it and then OnDeviceReply; `sourceAt` is where its source identifier starts
  // (kNoSource: it carries none).
  static constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);
  void SendAnswer(char command, Bytes data, std::size_t answers, std::size_t sourceAt,
                  const SimulatedDevice& source);
  // The next device on the bus after `device` (for a reply in another's name).
  const SimulatedDevice* NextDevice(const Bytes& neuronId) const;
  // The fault planned for message `k` (1-based), None for none.
  const TFaultPlan* FaultAt(std::size_t k) const;
  // Applies the faults that hit the program's message `k` (`data` as the
  // adapter took it) to `target` before it is carried; false when it is
  // not carried at all.
  bool CarriesMessage(std::size_t k, const Bytes& data, const SimulatedDevice* target);
  // Whether `device` takes the message being carried.
  bool Hears(const SimulatedDevice& device) const { return &device != deaf_ && !device.PoweredOff; }

  int master_ = -1;
  int slave_ = -1;  // kept open, so the line stays up while the program reopens it
  std::string portPath_;
  AdapterRequestParser parser_;
  std::vector<SimulatedDevice*> devices_;
  std::vector<Request> requests_;
  bool servicePinArmed_ = false;
  bool scanHeld_ = false;
  std::size_t handling_ = 0;
  std::function<void(const Bytes&)> toProgram_;
  std::vector<const SimulatedDevice*> messageTargets_;
  // A deaf device, until the message of that count; the message whose next
  // copy is also lost; replies that go out again after the next message.
  const SimulatedDevice* deaf_ = nullptr;
  const SimulatedDevice* deafSpanDevice_ = nullptr;
  std::size_t deafUntil_ = 0;
  std::optional<Bytes> retryLost_;
  // A reply to go out again once `Messages` more messages have left.
  struct TRepeat {
    std::size_t Messages = 1;
    char Command = 0;
    Bytes Data;
    std::shared_ptr<bool> Sent;
  };
  std::vector<TRepeat> repeatAfterNext_;
  // The last reply of each kind of each device: (device, frame command, code).
  std::map<std::tuple<const SimulatedDevice*, char, int>, Bytes> lastReplies_;
  // Holds `data` back until `messages` more messages have left, or `within`
  // has passed.
  void RepeatAfter(std::size_t messages, char command, const Bytes& data, GuiThreadServices::Millis within);
  std::atomic<std::uint64_t> bytesWritten_{0};  // counted by the service thread, read by the GUI thread
  std::atomic<std::uint64_t> bytesRead_{0};
  std::shared_ptr<Watcher> watcher_;
  std::thread watcherThread_;
  std::shared_ptr<bool> alive_;
};

}  // namespace sim
