// The simulated adapter: the pseudo-terminal, its watcher thread and the
// handling of the program's requests on the GUI thread.
#include "SimulatedAdapter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

namespace sim {

// What the watcher thread and the GUI thread share. The watcher posts one
// service of the line at a time and waits until it has run, so that it never
// floods the GUI thread while bytes wait to be read.
struct SimulatedAdapter::Watcher {
  // Borrowed: the destructor closes just the wake descriptor, while Unplug closes this one after
  // the thread has been joined.
  int master = -1;
  int wake = -1;
  std::mutex mutex;
  std::condition_variable serviced;
  // True from just before a service is posted until Done. The mutex guards it, since Run sets it
  // on the watcher thread and Done clears it on the GUI thread.
  bool pending = false;
  std::atomic<bool> stop{false};
  std::function<void()> post;

  ~Watcher() {
    if (wake >= 0) ::close(wake);
  }

  // An eventfd stays readable until it is read, so a ring that comes before the thread reaches
  // poll still wakes it.
  void Ring() const {
    std::uint64_t one = 1;
    ssize_t written = ::write(wake, &one, sizeof one);
    (void)written;
  }

  void Done() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      pending = false;
    }
    serviced.notify_all();
  }

  // Sleeps in poll without a timeout until a ring or input on the master. Reading the line is left
  // to the posted service. The loop ends when stop is set or when poll fails for a reason other
  // than a signal.
  void Run() {
    while (!stop.load()) {
      pollfd fds[2] = {{wake, POLLIN, 0}, {master, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0) {
        std::uint64_t count;
        ssize_t got = ::read(wake, &count, sizeof count);
        (void)got;
        continue;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Set before post, because the GUI thread may finish the service before this thread gets
          // to the wait. Setting it afterwards would overwrite the false from Done and leave the
          // wait with no service to end it.
          pending = true;
        }
        post();
        std::unique_lock<std::mutex> lock(mutex);
        serviced.wait(lock, [this] { return !pending || stop.load(); });
      } else if (fds[1].revents != 0) {
        ::usleep(1000);  // a hung-up line: wait for the wake-up instead of spinning
      }
    }
  }
};

SimulatedAdapter::SimulatedAdapter() : alive_(std::make_shared<bool>(true)) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return;
  const char* name = nullptr;
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || (name = ::ptsname(master_)) == nullptr) {
    ::close(master_);
    master_ = -1;
    return;
  }
  // ptsname returns storage that a later call may overwrite, so the path is copied at once.
  portPath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The adapter holds the slave side open as well: otherwise the program closing its port could
  // hang up the master. BytesWaitingForProgram also reads its count through this descriptor.
  slave_ = ::open(portPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave_ >= 0) {
    // Raw from the start: no echo of the adapter's replies back to itself.
    termios settings{};
    if (::tcgetattr(slave_, &settings) == 0) {
      ::cfmakeraw(&settings);
      ::tcsetattr(slave_, TCSANOW, &settings);
    }
  }
  StartWatcher();
}

// The alive flag falls first, so that posted services and timers that still come due leave the
// adapter alone. Then the thread and the line end, and the devices, which the adapter doesn't own,
// lose their pointer to it.
SimulatedAdapter::~SimulatedAdapter() {
  *alive_ = false;
  Unplug();
  for (SimulatedDevice* device : devices_) device->adapter_ = nullptr;
}

std::string SimulatedAdapter::ChannelConfiguration() const {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SERIAL port=" + portPath_ + ">";
}

void SimulatedAdapter::AddDevice(SimulatedDevice& device) {
  // Keeps a device added twice from being listed twice; it moves to the end instead. The order
  // matters to the scan answers and to NextDevice.
  RemoveDevice(device);
  device.adapter_ = this;
  devices_.push_back(&device);
}

void SimulatedAdapter::RemoveDevice(SimulatedDevice& device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), &device), devices_.end());
  if (device.adapter_ == this) device.adapter_ = nullptr;
}

SimulatedDevice* SimulatedAdapter::FindDevice(const Bytes& neuronId) const {
  for (SimulatedDevice* device : devices_) {
    if (device->NeuronId() == neuronId) return device;
  }
  return nullptr;
}

