// The modem-line component over an AT-command modem on a serial port.
#include "corvida/bus/Tapi.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "corvida/bus/SerialPortLock.h"
#include "platform/GuiThread.h"
#include "platform/SystemError.h"
#include "platform/Translation.h"

namespace {

using Millis = GuiThreadServices::Millis;

// How long a hang-up waits for the modem to confirm it.
constexpr int kHangupTimeoutMs = 2000;

TCallProgressFactory& ProgressFactory() {
  static TCallProgressFactory factory;
  return factory;
}

TLineConfigurationDialog& LineDialog() {
  static TLineConfigurationDialog dialog;
  return dialog;
}

// Zero and negative codes are not system error numbers, so the -1 that a failed Dial leaves in
// LastError reads "Unknown error: -1"; only positive codes are looked up.
std::string ErrorText(long error) {
  return error <= 0 ? std::string("Unknown error: ") + std::to_string(error)
                    : FormatSystemError(static_cast<unsigned long>(error));
}

}  // namespace

void SetCallProgressDialog(TCallProgressFactory factory) { ProgressFactory() = std::move(factory); }
void SetLineConfigurationDialog(TLineConfigurationDialog dialog) { LineDialog() = std::move(dialog); }

TTapi::TTapi() { TapiTrace("TTapi: TAPI interface V 1.1"); }

// The alive flag is cleared last. Posted work and waits further up the stack hold their own copy
// of it and test it before they touch a member.
TTapi::~TTapi() {
  try {
    if (call_.Connected) TapiHangup();
    Close();
  } catch (...) {
    // Closing must not fail the destruction of the owner.
  }
  *alive_ = false;
}

bool TTapi::Open() {
  PendingRead = nullptr;
  ReadWanted = 0;
  ReadCount = 0;
  Opened = true;
  return true;
}

bool TTapi::TapiHangup() {
  TapiTrace("TapiHangup");
  return Close();
}

bool TTapi::Close() {
  // The waits below run events, and one of those may call Close again; closing_ makes that inner
  // call return at once. It also keeps CallEnded from calling OnCallEnded for a call that is being
  // closed on purpose.
  if (!Opened || closing_) return true;
  closing_ = true;
  // Both pointers are copied because an event run in the waits may destroy the component, or empty
  // line_ through OnLineLost.
  const std::shared_ptr<bool> alive = alive_;
  std::shared_ptr<TTapiLine> line = line_;
  // A line that has already stopped cannot carry a hang-up, so it goes straight to ClosePort.
  if (line && !line->stop.load()) {
    call_.HangingUp = true;
    if (call_.Connected) {
      // The escape to command mode needs silence on both sides of "+++".
      Gui().Sleep(Millis(kEscapeGuardMs));
      if (!*alive) return true;
      WriteLine("+++");
      Gui().Sleep(Millis(kEscapeGuardMs));
      if (!*alive) return true;
    }
    // Old replies and results are cleared before "ATH" goes out, or an earlier one would end the
    // wait at once. Any result will do as confirmation, and a timeout is ignored because the port
    // is closed next anyway.
    call_.Replies.Clear();
    call_.Result = TModemResult::None;
    if (WriteLine("ATH\r")) {
      Gui().WaitUntil([&] { return !*alive || call_.Result != TModemResult::None || line->stop.load(); },
                      Millis(kHangupTimeoutMs));
    }
    if (!*alive) return true;
    call_.HangingUp = false;
  }
  // Closing the port drops DTR, which hangs up a modem that ignored "ATH".
  ClosePort();
  PendingRead = nullptr;
  ReadWanted = 0;
  ReadCount = 0;
  call_.CallStateSignal = 0;
  call_.Replies.Clear();
  Opened = false;
  call_.Connected = false;
  LampsOff();
  closing_ = false;
  return true;
}

