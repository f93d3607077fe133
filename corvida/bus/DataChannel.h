// The byte pipe between a bus network and whatever carries its bytes (a serial
// port, a TCP connection to a gateway core, a recorded session). The base
// class holds what every kind shares: up to 30 receive handlers, the status
// set reported to the owner, and the suspend-on-disconnect rules. It knows
// nothing of frames. Kinds derive from it and keep the order of its virtual
// operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvida/bus/BusError.h"
#include "corvida/bus/ConfigurationText.h"

// The status set of a channel, one bit per member, passed by value.
using TDataChannelStatus = std::uint8_t;
inline constexpr TDataChannelStatus dcsConnecting = 0x01;  // an opening was started; never removed
inline constexpr TDataChannelStatus dcsConnected = 0x02;   // bytes may flow
inline constexpr TDataChannelStatus dcsSuspended = 0x04;   // disconnected, port or socket kept open
inline constexpr TDataChannelStatus dcsReceiving = 0x08;   // bytes were received; never removed
inline constexpr TDataChannelStatus dcsSending = 0x10;     // bytes were sent; never removed

// A receive handler. Called with (nullptr, 0) it answers whether it can take
// bytes now; called with received bytes its answer is ignored. A handler that
// throws (any std::exception, EBusError in particular) is removed.
using TRxHandler = std::function<bool(const std::uint8_t* data, int count)>;

// The owner's status callback: the channel's whole status set after a change.
using TDataChannelStatusEvent = std::function<void(TDataChannelStatus status)>;

class TDataChannel {
 public:
  static constexpr int kMaxRxHandlers = 30;

  TDataChannel();
  // Closes what the kind opened; never throws.
  virtual ~TDataChannel();

  TDataChannel(const TDataChannel&) = delete;
  TDataChannel& operator=(const TDataChannel&) = delete;

  // Lets the user edit the configuration; true when it changed. Base: false.
  virtual bool Setup();
  // True when Setup shows a dialog. Base: false.
  virtual bool HasSetupDialog();
  // The configuration text of the kind. Base: "".
  virtual std::string GetConfiguration();
  // Takes the parameters from a configuration text (read it with
  // TConfigurationReader); true when they are complete. Base: false.
  virtual bool SetConfiguration(const std::string& text);
  // Opens the port or socket, or resumes from suspension; true when
  // connected. Base: false.
  virtual bool Connect();
  // True only for a replayed session. Base: false.
  virtual bool IsEmulated();
  // Stops delivering and sending; kinds keep the port or socket open (see
  // SuspendConnection). Base: false.
  virtual bool Disconnect();
  // Whether bytes may be sent and received. Base: the Connected member.
  virtual bool IsConnected();
  // Bytes waiting to be read. Base: 0.
  virtual int InputCount();
  // Stores `handler` in the first free entry and answers its index, or -1
  // when the table is full or 30 handlers were already added in the
  // channel's life (removals do not give additions back).
  virtual int AddRxHandler(TRxHandler handler);
  // -1 frees every entry; 0 <= index < the number of additions so far frees
  // that entry; any other index changes nothing. Always answers 0.
  virtual int RemoveRxHandler(int index);
  // Sends `count` bytes; true when they all went out. Base: false.
  virtual bool Send(const std::uint8_t* data, int count);
  // Reads up to `size` waiting bytes into `buffer`; the number read. Base: 0.
  virtual int Read(std::uint8_t* buffer, int size);

  // Hands received bytes to every handler in index order. With count > 0 and
  // OnStatus set, adds dcsReceiving and reports the status before and again
  // after the handlers. A handler that throws is freed and the others still
  // get the bytes; the answer is false when one threw, true otherwise. Kinds
  // call it on the thread that delivers the bytes.
  bool NotifyRx(const std::uint8_t* data, int count);
  // Asks the handlers in index order whether they can take bytes now; false
  // at the first that refuses or throws (a thrower is freed); true with no
  // handler.
  bool CanReceive();

  const std::string& GetName() const { return Name; }
  TDataChannelStatus GetStatus() const { return Status; }
  bool IsInitialised() const { return Initialised; }
  bool IsSuspended() const { return Suspended; }
  int GetRxHandlerCount() const { return RxHandlerCount; }
  // How many times the channel opened its line afresh (a resume does not
  // count): a receiver that sees it change drops any partial frame.
  std::uint32_t Openings() const { return openings_; }

  // Called with the whole status set after every change; written directly
  // by the owner.
  TDataChannelStatusEvent OnStatus;

 protected:
  // Calls OnStatus with Status when it is set.
  void ReportStatus();

  // The common steps of the kinds, with the status reports that go with them:
  //
  // ResumeConnection: on a suspended channel clears Suspended, sets
  // Connected, adds dcsConnected, removes dcsSuspended, reports and answers
  // true; on any other channel changes nothing and answers false.
  bool ResumeConnection();
  // BeginOpening: adds dcsConnecting and reports (an opening starts).
  void BeginOpening();
  // FinishOpening: Connected := `opened`; when opened adds dcsConnected and
  // reports. Answers `opened`. A failed opening reports nothing more.
  bool FinishOpening(bool opened);
  // SuspendConnection: the common Disconnect. Suspended becomes true when the
  // channel was connected or suspended, Connected false; removes
  // dcsConnected, adds dcsSuspended when suspended, reports (always) and
  // answers true.
  bool SuspendConnection();
  // BeginSend / EndSend: around the bytes of a Send on a connected channel,
  // add dcsSending and report, then report again.
  void BeginSend();
  void EndSend();

  // A token that turns false when the channel is destroyed. Code that calls
  // out (handlers, the status callback) and then touches the channel again
  // keeps a copy and checks it, since the owner may destroy the channel from
  // inside a callback.
  std::shared_ptr<const bool> AliveToken() const { return alive_; }

  std::string Name;
  TDataChannelStatus Status = 0;
  bool Initialised = false;
  bool Connected = false;
  bool Suspended = false;
  int RxHandlerCount = 0;
  std::array<TRxHandler, kMaxRxHandlers> RxHandlers;

 private:
  std::shared_ptr<bool> alive_;
  std::uint32_t openings_ = 0;
};