std::size_t SimulatedAdapter::CountRequests(char command) const {
  return static_cast<std::size_t>(std::count_if(
      requests_.begin(), requests_.end(), [command](const Request& r) { return r.command == command; }));
}

bool SimulatedAdapter::PressServicePin(const SimulatedDevice& device) {
  // A 'k' request from the program arms this. The flag stays set here, so further presses are
  // reported too.
  if (!servicePinArmed_) return false;
  Bytes data(device.ProgramId.begin(), device.ProgramId.end());
  data.resize(8, ' ');
  data.insert(data.end(), device.NeuronId().begin(), device.NeuronId().end());
  data.push_back(static_cast<std::uint8_t>(device.NodeState));
  // Node goes before subnet here, while a scan answer carries subnet before node.
  data.push_back(static_cast<std::uint8_t>(device.Node));
  data.push_back(static_cast<std::uint8_t>(device.Subnet));
  data.push_back(static_cast<std::uint8_t>(device.DomainLength));
  data.insert(data.end(), device.Domain.begin(), device.Domain.end());
  SendReply('k', data);
  return true;
}

// A service counts as unfinished until Done, so a call made while Service handles a request gets
// false. A failed ioctl also gives false, a closed line true.
bool SimulatedAdapter::Quiet() const {
  if (master_ < 0) return true;
  if (watcher_) {
    std::lock_guard<std::mutex> lock(watcher_->mutex);
    if (watcher_->pending) return false;
  }
  int toAdapter = 0;
  return ::ioctl(master_, FIONREAD, &toAdapter) == 0 && toAdapter == 0;
}

void SimulatedAdapter::Unplug() {
  // The thread must be gone before the descriptors close, because it polls the master and a closed
  // number may be reused for another file.
  StopWatcher();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = -1;
  slave_ = -1;
}

void SimulatedAdapter::DeliverDeviceMessage(const SimulatedDevice& source, const Bytes& message,
                                            std::size_t answers) {
  // HandleUpdateFlag sets this flag. While it is off, a device message is dropped before a fault
  // or the OnDeviceReply hook can apply.
  if (!Own.MonitorFlag) return;
  Bytes data{static_cast<std::uint8_t>(source.Subnet), static_cast<std::uint8_t>(source.Node), 0};
  data.insert(data.end(), message.begin(), message.end());
  // The source identifier of a sourced message follows the header and the code.
  const bool sourced = !message.empty() && message[0] >= 128 && message[0] <= 250;
  SendAnswer('u', std::move(data), answers, sourced ? 4 : kNoSource, source);
}

// Goes round the list: after the last device comes the first, and a sole device is its own
// successor. An unknown identifier gives the first device.
const SimulatedDevice* SimulatedAdapter::NextDevice(const Bytes& neuronId) const {
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i]->NeuronId() == neuronId) return devices_[(i + 1) % devices_.size()];
  }
  return devices_.empty() ? nullptr : devices_.front();
}

// Messages count from 1, so 0 matches no plan. Fault goes before MoreFaults and the first match
// wins, which leaves one fault per message. The pointer refers to the stored plan and lasts only
// as long as that plan does.
const SimulatedAdapter::TFaultPlan* SimulatedAdapter::FaultAt(std::size_t k) const {
  if (k == 0) return nullptr;
  if (Fault.Kind != TFault::None && Fault.AtMessage == k) return &Fault;
  for (const TFaultPlan& plan : MoreFaults)
    if (plan.Kind != TFault::None && plan.AtMessage == k) return &plan;
  return nullptr;
}