bool TTapi::EnumerateLines(const std::function<bool(int index, const TModemLineInfo& line)>& callback) {
  if (!Open()) return false;
  const std::vector<TModemLineInfo> lines = ListModemLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "TAPI Info: Line %d is ", static_cast<int>(i));
    TapiTrace(text + lines[i].Name);
    // A callback that answers false ends the listing early, but the result is still true: it tells
    // only that the lines could be listed.
    if (callback && !callback(static_cast<int>(i), lines[i])) break;
  }
  return true;
}

bool TTapi::FindLine(long long permanentLineId, TModemLineInfo& line) {
  const std::vector<TModemLineInfo> lines = ListModemLines();
  const auto found = std::find_if(lines.begin(), lines.end(), [permanentLineId](const TModemLineInfo& l) {
    return l.PermanentId == permanentLineId;
  });
  if (found == lines.end()) {
    TapiTrace("TAPI info: device with PermanentId '" + std::to_string(permanentLineId) + "' not found");
    return false;
  }
  line = *found;
  return true;
}

int TTapi::FindLineByPermanentId(long long permanentLineId) {
  // The callback answers false at the match, which stops the listing there; -1 remains when
  // nothing matched.
  int found = -1;
  EnumerateLines([&](int index, const TModemLineInfo& line) {
    if (line.PermanentId != permanentLineId) return true;
    found = index;
    return false;
  });
  return found;
}

int TTapi::FillLineCombo(std::vector<TModemLineInfo>& lines) {
  int added = 0;
  if (!EnumerateLines([&](int, const TModemLineInfo& line) {
        lines.push_back(line);
        ++added;
        return true;
      })) {
    return -1;
  }
  return added;
}

bool TTapi::ConfigureLine(long long permanentLineId) {
  TModemLineInfo line;
  if (!FindLine(permanentLineId, line)) return false;
  const TLineConfigurationDialog dialog = LineDialog();
  return dialog && dialog(line);
}

