// The simulated modem's thread: command mode, the call with the plant's
// modem device, and the relay to the simulated adapter.
#include "SimulatedModem.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "SimulatedAdapter.h"

namespace sim {

namespace {

constexpr int kConfigurationRequest = 0x83;
constexpr int kConfigurationStatus = 0x8A;
constexpr int kTelephoneStatus = 0x9B;

// Writes `bytes`; how many were written.
std::size_t WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  for (int attempts = 0; done < bytes.size() && attempts < 1000; ++attempts) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      ::usleep(200);
    } else {
      return done;
    }
  }
  return done;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

SimulatedModemDevice::SimulatedModemDevice(const std::string& neuronIdHex)
    : SimulatedDevice(neuronIdHex, "ULVAN001") {
  Description = "Telephone module";
  Description.resize(16, ' ');
  SetHandler(kConfigurationRequest, [this](const Bytes&) {
    Bytes configuration = {0x00, 0x01, 0x00, 0x02, 3, 4, 5, 6};
    configuration.resize(configuration.size() + 12 + 2 + 1, 0);
    Send(kConfigurationStatus, configuration);
    Bytes telephone = {0x01};
    for (const char* text : {"ABC", "DEF", "GHI"}) telephone.insert(telephone.end(), text, text + 3);
    std::string password = Password;
    password.resize(9, ' ');
    telephone.insert(telephone.end(), password.begin(), password.end());
    telephone.push_back(0x0A);
    telephone.push_back(0x0B);
    Send(kTelephoneStatus, telephone);
  });
}

std::string SimulatedModemDevice::AnswerLogin(const std::string& word) const {
  if (word != LoginWord) return {};
  return LoginReply ? *LoginReply : NeuronIdHex();
}

struct SimulatedModem::Line {
  enum class State { Command, Dialling, Login, Online };

  SimulatedModem* owner = nullptr;
  const SimulatedModemDevice* device = nullptr;
  std::string adapterPath;
  int master = -1;
  int wake = -1;
  int adapter = -1;
  std::atomic<bool> stop{false};
  std::atomic<bool> dropCarrier{false};
  // Bytes are in hand (read, not yet answered); the descriptors change only
  // under fdMutex.
  std::atomic<bool> busy{false};
  mutable std::mutex fdMutex;
  State state = State::Command;
  std::string text;  // a command or login word not yet ended
  int pluses = 0;    // "+" in a row while online
  mutable std::mutex mutex;
  std::vector<std::string> commands;  // guarded by mutex
  std::vector<std::string> logins;    // guarded by mutex

  void Wake() const {
    std::uint64_t one = 1;
    ssize_t written = ::write(wake, &one, sizeof one);
    (void)written;
  }

  void Say(const std::string& result) { ToProgram("\r\n" + result + "\r\n"); }

  // Counted before they go, so that no byte is on its way uncounted.
  void ToProgram(const std::string& bytes) {
    owner->toProgram_ += bytes.size();
    owner->toProgram_ -= bytes.size() - WriteAll(master, bytes);
  }
  void ToAdapter(const std::string& bytes) {
    owner->toAdapter_ += bytes.size();
    owner->toAdapter_ -= bytes.size() - WriteAll(adapter, bytes);
  }

  // The adapter's line stays open once opened: what the adapter still sends
  // after a call is read and dropped, never lost in a closed line.
  void EndCall() {
    owner->InCall = false;
    state = State::Command;
    text.clear();
    pluses = 0;
  }

  void OpenAdapter() {
    if (adapterPath.empty() || adapter >= 0) return;
    std::lock_guard<std::mutex> lock(fdMutex);
    adapter = ::open(adapterPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (adapter < 0) return;
    termios settings{};
    if (::tcgetattr(adapter, &settings) == 0) {
      ::cfmakeraw(&settings);
      ::tcsetattr(adapter, TCSANOW, &settings);
    }
  }

  void Command(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      commands.push_back(line);
    }
    if (owner->OnCommand) owner->OnCommand(line);
    if (const int delay = owner->CommandDelayMs.load(); delay > 0)
      ::usleep(static_cast<useconds_t>(delay) * 1000);
    const std::string upper = Upper(line);
    if (upper.compare(0, 2, "AT") != 0) return;
    if (owner->StrayNoCarrier.exchange(false)) {
      Say("NO CARRIER");
      ::usleep(50000);  // the command's own answer comes a little later
    }
    if (upper.compare(0, 3, "ATD") == 0) {
      switch (owner->NextAnswer.load()) {
        case Answer::Connect:
          // Counted before the answer goes out: the program may look at
          // the count as soon as it has read the answer.
          owner->InCall = true;
          ++owner->Calls;
          Say("CONNECT 19200");
          state = State::Login;
          if (device != nullptr) ToProgram(device->Greeting);
          return;
        case Answer::Busy:
          return Say("BUSY");
        case Answer::NoCarrier:
          return Say("NO CARRIER");
        case Answer::NoDialtone:
          return Say("NO DIALTONE");
        case Answer::NoAnswer:
          state = State::Dialling;
          return;
      }
    }
    if (upper.compare(0, 3, "ATH") == 0 && owner->InCall) {
      ++owner->Hangups;
      EndCall();
    }
    Say("OK");
  }