// Applies the request side of the faults to message k before a device sees it. False means that
// the message is lost altogether; a loss with a known target returns true and marks that device in
// deaf_ instead.
bool SimulatedAdapter::CarriesMessage(std::size_t k, const Bytes& data, const SimulatedDevice* target) {
  // What was held back for after this message goes out now: it has left.
  std::vector<TRepeat> waiting;
  for (TRepeat& repeat : std::exchange(repeatAfterNext_, {})) {
    if (*repeat.Sent) continue;
    // A repeat due after 2 messages drops to 1 here and waits; the next message brings it to 0 and
    // sends it, ahead of that message's own answer.
    if (--repeat.Messages > 0) {
      waiting.push_back(std::move(repeat));
      continue;
    }
    *repeat.Sent = true;
    SendReply(repeat.Command, repeat.Data);
  }
  repeatAfterNext_ = std::move(waiting);
  deaf_ = nullptr;
  const TFaultPlan* plan = FaultAt(k);
  const TFault kind = plan ? plan->Kind : TFault::None;
  if (kind == TFault::DeviceOff && target) const_cast<SimulatedDevice*>(target)->PoweredOff = true;
  if (kind == TFault::DeafSpan && target) {
    deafSpanDevice_ = target;
    // The span includes the message that starts it: k = 5 with a span of 3 gives 5 + 3 - 1 = 7, so
    // messages 5, 6 and 7 are affected and message 8 ends it. A span of 0 counts as 1.
    deafUntil_ = k + std::max<std::size_t>(plan->Span, 1) - 1;
  }
  if (deafSpanDevice_ && k > deafUntil_) deafSpanDevice_ = nullptr;
  if (deafSpanDevice_) deaf_ = deafSpanDevice_;
  // The first request with the same bytes as the lost one is lost too, which uses up the fault.
  // Different messages in between leave it waiting.
  if (retryLost_ && *retryLost_ == data) {
    retryLost_.reset();
    return false;
  }
  if (kind == TFault::RetryLost) retryLost_ = data;
  if (kind == TFault::RequestLost || kind == TFault::RetryLost) {
    if (!target) return false;
    deaf_ = target;
  }
  return true;
}

void SimulatedAdapter::RepeatAfter(std::size_t messages, char command, const Bytes& data,
                                   GuiThreadServices::Millis within) {
  // Shared by the queued repeat and the timer: whichever comes first sends the reply and sets it,
  // and the other then does nothing. The timer covers the case that too few messages follow.
  auto sent = std::make_shared<bool>(false);
  repeatAfterNext_.push_back(TRepeat{std::max<std::size_t>(messages, 1), command, data, sent});
  std::weak_ptr<bool> alive = alive_;
  Gui().StartTimer(within, false, [this, alive, sent, command, data] {
    auto token = alive.lock();
    if (!token || !*token || *sent) return;
    *sent = true;
    SendReply(command, data);
  });
}

void SimulatedAdapter::SendAnswer(char command, Bytes data, std::size_t answers, std::size_t sourceAt,
                                  const SimulatedDevice& source) {
  const TFaultPlan* plan = FaultAt(answers);
  const TFault kind = plan ? plan->Kind : TFault::None;
  // The kind of a reply: a device message's code, an explicit result's
  // request code.
  const int code =
      command == 'u' ? (data.size() > 3 ? data[3] : -1) : (data.size() > 7 ? data[7] & 0x1F : -1);
  const auto key = std::make_tuple(&source, command, code);
  if (kind == TFault::EarlierReplyFirst || kind == TFault::EarlierReplyInstead) {
    // With no earlier reply of this kind from the device, EarlierReplyFirst changes nothing and
    // EarlierReplyInstead sends nothing. The latter also returns before the new reply is
    // remembered.
    const auto earlier = lastReplies_.find(key);
    if (earlier != lastReplies_.end()) SendDeviceReply(command, earlier->second, source);
    if (kind == TFault::EarlierReplyInstead) return;
  }
  // Remembered before the faults below alter or drop it, so a later EarlierReply fault can bring
  // up a reply that was itself lost.
  lastReplies_[key] = data;
  switch (kind) {
    case TFault::ReplyLost:
      return;
    case TFault::ReplyRepeated:
      SendDeviceReply(command, data, source);
      break;
    case TFault::ReplyRepeatedAfterNext:
      RepeatAfter(1, command, data, RepeatWithin);
      break;
    case TFault::ReplyRepeatedAfter:
      RepeatAfter(plan->Span, command, data, RepeatWithin);
      break;
    case TFault::ReplyLateAfter:
      // Goes out after Span further messages or after LateBy, whichever comes first; ReplyLate
      // waits for the timer alone.
      RepeatAfter(plan->Span, command, data, LateBy);
      return;
    case TFault::ReplyLate: {
      std::weak_ptr<bool> alive = alive_;
      Gui().StartTimer(LateBy, false, [this, alive, command, data] {
        auto token = alive.lock();
        if (token && *token) SendReply(command, data);
      });
      return;
    }
    case TFault::ReplyFromAnother:
      if (sourceAt != kNoSource && data.size() >= sourceAt + 6) {
        const Bytes own(data.begin() + static_cast<std::ptrdiff_t>(sourceAt),
                        data.begin() + static_cast<std::ptrdiff_t>(sourceAt + 6));
        if (const SimulatedDevice* other = NextDevice(own)) {
          std::copy(other->NeuronId().begin(), other->NeuronId().end(),
                    data.begin() + static_cast<std::ptrdiff_t>(sourceAt));
        }
      }
      break;
    case TFault::ReplyCutShort: {
      // What it carries ends at its last byte that is not padding.
      std::size_t carried = data.size();
      while (carried > 0 && data[carried - 1] == 0) --carried;
      const std::size_t head = command == 'u' ? 4 : 0;
      // Keeps half of what follows the head, but at least one byte. For a 'u' reply of 20 bytes
      // whose last non-zero byte is at index 13, carried is 14 and 4 + (14 - 4) / 2 = 9 bytes
      // remain.
      data.resize(head + std::max<std::size_t>(1, (std::max(carried, head + 1) - head) / 2));
      break;
    }
    case TFault::ReplyBadChecksum:
      Write(EncodeAdapterFrame(command, data, 1));
      return;
    default:
      break;
  }
  SendDeviceReply(command, std::move(data), source);
}

