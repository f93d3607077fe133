// The installed engine link and the detached one.
#include "corvida/sync/engine/EngineLink.h"

namespace engine {

namespace {

// No plant, no networks: messages are dropped and waits end by time-out.
class TDetachedLink final : public TEngineLink {
 public:
  bool PlantConnected() override { return false; }
  void WriteConnectionOnAllNetworks(const std::string&) override {}
  void ExplicitMessageOnAllNetworks(const std::string&, int, int, const std::string&, int) override {}
  void StartTimeout(int milliseconds) override { timeout_.Start(milliseconds); }
  void StopTimeout() override { timeout_.Stop(); }
  bool TimedOut() override { return timeout_.TimedOut(); }

 private:
  TEngineTimeout timeout_;
};

TEngineLink*& Installed() {
  static TEngineLink* installed = nullptr;
  return installed;
}

}  // namespace

TEngineLink& Link() {
  static TDetachedLink detached;
  TEngineLink* link = Installed();
  return link != nullptr ? *link : detached;
}

TEngineLink* SetEngineLink(TEngineLink* link) {
  TEngineLink* previous = Installed();
  Installed() = link;
  return previous;
}

TEngineTimeout::~TEngineTimeout() { Stop(); }

void TEngineTimeout::Start(int milliseconds) {
  Stop();
  timedOut_ = false;
  if (milliseconds <= 0) return;
  owner_ = &Gui();
  timer_ = owner_->StartTimer(GuiThreadServices::Millis(milliseconds), false, [this] {
    timer_ = 0;
    timedOut_ = true;
  });
}

void TEngineTimeout::Stop() {
  // A timer of services that are no longer in force went with them.
  if (timer_ != 0 && owner_ == &Gui()) owner_->StopTimer(timer_);
  timer_ = 0;
  owner_ = nullptr;
}

}  // namespace engine