bool TTapi::Dial(long long permanentLineId, const std::string& number, bool showDialog) {
  TModemLineInfo lineInfo;
  // The line and the number are checked before the running call is hung up, so a request that
  // cannot be dialled leaves that call alone.
  if (!Open() || !FindLine(permanentLineId, lineInfo)) return false;
  if (!ValidDialNumber(number)) {
    LastError = EINVAL;
    TapiTrace("TAPI Error: the number cannot be dialled on lineMakeCall");
    return false;
  }
  // One call at a time: a call still up is hung up first.
  if (line_) {
    // Close clears Opened, and Read and WriteBuffer refuse to work without it, hence the Open
    // straight after.
    Close();
    Open();
  }
  // Nearly every step from here on runs events, and one of them may delete the component. The
  // copied flag is tested after them, before members are used again.
  const std::shared_ptr<bool> alive = alive_;
  call_.LastResult.clear();

  std::unique_ptr<TCallProgress> dialog;
  if (showDialog && ProgressFactory()) {
    dialog = ProgressFactory()();
    if (dialog) {
      dialog->SetCaption(Translate("Calling ") + number);
      dialog->SetMessage(Translate("Opening line"));
    }
    Gui().ProcessMessages();
    if (!*alive) return false;
  }
  auto message = [&](const char* text) {
    if (dialog) dialog->SetMessage(Translate(text));
  };
  // Without a dialog this is false, so only a dialog the user has closed can cancel the call here.
  auto gone = [&] { return dialog && !dialog->IsVisible(); };

  bool connected = false;
  // The failing branches only trace; the common end of the method hangs up and closes whatever had
  // been opened.
  if (!OpenPort(lineInfo) || gone()) {
    TapiTrace("TAPI Error: " + ErrorText(LastError) + " on lineOpen");
  } else {
    // The threads must run before the first command: WriteLine waits for the writer, and the
    // answer arrives through the reader.
    StartThreads();
    message("Setting up modem");
    Gui().ProcessMessages();
    if (!*alive) return false;
    if (!Command(ModemLineInit(permanentLineId)) || gone()) {
      if (*alive)
        TapiTrace("TAPI Error: " + (call_.LastResult.empty() ? "no answer" : call_.LastResult) +
                  " on lineOpen");
    } else {
      message("Making call");
      TapiTrace("TAPI info: Calling " + number);
      // This comes before the number is written because WriteLine runs events while it waits, and
      // a quick reply may be handled in there.
      call_.BeginDial();
      if (!WriteLine("ATD" + DialString(number) + "\r") || gone()) {
        TapiTrace("TAPI Error: " + ErrorText(LastError) + " on lineMakeCall");
      } else {
        const Millis deadline = Gui().Now() + Millis(kCallDeadlineMs);
        std::uint32_t blink = 0;
        bool givenUp = false;
        while (*alive && !connected && !givenUp) {
          if (Gui().Now() >= deadline || gone()) break;
          Gui().ProcessMessages();
          // The wait is cut into slices of 100 ms. A slice that ends without a signal moves the
          // lamp's blinking on one step and looks at the Abort button; the deadline is tested
          // between slices.
          const bool signalled =
              Gui().WaitUntil([&] { return !*alive || call_.CallStateSignal != 0; }, Millis(100));
          if (!*alive) return false;
          if (signalled) {
            // 0x100 ends the loop as connected and 0x4000 as given up; OnLineLost also sets 0x4000
            // when the port fails during dialling. Other values are cleared and the wait goes on.
            if (call_.CallStateSignal == 0x100) {
              connected = true;
              Lamp(OnlineLed, true);
              message("Connected");
            } else if (call_.CallStateSignal == 0x4000) {
              Lamp(OnlineLed, false);
              message("Disconnected");
              givenUp = true;
            }
            // The signal is used up here; left set, it would end the next wait immediately.
            call_.CallStateSignal = 0;
          } else {
            Lamp(OnlineLed, NextBlinkStep(blink));
            if (dialog && (!dialog->IsVisible() || dialog->AbortPressed())) {
              call_.Connected = false;
              LampsOff();
              givenUp = true;
            }
          }
        }
      }
      call_.Dialling = false;
    }
  }
  if (!*alive) return false;
  // The line may have been lost after the connect signal was seen; ClosePort has emptied line_
  // then, and the call does not count as connected.
  call_.Connected = connected && line_ != nullptr;
  // LastError becomes -1 whatever went wrong, so the particular error is found only in the trace,
  // and the modem's own reason in LastResult. With Connected false, the hang-up sends "ATH"
  // without the "+++" escape.
  if (!call_.Connected) {
    LastError = -1;
    TapiTrace("TAPI Error: cannot open connection");
    TapiHangup();
  }
  dialog.reset();
  return call_.Connected;
}