void SimulatedAdapter::SendReply(char command, const Bytes& data) {
  Write(EncodeAdapterFrame(command, data));
}

void SimulatedAdapter::SendDeviceReply(char command, Bytes data, const SimulatedDevice& source) {
  // Asked once per call, so ReplyRepeated consults the hook twice. A fate with 0 copies sends
  // nothing.
  const ReplyFate fate = OnDeviceReply ? OnDeviceReply(command, data, source) : ReplyFate{};
  for (int copy = 0; copy < fate.Copies; ++copy) Write(EncodeAdapterFrame(command, data, fate.ChecksumSkew));
}

void SimulatedAdapter::StartWatcher() {
  auto watcher = std::make_shared<Watcher>();
  watcher->master = master_;
  watcher->wake = ::eventfd(0, EFD_CLOEXEC);
  std::weak_ptr<bool> alive = alive_;
  watcher->post = [this, alive] {
    Gui().Post([this, alive] {
      // The value is tested as well as the lifetime: a running Service holds its own reference,
      // which can outlast the adapter, so a successful lock alone doesn't prove that the adapter
      // still exists.
      auto token = alive.lock();
      if (token && *token) Service();
    });
  };
  watcher_ = watcher;
  watcherThread_ = std::thread([watcher] { watcher->Run(); });
}

void SimulatedAdapter::StopWatcher() {
  // Lets Unplug run again from the destructor, and covers an adapter whose terminal could not be
  // opened and which started no thread.
  if (!watcher_) return;
  watcher_->stop.store(true);
  watcher_->Ring();
  watcher_->serviced.notify_all();
  if (watcherThread_.joinable()) watcherThread_.join();
  watcher_.reset();
}

void SimulatedAdapter::Service() {
  // Local references, because a handler may unplug or destroy the adapter while this runs. The
  // flag and the watcher must then still be there to look at.
  std::shared_ptr<bool> alive = alive_;
  std::shared_ptr<Watcher> watcher = watcher_;
  std::uint8_t buffer[512];
  // Reads until the non-blocking master has nothing more. Both loops look at master_ again, since
  // handling a request may unplug the line; the rest of the buffer is then dropped.
  while (master_ >= 0) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytesRead_ += static_cast<std::uint64_t>(n);
    for (ssize_t i = 0; i < n && master_ >= 0; ++i) {
      std::optional<AdapterRequest> request = parser_.Feed(buffer[i]);
      if (!request) continue;
      Handle(*request);
      // The adapter is gone, so no member may be touched from here on.
      if (!*alive) return;
    }
  }
  // Lets the watcher poll again. It comes before OnTraffic so that Quiet, called from there,
  // doesn't see this service as pending.
  if (watcher) watcher->Done();
  if (OnTraffic && *alive) OnTraffic();
}

bool SimulatedAdapter::BytesWaitingForAdapter() const {
  if (master_ < 0) return false;
  // A poll, unlike the input count, first completes the line's own pending
  // transfer of what the program wrote.
  pollfd in = {master_, POLLIN, 0};
  return ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0;
}

