// The modem-line component: reaches a plant's modem device over the telephone
// network through a data modem on a serial port, driven with AT commands.
// Dial opens the line's port, initialises the modem, dials and waits up to
// two minutes for the call, with a progress dialog that can abort it; then
// bytes move over the call through the line's worker threads (TapiThreads.h)
// until the call is hung up ("+++", "ATH", and the port closed, which drops
// DTR) or lost. Everything here runs on the GUI thread: the threads only post
// to it, so OnRx, OnStatusChange, OnCallEnded and the lamps are called there.
// Waits pump the GUI thread's events. Nothing written to the line is traced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvida/bus/ModemLines.h"
#include "corvida/bus/TapiThreads.h"

// A lamp the component drives (receive, transmit, on-line).
using TModemLamp = std::function<void(bool on)>;

// The call progress dialog as the component sees it: shown without a modal
// loop while Dial sets up a call, with an Abort button.
class TCallProgress {
 public:
  virtual ~TCallProgress() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetMessage(const std::string& message) = 0;
  // False once the user closed the dialog or pressed Abort.
  virtual bool IsVisible() = 0;
  virtual bool AbortPressed() = 0;
};
// Makes the dialog, shown; installed by the window layer (corvida/bus/ui).
// Without one, Dial shows nothing.
using TCallProgressFactory = std::function<std::unique_ptr<TCallProgress>()>;
void SetCallProgressDialog(TCallProgressFactory factory);

// The line configuration dialog: shown modally for `line`; true when it ran.
// Installed by the window layer; without one, ConfigureLine answers false.
using TLineConfigurationDialog = std::function<bool(const TModemLineInfo& line)>;
void SetLineConfigurationDialog(TLineConfigurationDialog dialog);

class TTapi {
 public:
  // How long Dial waits for the call to connect.
  static constexpr int kCallDeadlineMs = 120000;
  // How long the modem may take to answer a command.
  static constexpr int kCommandTimeoutMs = 5000;
  // The silence a modem needs before and after "+++".
  static constexpr int kEscapeGuardMs = 1100;
  // The line speed between the program and its modem.
  static constexpr int kPortSpeed = 19200;

  TTapi();
  // Hangs up a call and closes what is open.
  ~TTapi();
  TTapi(const TTapi&) = delete;
  TTapi& operator=(const TTapi&) = delete;

  int ReadTimeout = 2000;   // ms, the longest wait of a Read
  int WriteTimeout = 2000;  // ms, the longest wait of a Write
  // Every block read from the call, after a pending Read took its part.
  std::function<bool(const std::uint8_t* data, int count)> OnRx;
  // The line events (kLineEvent*) whenever they differ from the last ones.
  std::function<void(unsigned events)> OnStatusChange;
  // A connected call ended without Close: the remote side hung up, the
  // carrier was lost or the port went away. The port is closed by then.
  std::function<void()> OnCallEnded;
  TModemLamp RxLed, TxLed, OnlineLed;

  // Makes the component ready; always true (there is no telephony service
  // to start). A call in progress stays up.
  bool Open();
  // Hangs up a call, closes the port and stops the threads; always true.
  bool Close();
  // Traces "TapiHangup", then Close.
  bool TapiHangup();
  bool IsConnected() const { return call_.Connected; }
  bool IsOpened() const { return Opened; }

  // Dials `number` on the line `permanentLineId`, with the progress dialog
  // when `showDialog`. True when a data call is connected. A line that does
  // not exist answers false at once (no dialog, no hang-up); a number that
  // may not be dialled (ValidDialNumber) too. A busy line, no dial tone, no
  // carrier, no answer within two minutes, Abort or a closed dialog hang up
  // and answer false; the modem's reason stays in LastResult().
  bool Dial(long long permanentLineId, const std::string& number, bool showDialog);

  // Sends the bytes over the call; the count sent, or 0 when there is no
  // call or the writer thread did not finish within WriteTimeout (of real
  // time: no event runs while the bytes go out, as on a serial line).
  int Write(const std::string& text);
  int WriteBuffer(const std::uint8_t* data, int length);
  // Waits up to ReadTimeout for `count` bytes from the call and answers how
  // many came; 0 at once without a call. Bytes of a block beyond what the
  // read wanted are not kept for a later read (they reach OnRx only).
  int Read(std::uint8_t* buffer, int count);

  // Calls `callback` for each line in order until it answers false; true
  // when the lines could be listed.
  bool EnumerateLines(const std::function<bool(int index, const TModemLineInfo& line)>& callback);
  // The index of the line with that identifier, or -1.
  int FindLineByPermanentId(long long permanentLineId);
  // Appends every line to `lines` (not cleared first); the number added.
  int FillLineCombo(std::vector<TModemLineInfo>& lines);
  // Shows the line configuration dialog of that line; true when it ran.
  bool ConfigureLine(long long permanentLineId);

  // Whether nothing waits on the line: every write asked for is written and
  // its end posted, and every byte that came is read and posted (true
  // without a line). What a test's virtual clock waits for.
  bool LineQuiet() const;
  // Bytes written to the line and read from it (or flushed unread) since the
  // component was made.
  std::uint64_t BytesWritten() const;
  std::uint64_t BytesRead() const;

  // The last error: a system error number, or -1 after a call that could
  // not be set up.
  long LastError = 0;
  // The modem's last result line that ended a command or a call ("BUSY",
  // "NO CARRIER", ...); empty when none did.
  const std::string& LastResult() const { return call_.LastResult; }

 private:
  // The line with that identifier; false (traced) when there is none.
  bool FindLine(long long permanentLineId, TModemLineInfo& line);
  bool OpenPort(const TModemLineInfo& line);
  void ClosePort();
  void StartThreads();
  // Runs on the GUI thread for what the threads of opening `generation`
  // posted.
  void OnBytes(std::uint64_t generation, const std::string& bytes);
  void OnLineLost(std::uint64_t generation, int error);
  void OnWriteDone(std::uint64_t generation, std::uint64_t id);
  void OnLineState(std::uint64_t generation, unsigned events, bool carrier);
  void Deliver(const std::uint8_t* data, int count);
  void CallEnded(const std::string& why);
  // Queues bytes for the writer and waits up to WriteTimeout; with or
  // without a call.
  bool WriteLine(const std::string& bytes);
  // The same for the call's data, running no event while it waits (up to
  // WriteTimeout of real time), as a serial line's send: a reply to these
  // bytes reaches whoever waits for it after the send, never an event
  // inside it.
  bool WriteData(const std::string& bytes);
  // Sends a command and waits for its result; true on OK.
  bool Command(const std::string& command);
  void Lamp(const TModemLamp& lamp, bool on);
  void LampsOff();

  bool Opened = false;
  std::shared_ptr<TTapiLine> line_;
  std::thread tapiThread_, readerThread_, writerThread_;
  std::uint64_t generation_ = 0;
  std::uint64_t writeSeq_ = 0;
  std::uint64_t writesDone_ = 0;

  // What the modem's bytes make of the call: its command-mode replies, the
  // result awaited, whether it connected.
  TModemCallState call_;
  bool closing_ = false;

  // The pending read.
  std::uint8_t* PendingRead = nullptr;
  int ReadWanted = 0;
  int ReadCount = 0;

  std::uint64_t closedWritten_ = 0;  // the counts of openings closed
  std::uint64_t closedRead_ = 0;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