bool TTapi::LineQuiet() const {
  const std::shared_ptr<TTapiLine> line = line_;
  if (!line) return true;
  {
    std::lock_guard<std::mutex> lock(line->mutex);
    if (!line->writes.empty() || line->writing.load()) return false;
  }
  int waiting = 0;
  // A failing FIONREAD counts as not quiet.
  return !line->reading.load() && ::ioctl(line->fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

std::uint64_t TTapi::BytesWritten() const {
  // ClosePort moves a line's count into the closed total. With 300 bytes from closed lines and 20
  // on the open one, this gives 320.
  return closedWritten_ + (line_ ? line_->bytesWritten.load() : 0);
}

std::uint64_t TTapi::BytesRead() const { return closedRead_ + (line_ ? line_->bytesRead.load() : 0); }

int TTapi::Write(const std::string& text) {
  return WriteBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

int TTapi::WriteBuffer(const std::uint8_t* data, int length) {
  if (!Opened || !call_.Connected || !line_ || data == nullptr || length <= 0) return 0;
  return WriteData(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)))
             ? length
             : 0;
}

int TTapi::Read(std::uint8_t* buffer, int count) {
  if (!Opened || !call_.Connected || !line_ || buffer == nullptr || count <= 0) return 0;
  const std::shared_ptr<bool> alive = alive_;
  // The line is kept by copy because OnLineLost may empty line_ during the wait, while the
  // condition still reads its stop flag.
  std::shared_ptr<TTapiLine> line = line_;
  // From here until the method returns, Deliver writes into the caller's buffer from events run by
  // the wait, and sets PendingRead to null once the buffer is full. That null is what ends the
  // wait.
  PendingRead = buffer;
  ReadWanted = count;
  ReadCount = 0;
  Gui().WaitUntil([&] { return !*alive || PendingRead == nullptr || line->stop.load(); },
                  Millis(ReadTimeout));
  if (!*alive) return 0;
  // A timeout or a lost line gives a partial count: with 8 bytes wanted and 5 received, the answer
  // is 5. PendingRead is then cleared so that a later block cannot write into a buffer the caller
  // has given up.
  const int got = ReadCount;
  PendingRead = nullptr;
  ReadWanted = 0;
  return got;
}

// ---- Port and threads ---------------------------------------------------------------

bool TTapi::OpenPort(const TModemLineInfo& line) {
  // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the port from becoming
  // the controlling terminal, and O_CLOEXEC keeps it out of programs started later.
  const int fd = ::open(line.Port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    LastError = errno;
    return false;
  }
  termios settings{};
  // One program per line: the serial port's advisory lock, beside TIOCEXCL.
  std::string holder;
  // The chain stops at its first failing step, and the settings below are applied only when every
  // step succeeded.
  bool ok = ::isatty(fd) && LockSerialPort(fd, line.Port, holder) && ::ioctl(fd, TIOCEXCL) == 0 &&
            ::tcgetattr(fd, &settings) == 0;
  if (!holder.empty()) TapiTrace("the modem's port " + line.Port + " is in use by " + holder);
  if (ok) {
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // Closing the port drops DTR: the modem hangs up.
    settings.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    // With software flow control on, the data bytes 0x11 and 0x13 would be taken as XON and XOFF
    // and not arrive.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ok = ::cfsetispeed(&settings, B19200) == 0 && ::cfsetospeed(&settings, B19200) == 0 &&
         ::tcsetattr(fd, TCSANOW, &settings) == 0;
  }
  if (!ok) {
    LastError = errno != 0 ? errno : ENOTTY;
    ::close(fd);
    return false;
  }
  // A pseudo-terminal has no status lines: raising DTR may fail there.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &lines);
  // What waited from before this opening is flushed, and counted as read.
  int stale = 0;
  if (::ioctl(fd, FIONREAD, &stale) == 0 && stale > 0) closedRead_ += static_cast<std::uint64_t>(stale);
  ::tcflush(fd, TCIOFLUSH);
  line_ = std::make_shared<TTapiLine>();
  line_->fd = fd;
  line_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (line_->wake < 0) {
    LastError = errno;
    ::close(fd);
    // Other methods take a set line_ to mean an open port, so it must not stay set after a
    // failure.
    line_.reset();
    return false;
  }
  return true;
}

void TTapi::StartThreads() {
  TTapiLine& line = *line_;
  // Each opening gets its own number, and ClosePort raises it again: the first opening is 1, its
  // closing makes 2, the next opening is 3. Work posted under 1 then no longer matches and is
  // dropped.
  const std::uint64_t generation = ++generation_;
  const std::shared_ptr<bool> alive = alive_;
  // The alive flag is tested on the GUI thread, just before the work runs, so work that outlasts
  // the component never reaches its members.
  auto post = [alive, generation](std::function<void()> work) {
    Gui().Post([alive, work = std::move(work)] {
      if (*alive) work();
    });
  };
  // The callbacks are all set before a thread starts, so the threads can read them without a lock.
  line.OnBytes = [this, post, generation](std::string bytes) {
    post([this, generation, bytes = std::move(bytes)] { OnBytes(generation, bytes); });
  };
  line.OnLineLost = [this, post, generation](int error) {
    post([this, generation, error] { OnLineLost(generation, error); });
  };
  line.OnWriteDone = [this, post, generation](std::uint64_t id, bool) {
    post([this, generation, id] { OnWriteDone(generation, id); });
  };
  line.OnLineState = [this, post, generation](unsigned events, bool carrier) {
    post([this, generation, events, carrier] { OnLineState(generation, events, carrier); });
  };
  line.OnLampsIdle = [this, post, generation] {
    post([this, generation] {
      if (generation != generation_) return;
      Lamp(RxLed, false);
      Lamp(TxLed, false);
    });
  };
  // Each thread holds a share of the line, which therefore lives until the last of them has ended,
  // even after line_ is emptied.
  std::shared_ptr<TTapiLine> shared = line_;
  try {
    tapiThread_ = std::thread([shared] { RunTapiThread(*shared); });
    readerThread_ = std::thread([shared] { RunReaderThread(*shared); });
    writerThread_ = std::thread([shared] { RunWriterThread(*shared); });
  } catch (const std::exception& error) {
    // Threads already started are told to stop, and ClosePort joins them later. Dial notices
    // through WriteLine, which answers false on a stopped line.
    TapiTrace(std::string("TTapi: cannot start the line's threads: ") + error.what());
    shared->Stop();
  }
}

void TTapi::ClosePort() {
  if (!line_) return;
  // Moving the pointer out first makes the component count as without a line for the rest of the
  // closing.
  std::shared_ptr<TTapiLine> line = std::move(line_);
  // Stop must come before the joins, or they could wait forever. The descriptors are closed only
  // after the joins, since a thread still running could otherwise use a number that the system has
  // given to another file.
  line->Stop();
  for (std::thread* thread : {&tapiThread_, &readerThread_, &writerThread_}) {
    if (thread->joinable()) thread->join();
  }
  ++generation_;  // what the threads posted and has not run yet is ignored
  // Bytes that came but were never fetched by the reader are counted before the flush discards
  // them, which keeps BytesRead complete.
  int unread = 0;
  if (::ioctl(line->fd, FIONREAD, &unread) == 0 && unread > 0)
    line->bytesRead += static_cast<std::uint64_t>(unread);
  closedWritten_ += line->bytesWritten.load();
  closedRead_ += line->bytesRead.load();
  // Input only: what the writer put out last (the hang-up) must still reach
  // the modem, and an output flush would discard it on its way.
  ::tcflush(line->fd, TCIFLUSH);
  int dtr = TIOCM_DTR;
  ::ioctl(line->fd, TIOCMBIC, &dtr);
  ::ioctl(line->fd, TIOCNXCL);
  ::close(line->fd);
  ::close(line->wake);
}

// ---- What the threads posted ------------------------------------------------------

void TTapi::OnBytes(std::uint64_t generation, const std::string& bytes) {
  if (generation != generation_ || !line_) return;
  Lamp(RxLed, true);
  line_->lampsLit.store(true);
  const std::string data = call_.Feed(bytes);
  if (!data.empty())
    Deliver(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<int>(data.size()));
}

void TTapi::Deliver(const std::uint8_t* data, int count) {
  // A read takes only what it still lacks, while OnRx gets the whole block. If a read wants 4
  // bytes and has 3, a block of 5 gives it 1 and ends it; OnRx receives all 5.
  if (PendingRead != nullptr && ReadCount < ReadWanted) {
    const int take = std::min(count, ReadWanted - ReadCount);
    std::memcpy(PendingRead + ReadCount, data, static_cast<std::size_t>(take));
    ReadCount += take;
    if (ReadCount >= ReadWanted) PendingRead = nullptr;
  }
  if (OnRx) {
    // The handler is called through a copy because it may clear or replace OnRx while it runs,
    // which would destroy the function being executed.
    const auto receiver = OnRx;
    receiver(data, count);
  }
}

void TTapi::OnLineLost(std::uint64_t generation, int error) {
  if (generation != generation_ || !line_) return;
  LastError = error;
  TapiTrace("ReadThread: the line was lost: " + (error != 0 ? ErrorText(error) : std::string("hung up")));
  const bool wasConnected = call_.Connected;
  ClosePort();
  // During dialling, Dial is waiting further up the stack. The signal makes it give up now instead
  // of at the deadline, with "NO CARRIER" as the reason.
  if (call_.Dialling) {
    call_.LastResult = "NO CARRIER";
    call_.CallStateSignal = 0x4000;
  }
  if (wasConnected) CallEnded("the line was lost");
}

void TTapi::OnWriteDone(std::uint64_t generation, std::uint64_t id) {
  // Ids only rise, so keeping the largest one answers every WriteLine waiting for that id or a
  // lower one.
  if (generation == generation_) writesDone_ = std::max(writesDone_, id);
}

void TTapi::OnLineState(std::uint64_t generation, unsigned events, bool carrier) {
  if (generation != generation_) return;
  if (OnStatusChange) {
    const auto report = OnStatusChange;
    report(events);
  }
  // The generation is tested again because the handler may have closed the line or dialled anew. A
  // missing carrier ends the call only if the carrier line is among the events, so a change on
  // another line alone does not.
  if (generation != generation_ || !call_.Connected || carrier || (events & kLineEventRlsd) == 0) return;
  // The port is closed before the end is reported, so the handler finds the line free.
  ClosePort();
  CallEnded("the carrier was lost");
}

void TTapi::CallEnded(const std::string& why) {
  call_.Connected = false;
  PendingRead = nullptr;
  LampsOff();
  TapiTrace("TAPI info: " + why);
  if (closing_ || !OnCallEnded) return;
  const auto ended = OnCallEnded;
  ended();
}

bool TTapi::WriteLine(const std::string& bytes) {
  std::shared_ptr<TTapiLine> line = line_;
  if (!line || line->stop.load()) return false;
  const std::shared_ptr<bool> alive = alive_;
  // The numbering runs on across openings, so an id finished on an earlier line cannot pass for
  // this write.
  const std::uint64_t id = ++writeSeq_;
  Lamp(TxLed, true);
  line->lampsLit.store(true);
  line->QueueWrite(id, bytes);
  // The alive flag is tested first each time, so writesDone_ is not read once the component is
  // gone.
  return Gui().WaitUntil([&] { return !*alive || writesDone_ >= id || line->stop.load(); },
                         Millis(WriteTimeout)) &&
         *alive && writesDone_ >= id;
}

bool TTapi::WriteData(const std::string& bytes) {
  std::shared_ptr<TTapiLine> line = line_;
  if (!line || line->stop.load()) return false;
  const std::uint64_t id = ++writeSeq_;
  Lamp(TxLed, true);
  line->lampsLit.store(true);
  line->QueueWrite(id, bytes);
  // The wait uses the line's own finishedId, under its mutex, and not writesDone_: that one moves
  // only through posted work, which cannot run while this thread is blocked.
  std::unique_lock<std::mutex> lock(line->mutex);
  line->finished.wait_for(lock, std::chrono::milliseconds(WriteTimeout),
                          [&] { return line->stop.load() || line->finishedId >= id; });
  // Only this thread queues: the last request finished is this one.
  return line->finishedId == id && line->finishedOk;
}

bool TTapi::Command(const std::string& command) {
  // The result is cleared before sending, because the answer may already be handled inside
  // WriteLine; clearing it afterwards would lose that answer and run into the timeout.
  call_.Result = TModemResult::None;
  std::shared_ptr<TTapiLine> line = line_;
  if (!WriteLine(command + "\r")) return false;
  const std::shared_ptr<bool> alive = alive_;
  // Only OK or ERROR answer a command: a call result still on its way from
  // an earlier call ("NO CARRIER" after a hang-up) is no answer to it.
  Gui().WaitUntil(
      [&] {
        return !*alive || call_.Result == TModemResult::Ok || call_.Result == TModemResult::Error ||
               line->stop.load();
      },
      Millis(kCommandTimeoutMs));
  return *alive && call_.Result == TModemResult::Ok;
}

void TTapi::Lamp(const TModemLamp& lamp, bool on) {
  // Calling an empty std::function throws, so a lamp that was never set is skipped.
  if (lamp) lamp(on);
}

void TTapi::LampsOff() {
  Lamp(RxLed, false);
  Lamp(TxLed, false);
  Lamp(OnlineLed, false);
}