std::size_t SimulatedAdapter::BytesWaitingForProgram() const {
  if (slave_ < 0) return 0;
  // A poll first completes the line's own pending transfer of what the
  // adapter wrote; the input count alone may not show it yet.
  pollfd in = {slave_, POLLIN, 0};
  int count = 0;
  if (::poll(&in, 1, 0) <= 0 || ::ioctl(slave_, FIONREAD, &count) != 0) return 0;
  return static_cast<std::size_t>(count);
}

void SimulatedAdapter::Handle(const AdapterRequest& request) {
  requests_.push_back(Request{request.command, request.data, Gui().Now()});
  const Bytes& data = request.data;
  switch (request.command) {
    case 'u':
      HandleUpdateFlag(data);
      break;
    case 'd':
      if (data.size() >= 3) {
        Own.Subnet = data[0];
        Own.Node = data[1];
        // The stated length is limited to the bytes present: with 5 data bytes and a stated length
        // of 6, min(6, 5 - 3) = 2 are taken.
        const std::size_t length = std::min<std::size_t>(data[2], data.size() - 3);
        Own.Domain.assign(data.begin() + 3, data.begin() + 3 + static_cast<std::ptrdiff_t>(length));
        Own.Configured = true;
      }
      break;
    case 'x':
      if (data.size() >= 11) Own.Group = data[8];
      break;
    case 'f':
      ScanNodes();
      break;
    case 'k':
      servicePinArmed_ = true;
      break;
    case 't':
      SendReply('t', {static_cast<std::uint8_t>(SwitchValue)});
      break;
    case 'c':
    case 'e': {
      // One more message to a device: the replies sent meanwhile answer it.
      const SimulatedDevice* target = nullptr;
      if (request.command == 'c' && data.size() >= 4) {
        const Bytes message(data.begin() + 3, data.end());
        for (const SimulatedDevice* device : devices_)
          if (message[0] >= 0x80 && message[0] <= 0xBD && device->IsAddressedBy(message)) target = device;
      } else if (request.command == 'e' && data.size() >= 6) {
        target = FindDevice(Bytes(data.begin(), data.begin() + 6));
      }
      // The list's size is the message number that fault plans refer to. Lost messages and those
      // without a known target take a number as well.
      messageTargets_.push_back(target);
      if (!CarriesMessage(messageTargets_.size(), data, target)) break;
      {
        TAnswering answering(*this, messageTargets_.size());
        if (request.command == 'c')
          HandleConnectionMessage(data);
        else
          HandleExplicit(data);
      }
      // Ends the deafness for this message; during a span, CarriesMessage sets it again from
      // deafSpanDevice_.
      deaf_ = nullptr;
      const TFaultPlan* plan = FaultAt(messageTargets_.size());
      // The reset follows the handling, so the device has dealt with the message in its old state.
      if (plan && plan->Kind == TFault::FactoryReset && target && OnFactoryReset) {
        auto* device = const_cast<SimulatedDevice*>(target);
        OnFactoryReset(*device);
        // The callback may have replaced the device's whole state, this pointer included.
        device->adapter_ = this;
      }
      break;
    }
    default:
      break;
  }
  if (OnRequest) {
    // A copy, so that the callback may change requests_ without losing its argument. It runs after
    // the handling, for lost messages too.
    Request handled = requests_.back();
    OnRequest(handled);
  }
}

void SimulatedAdapter::HandleUpdateFlag(const Bytes& data) {
  if (data.size() != 1) return;
  if (data[0] == 0x02) {  // welcome: the adapter's own node
    if (!AnswersWelcome) return;
    Bytes answer(Own.ProgramId.begin(), Own.ProgramId.end());
    answer.resize(8, ' ');
    answer.push_back(Own.Configured ? 1 : 0);
    answer.push_back(static_cast<std::uint8_t>(Own.Subnet));
    answer.push_back(static_cast<std::uint8_t>(Own.Node));
    answer.push_back(static_cast<std::uint8_t>(Own.Domain.size()));
    answer.insert(answer.end(), Own.Domain.begin(), Own.Domain.end());
    SendReply('#', answer);
  } else {
    // 0 turns monitoring off and other values turn it on, except 2, which asks for the welcome
    // answer and leaves the flag alone.
    Own.MonitorFlag = data[0] != 0;
  }
}