  void Login(const std::string& word) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      logins.push_back(word);
    }
    if (device == nullptr) return;
    ToProgram(device->AnswerLogin(word));
    if (word == device->LoginWord) {
      OpenAdapter();
      state = State::Online;
    }
  }

  // Bytes from the program, by state.
  void Take(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const char c = bytes[i];
      switch (state) {
        case State::Dialling:
          // Any character ends the dialling.
          Say("NO CARRIER");
          state = State::Command;
          break;
        case State::Command:
        case State::Login:
          if (state == State::Login && c == '+') {
            if (++pluses == 3) Escape();
            break;
          }
          pluses = 0;
          if (c == '\n') break;
          if (c != '\r') {
            text.push_back(c);
            break;
          }
          if (state == State::Command) {
            Command(text);
          } else {
            Login(text);
          }
          text.clear();
          break;
        case State::Online: {
          if (adapter >= 0) ToAdapter(std::string(1, c));
          const std::size_t relayed = ++owner->Relayed;
          pluses = c == '+' ? pluses + 1 : 0;
          if (pluses == 3 && owner->AnswersEscape.load()) Escape();
          if (owner->OnRelay) owner->OnRelay(relayed);
          break;
        }
      }
    }
  }

  // "+++": back to command mode, the call stays up.
  void Escape() {
    pluses = 0;
    text.clear();
    state = State::Command;
    Say("OK");
  }

  void Run() {
    char buffer[512];
    while (!stop.load()) {
      // Cleared only once handled: until then the modem is not idle.
      if (dropCarrier.load()) {
        if (master >= 0) {
          Say("NO CARRIER");
          EndCall();
          std::lock_guard<std::mutex> lock(fdMutex);
          ::close(master);
          master = -1;
        }
        dropCarrier = false;
      }
      busy = false;
      pollfd fds[3] = {{wake, POLLIN, 0}, {master, POLLIN, 0}, {adapter, POLLIN, 0}};
      if (::poll(fds, 3, master < 0 ? 50 : 5) < 0 && errno != EINTR) return;
      busy = true;
      if (fds[0].revents != 0) {
        std::uint64_t count;
        ssize_t got = ::read(wake, &count, sizeof count);
        (void)got;
      }
      if (master >= 0 && (fds[1].revents & POLLIN) != 0) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) owner->fromProgram_ += static_cast<std::uint64_t>(n);
        if (n > 0) Take(buffer, static_cast<std::size_t>(n));
      } else if (master >= 0 && (fds[1].revents & POLLHUP) != 0) {
        // Nobody holds the port: a call in progress ends as DTR drops.
        if (owner->InCall) {
          ++owner->LineDrops;
          EndCall();
        }
        state = State::Command;
        text.clear();
        ::usleep(1000);
      }
      if (adapter >= 0 && (fds[2].revents & POLLIN) != 0) {
        ssize_t n = ::read(adapter, buffer, sizeof buffer);
        if (n > 0) owner->fromAdapter_ += static_cast<std::uint64_t>(n);
        if (n > 0 && state == State::Online && master >= 0) {
          ToProgram(std::string(buffer, static_cast<std::size_t>(n)));
        }
      }
    }
  }
};

SimulatedModem::SimulatedModem(const SimulatedModemDevice* device, const SimulatedAdapter* adapter)
    : line_(std::make_shared<Line>()) {
  line_->owner = this;
  line_->device = device;
  if (adapter != nullptr) line_->adapterPath = adapter->PortPath();
  line_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  const char* name = nullptr;
  if (master >= 0 &&
      (::grantpt(master) != 0 || ::unlockpt(master) != 0 || (name = ::ptsname(master)) == nullptr)) {
    ::close(master);
    master = -1;
  }
  if (master < 0 || line_->wake < 0) return;
  portPath_ = name;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  line_->master = master;
  std::shared_ptr<Line> line = line_;
  thread_ = std::thread([line] { line->Run(); });
}

SimulatedModem::~SimulatedModem() {
  line_->stop = true;
  if (line_->wake >= 0) line_->Wake();
  if (thread_.joinable()) thread_.join();
  if (line_->adapter >= 0) ::close(line_->adapter);
  if (line_->master >= 0) ::close(line_->master);
  if (line_->wake >= 0) ::close(line_->wake);
}

std::vector<std::string> SimulatedModem::Commands() const {
  std::lock_guard<std::mutex> lock(line_->mutex);
  return line_->commands;
}

std::vector<std::string> SimulatedModem::LoginWords() const {
  std::lock_guard<std::mutex> lock(line_->mutex);
  return line_->logins;
}

bool SimulatedModem::Idle() const {
  const Line& line = *line_;
  // A carrier the far side drops is work in hand until the line is gone.
  if (line.busy.load() || line.dropCarrier.load()) return false;
  std::lock_guard<std::mutex> lock(line.fdMutex);
  for (int fd : {line.master, line.adapter}) {
    int waiting = 0;
    if (fd >= 0 && (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0)) return false;
  }
  return !line.busy.load();
}

bool SimulatedModem::PortOpen() const {
  std::lock_guard<std::mutex> lock(line_->fdMutex);
  return line_->master >= 0;
}

bool SimulatedModem::WaitCallEnded() const {
  // A bound for a broken build only: the modem's thread may be slow to see
  // the hang-up on a busy machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (InCall.load() && std::chrono::steady_clock::now() < give_up) ::usleep(2000);
  return !InCall.load();
}

void SimulatedModem::DropCarrier() {
  line_->dropCarrier = true;
  line_->Wake();
}

}  // namespace sim
