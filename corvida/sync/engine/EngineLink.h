// What the programming engine needs of the connection form: whether a plant
// is connected, sending on every open network, and the one bus time-out.
// Until a link is installed the engine runs detached. GUI thread only.
#pragma once

#include <string>

#include "platform/GuiThread.h"

namespace engine {

class TEngineLink {
 public:
  virtual ~TEngineLink() = default;

  // Whether a plant connection is open.
  virtual bool PlantConnected() = 0;
  // Hands a connection message (hexadecimal text, at most 62 digits) to
  // every open network: WriteConnection (1, 0, 1, hex, digits / 2).
  virtual void WriteConnectionOnAllNetworks(const std::string& hex) = 0;
  // Hands an explicit message to every open network: ExplicitMessage (idHex,
  // a, code, hex, count).
  virtual void ExplicitMessageOnAllNetworks(const std::string& idHex, int a, int code, const std::string& hex,
                                            int count) = 0;
  // The one bus time-out: StartTimeout clears the fired flag and arms it for
  // `milliseconds` (0 or less arms nothing); StopTimeout disarms it and keeps
  // the flag; TimedOut answers the flag.
  virtual void StartTimeout(int milliseconds) = 0;
  virtual void StopTimeout() = 0;
  virtual bool TimedOut() = 0;
};

// The link in force: the one installed last, or the detached link.
TEngineLink& Link();
// Installs `link` (not owned; null restores the detached link) and returns
// the one installed before (null when it was the detached link).
TEngineLink* SetEngineLink(TEngineLink* link);

// A one-shot time-out on a timer of the GUI-thread services, for links that
// have no timer of their own. Arming it again restarts the countdown.
class TEngineTimeout {
 public:
  TEngineTimeout() = default;
  ~TEngineTimeout();
  TEngineTimeout(const TEngineTimeout&) = delete;
  TEngineTimeout& operator=(const TEngineTimeout&) = delete;

  void Start(int milliseconds);
  void Stop();
  bool TimedOut() const { return timedOut_; }

 private:
  GuiThreadServices::TimerId timer_ = 0;
  GuiThreadServices* owner_ = nullptr;  // the services the timer runs on
  bool timedOut_ = false;
};

}  // namespace engine