void SimulatedAdapter::HandleConnectionMessage(const Bytes& data) {
  if (data.size() < 4) return;
  const Bytes message(data.begin() + 3, data.end());
  const int code = message[0];
  // Application messages name their device; the others go to every device.
  if (code >= 0x80 && code <= 0xBD) {
    for (SimulatedDevice* device : devices_) {
      if (!device->IsAddressedBy(message)) continue;
      if (Hears(*device)) device->OnConnectionMessage(message);
      return;
    }
    return;
  }
  // Loops over a copy, so that a device's handler may add or remove devices without upsetting the
  // iteration.
  const std::vector<SimulatedDevice*> all = devices_;
  for (SimulatedDevice* device : all)
    if (Hears(*device)) device->OnConnectionMessage(message);
}

void SimulatedAdapter::HandleExplicit(const Bytes& data) {
  if (data.size() < 8) return;
  const Bytes id(data.begin(), data.begin() + 6);
  const int code = data[7];
  SimulatedDevice* device = FindDevice(id);
  if (device == nullptr) {
    Bytes failed = id;
    failed.push_back(0);  // status 0: no node answered
    SendReply('e', failed);
    return;
  }
  // A known device that doesn't respond gives no reply at all, unlike an unknown identifier, which
  // gets status 0 above.
  if (device->Silent || !Hears(*device)) return;
  std::optional<Bytes> response = device->OnNetworkManagement(code, Bytes(data.begin() + 8, data.end()));
  if (!response) return;
  Bytes result = device->ReplySource.value_or(device->NeuronId());
  result.push_back(1);
  // Six identifier bytes and the status put the response's first byte at index 7, where SendAnswer
  // looks for the code.
  result.insert(result.end(), response->begin(), response->end());
  SendAnswer('e', std::move(result), handling_, 0, *device);
}

void SimulatedAdapter::ScanNodes() {
  if (HoldScanAnswers) {
    // A single flag: several scans held back are answered once, with the devices as they are at
    // the release.
    scanHeld_ = true;
    return;
  }
  SendScanAnswers();
}

void SimulatedAdapter::ReleaseScanAnswers() {
  if (!scanHeld_) return;
  scanHeld_ = false;
  SendScanAnswers();
}

void SimulatedAdapter::SendScanAnswers() {
  int count = 0;
  for (const SimulatedDevice* device : devices_) {
    if (device->Silent || device->PoweredOff || !device->LonNode) continue;
    Bytes found(device->ProgramId.begin(), device->ProgramId.end());
    found.resize(8, ' ');
    found.insert(found.end(), device->NeuronId().begin(), device->NeuronId().end());
    found.push_back(static_cast<std::uint8_t>(device->NodeState));
    found.push_back(static_cast<std::uint8_t>(device->Subnet));
    found.push_back(static_cast<std::uint8_t>(device->Node));
    SendDeviceReply('f', std::move(found), *device);
    ++count;
  }
  // Counts the devices reported, including those whose reply the OnDeviceReply hook held back. The
  // count goes out as one byte, so 256 would read as 0.
  if (EndsNodeScans) SendReply('!', {static_cast<std::uint8_t>(count)});
}

// Feeds requests in without the terminal, through the same parser as Service, so a request may be
// split over several calls. The alive flag is checked after each request, as in Service.
void SimulatedAdapter::Take(const Bytes& bytes) {
  std::shared_ptr<bool> alive = alive_;
  bytesRead_ += bytes.size();
  for (std::uint8_t byte : bytes) {
    std::optional<AdapterRequest> request = parser_.Feed(byte);
    if (!request) continue;
    Handle(*request);
    if (!*alive) return;
  }
}

void SimulatedAdapter::Write(const Bytes& bytes) {
  if (toProgram_) {
    bytesWritten_ += bytes.size();
    toProgram_(bytes);
    return;
  }
  std::size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      bytesWritten_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The line is full. Waits up to a second for the program to read; after that the rest of the
    // frame is dropped, and bytesWritten_ holds just what went out.
    if (n < 0 && errno == EAGAIN) {
      pollfd out = {master_, POLLOUT, 0};
      if (::poll(&out, 1, 1000) > 0) continue;
    }
    break;  // the line is stuck or gone
  }
  if (OnTraffic) OnTraffic();
}

}  // namespace sim
