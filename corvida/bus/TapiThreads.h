// The modem line's three worker threads and the texts the modem line writes
// to the debug output. The threads never call into the component: each hands
// what it met to a sink that the component sets (the writer also signals the
// request it finished), and every sink only posts to the GUI thread, where the component parses, fills reads
// and calls its receivers. The line-state thread watches the modem's status lines (carrier, data set ready,
// clear to send) and lets the lamps go out; the reader thread reads what the modem sends; the writer thread
// writes what the component asks to be written.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

// The line events reported to OnStatusChange, one bit each.
inline constexpr unsigned kLineEventCts = 0x08;
inline constexpr unsigned kLineEventDsr = 0x10;
inline constexpr unsigned kLineEventRlsd = 0x20;  // carrier detect
inline constexpr unsigned kLineEventMask = 0xF8;

// What the GUI thread and the threads of one opening of a modem port share.
// The sinks are set before the threads start and not changed afterwards.
struct TTapiLine {
  int fd = -1;    // the port, owned by the component
  int wake = -1;  // eventfd: stop, or a write was queued
  std::atomic<bool> stop{false};
  // Set by the component when it switched a receive or transmit lamp on;
  // the line-state thread lets them go out after about 100 ms of quiet.
  std::atomic<bool> lampsLit{false};

  std::mutex mutex;
  std::condition_variable writeQueued;
  std::deque<std::pair<std::uint64_t, std::string>> writes;  // guarded by mutex
  // A request taken from `writes` is being written, and its end posted; the
  // reader has bytes in hand that are not posted yet.
  std::atomic<bool> writing{false};
  std::atomic<bool> reading{false};
  // Bytes written to the port and read from it on this opening.
  std::atomic<std::uint64_t> bytesWritten{0};
  std::atomic<std::uint64_t> bytesRead{0};

  // The last request the writer finished and whether all its bytes went
  // out (guarded by mutex), signalled on `finished` after each: a send that
  // must run no event until its bytes are out waits on it.
  std::uint64_t finishedId = 0;
  bool finishedOk = false;
  std::condition_variable finished;

  std::function<void(std::string bytes)> OnBytes;  // a block read (at most 512 bytes)
  std::function<void(int error)> OnLineLost;       // the line went away (errno or 0)
  std::function<void(std::uint64_t id, bool written)> OnWriteDone;
  std::function<void(unsigned events, bool carrier)> OnLineState;  // status lines changed
  std::function<void()> OnLampsIdle;

  // Asks every thread to end.
  void Stop();
  // Rings the doorbell the threads wait on.
  void Wake();
  // Queues `bytes` for the writer thread under `id`.
  void QueueWrite(std::uint64_t id, std::string bytes);
};

// The thread bodies; each ends when `line.stop` is set, the reader also when
// the line goes away. They run with their own reference to the line.
void RunTapiThread(TTapiLine& line);
void RunReaderThread(TTapiLine& line);
void RunWriterThread(TTapiLine& line);  // writes what is queued, also after the stop

// One modem line trace: `text` cut at 512 characters, to the debug output.
void TapiTrace(const std::string& text);

// What a line the modem sends in command mode means.
enum class TModemResult { None, Ok, Connect, Ring, Error, Disconnected };
// The meaning of `line` (without its line end): a verbose result code, alone
// or followed by a blank and details ("CONNECT 19200"); None for anything
// else (an echoed command, an information text).
TModemResult ClassifyModemResult(const std::string& line);

// The modem's replies in command mode as its bytes arrive: lines ended by CR
// or LF (a CR LF pair ends one line), empty lines skipped. Of a line not yet
// ended, the latest kMaxText bytes are kept.
class TModemReplyReader {
 public:
  static constexpr std::size_t kMaxText = 512;
  // Takes `bytes` and calls `line` with each completed non-empty line, in
  // order. When `line` answers false (the call has connected) the reading
  // stops there: the bytes after that line (less the line feed of its CR LF)
  // are the call's data and are returned. Otherwise "" is returned.
  std::string Feed(const std::string& bytes, const std::function<bool(const std::string& line)>& line);
  // Forgets the unended line.
  void Clear();
  // Whether the line that ended the reading ended on a CR whose line feed
  // has not come yet.
  bool LineFeedOwed() const { return skipLineFeed_; }

 private:
  std::string text_;
  bool skipLineFeed_ = false;
};

// The modem's side of a call as its bytes move it, apart from the line: in
// command mode the modem's lines answer a command (OK, ERROR) or, while a
// dial is out, end it (CONNECT, or BUSY, NO CARRIER, ERROR ...); once a
// dialled call has connected, every byte after its CONNECT line is the
// call's data. The component sets the phase, feeds what the line reads and
// hands the data answered to its receivers. GUI thread only.
struct TModemCallState {
  // Takes the bytes read from the line; answers the call's data among them:
  // all of them while connected and not hanging up, the bytes after the
  // CONNECT line that connects the call, else "". The line feed of the
  // CONNECT line's CR LF is never data, in whichever block it comes.
  std::string Feed(const std::string& bytes);
  // A dial goes out: the first result that ends it, CONNECT or a failure,
  // is its end; a result after that is no longer the dial's.
  void BeginDial();

  TModemReplyReader Replies;
  bool Dialling = false;   // a dial is out: its CONNECT or failure ends it
  bool HangingUp = false;  // the modem's bytes are replies again
  bool Connected = false;
  // What answered the last command (None while it is awaited); a result
  // line of a dial does not answer a command.
  TModemResult Result = TModemResult::None;
  int CallStateSignal = 0;  // set by a dial's end: 0x100 connected, 0x4000 disconnected
  // The modem's last result line that ended a command or a dial, OK aside.
  std::string LastResult;

 private:
  void HandleResultLine(const std::string& line);

  bool dialEnded_ = false;
  bool lineFeedOwed_ = false;
};

// The online lamp while a call is being set up: answers the lamp's state for
// this 100 ms step and moves `word` on. The word starts at 0; the lamp then
// follows the bits of 0x5050A0A0 from the lowest, and starts over after 31
// steps.
bool NextBlinkStep(std::uint32_t& word);
