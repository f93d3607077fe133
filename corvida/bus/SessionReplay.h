// The session replay channel: a data channel that plays a saved session trace
// (SessionTrace.h) back in place of a bus interface. Each block the program
// writes is matched against the next recorded write, and the blocks recorded
// as read after it are handed to the receivers at a third of their recorded
// distance from that write. Pacing goes through the GUI-thread services'
// timers, so replies arrive on the GUI thread and, in tests, on virtual time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvida/bus/DataChannel.h"
#include "platform/GuiThread.h"

namespace details {

// Kind of a recorded block.
inline constexpr std::uint8_t kReplayRead = 0;   // handed to the receivers
inline constexpr std::uint8_t kReplayWrite = 1;  // expected from the program

// One recorded block.
struct message_t {
  std::string bytes;
  double time = 0;  // recorded seconds, already multiplied by 1/3
  std::uint8_t kind = kReplayRead;
};

// Reads a session-trace text into `messages` (replacing their content).
// Lines end at CR, LF or CR LF; blank lines and lines whose third field is
// neither "read:" nor "write:" are skipped. A line whose third field is one
// of them is an entry: its first field must be an integer, its second a
// finite number (the time) and its fourth, cut at the first "(" and possibly
// absent, an even count of hexadecimal digits. When an entry breaks these
// rules the answer is false, `messages` is left empty and `error` names the
// line (counted from 1) and what is wrong with it.
bool ParseSessionTrace(std::string_view text, std::vector<message_t>& messages, std::string& error);

// The largest session trace a replay reads.
inline constexpr std::size_t kMaxSessionTraceSize = 64u << 20;

// ParseSessionTrace over the file `fileName`; false with `error` set when the
// file cannot be read, is not a regular file (a pipe or a device is never
// read, so nothing waits on it or reads without end) or is larger than
// kMaxSessionTraceSize.
bool LoadSessionTraceFile(const std::string& fileName, std::vector<message_t>& messages, std::string& error);

// The replay channel. Made on a trace file; its configuration text is
// ignored and it is always connected. GUI thread.
class serial_data_emulator_t : public TDataChannel {
 public:
  // Loads `fileName`. A file that cannot be read, or one with a malformed
  // entry, gives an empty recording (every Send answers false); LoadError()
  // then says why, and the reason goes to the debug output.
  explicit serial_data_emulator_t(const std::string& fileName);
  // Stops the playback; nothing is delivered after destruction. Clears the
  // process's replay channel when it is this one. Never throws.
  ~serial_data_emulator_t() override;

  bool HasSetupDialog() override;
  // Ignores the text; true.
  bool SetConfiguration(const std::string& text) override;
  bool Connect() override;      // true
  bool IsEmulated() override;   // true
  bool Disconnect() override;   // true
  bool IsConnected() override;  // true
  // The byte count of the next recorded block when it is a read, else 0.
  int InputCount() override;
  // Consumes the next recorded write (reads still waiting before it are
  // discarded) and starts playing the reads that follow it, timed from now;
  // a write that differs from `data` is reported on the debug output and
  // consumed all the same. False when no recorded write is left.
  bool Send(const std::uint8_t* data, int count) override;

  // Why the recording is empty, or "" when the file loaded.
  const std::string& LoadError() const { return loadError_; }
  // Recorded blocks not yet consumed or played (the one waiting for its time
  // included).
  std::size_t PendingCount() const { return recorded_.size() + (playing_ ? 1 : 0); }

 private:
  // Schedules the next recorded read when none is waiting for its time.
  void PlayNext();
  void DeliverPlaying();

  std::deque<message_t> recorded_;
  double lastWriteTime_ = 0;
  GuiThreadServices::Millis clockStart_{0};
  message_t playingBlock_;
  bool playing_ = false;
  GuiThreadServices::TimerId timer_ = 0;
  GuiThreadServices* timerServices_ = nullptr;
  std::string loadError_;
};

// The process's replay channel: set by the connection path that makes one,
// read by whoever needs to know whether a session is being replayed; cleared
// when that channel is destroyed. GUI thread.
serial_data_emulator_t* ReplayChannel();
void SetReplayChannel(serial_data_emulator_t* channel);

}  // namespace details
