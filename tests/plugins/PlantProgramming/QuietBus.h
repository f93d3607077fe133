// The real time a test over simulated adapters gives the threads that carry
// bytes between the program and the adapters (the serial channel's reader,
// the adapters' watchers, a gateway core's carrier): only while bytes are on
// their way (on a serial line, exactly: the virtual clock's quiet check), so that a wait on virtual time
// never idles in real time and a reply on its way is never overtaken by a jump of virtual time. Bytes are on
// their way to an adapter while its line holds some (a serial line), or while the program's LON networks have
// written more than the adapters have read (through a gateway core); and to the program while the adapters
// have written more than the networks have taken as replies (counted afresh while the form has no channel,
// and on a serial line at each of its disconnections). Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"

class QuietBus {
 public:
  using Millis = GuiThreadServices::Millis;
  // How the program reaches the adapters: a serial line, whose reader posts
  // what it receives, or a gateway core's TCP channel, polled on virtual
  // time, which takes what arrived at its next poll only.
  enum class TLine { Serial, Gateway };
  // The grace while bytes are on their way, by line: for a serial one a
  // bound for a stuck line, not reached on a working one; for a gateway the
  // real time each poll gives the core's carrier.
  static constexpr Millis kSerialBound{1000};
  static constexpr Millis kGatewayStep{5};
  // The most grace while the form's channel has sent nothing yet (a gateway
  // connection is completed on virtual time).
  static constexpr Millis kOpening{250};

  // Watches the bytes between `form`'s channels and `adapters` (none owned;
  // all outlive the watcher, or are forgotten first), which the program
  // reaches over `line`. Counts the networks' traffic through their session
  // trace recorder while it lives.
  QuietBus(VirtualGuiThread& gui, TFrmSincronizzazione& form, std::vector<sim::SimulatedAdapter*> adapters,
           TLine line = TLine::Serial)
      : gui_(gui),
        form_(form),
        line_(line),
        carry_(line == TLine::Serial ? kSerialBound : kGatewayStep),
        adapters_(std::move(adapters)) {
    for (sim::SimulatedAdapter* adapter : adapters_) adapter->OnTraffic = [this] { Update(); };
    // A serial line counts afresh at each disconnection: what the closed
    // channel took without a reply (a scan's answers after its Cancel) is
    // never one. Through a gateway the core's carrier may still be passing
    // bytes on then.
    formDisconnected_ = form_.OnDisconnected;
    if (line_ == TLine::Serial) {
      form_.OnDisconnected = [this] {
        if (formDisconnected_) formDisconnected_();
        Rebase();
        Update();
      };
    }
    // A serial line is watched exactly: virtual time stands still while a
    // byte is on its way, and the grace plays no part.
    if (line_ == TLine::Serial) {
      gui_.SetQuietCheck([this] {
        for (const sim::SimulatedAdapter* adapter : adapters_)
          if (!sim::SerialLineQuiet(*adapter, sim::FormChannelTo(form_, *adapter))) return false;
        return true;
      });
    }
    Rebase();
    SetSessionTraceRecorder([this](std::uint8_t direction, const std::string& bytes) {
      (direction == 0 ? sent_ : received_) += bytes.size();
      Update();
    });
  }
  ~QuietBus() {
    SetSessionTraceRecorder({});
    form_.OnDisconnected = formDisconnected_;
    for (sim::SimulatedAdapter* adapter : adapters_) adapter->OnTraffic = nullptr;
    if (line_ == TLine::Serial) gui_.SetQuietCheck(nullptr);
    gui_.SetRealGrace(Millis(0));
  }
  QuietBus(const QuietBus&) = delete;
  QuietBus& operator=(const QuietBus&) = delete;

  // Stops watching `adapter` (before it goes away).
  void Forget(sim::SimulatedAdapter& adapter) {
    adapter.OnTraffic = nullptr;
    adapters_.erase(std::remove(adapters_.begin(), adapters_.end(), &adapter), adapters_.end());
    Rebase();
    Update();
  }

  // Sets the grace by what is on its way now.
  void Update() {
    // The program cannot have taken more than the adapters wrote: what a
    // dropped frame was discounted by, and then counted with the next frame
    // after all, is discounted once.
    std::uint64_t written = 0;
    for (sim::SimulatedAdapter* adapter : adapters_) written += adapter->BytesWritten();
    if (writtenFrom_ + received_ > written && received_ <= written) writtenFrom_ = written - received_;
    Millis grace(0);
    if (form_.ChannelCount() == 0) {
      Rebase();  // nothing can be on its way to a channel that is not there
    } else if (InFlight()) {
      grace = carry_;
    } else if (sent_ == 0) {
      grace = std::min(carry_, kOpening);
    }
    gui_.SetRealGrace(grace);
  }

  // `bytes` the adapters write (or have written) that the program drops
  // without taking them as a reply (a frame with a bad checksum): they are
  // not on their way, though the program may count them with the frame it
  // takes next.
  void Dropped(std::uint64_t bytes) {
    writtenFrom_ += bytes;
    Update();
  }

  bool InFlight() const {
    std::uint64_t read = 0, written = 0;
    bool waiting = false;
    for (sim::SimulatedAdapter* adapter : adapters_) {
      read += adapter->BytesRead();
      written += adapter->BytesWritten();
      waiting = waiting || adapter->BytesWaitingForAdapter();
    }
    // A serial line holds all the program wrote and the adapter has not
    // read; what a send cut short never reached it.
    const bool toAdapter = line_ == TLine::Serial ? waiting : sent_ > read - readFrom_;
    return toAdapter || written > writtenFrom_ + received_;
  }

 private:
  // Counts afresh from here; what the adapters wrote and the line still
  // holds is yet to be taken by the next channel.
  void Rebase() {
    sent_ = received_ = readFrom_ = writtenFrom_ = 0;
    for (sim::SimulatedAdapter* adapter : adapters_) {
      readFrom_ += adapter->BytesRead();
      writtenFrom_ += adapter->BytesWritten() - adapter->BytesWaitingForProgram();
    }
  }

  VirtualGuiThread& gui_;
  TFrmSincronizzazione& form_;
  const TLine line_;
  const Millis carry_;
  std::function<void()> formDisconnected_;
  std::vector<sim::SimulatedAdapter*> adapters_;
  std::uint64_t sent_ = 0;      // written by the networks
  std::uint64_t received_ = 0;  // taken by the networks as replies
  std::uint64_t readFrom_ = 0;
  std::uint64_t writtenFrom_ = 0;
};
