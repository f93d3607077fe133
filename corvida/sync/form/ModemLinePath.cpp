// The modem line's connection path.
#include "corvida/sync/form/ModemLinePath.h"

#include <charconv>
#include <cstdint>
#include <memory>

#include "corvida/bus/TapiDataChannel.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "platform/DebugOutput.h"
#include "platform/Settings.h"
#include "platform/Translation.h"

namespace {

// Brings a plant online over a phone call and takes it offline when that call ends. Connect dials,
// exchanges the login as plain bytes, and only then hands the line to a network channel, so
// LoginPlant must run before OpenNetwork. The login's answer names the device whose stored
// password CheckPlantIdentity compares with the plant's row. The connecting flag and the
// call-ended handler keep a hang-up during this sequence from triggering a disconnect.
std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "DialMode" as a line identifier; -1 when it is not a decimal number.
long long DialModeLine() {
  const std::string text = TrimBlanks(ReadIniString("DialMode"));
  long long value = -1;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "12a" parses as 12 with "a" left
  // over; the end check turns that into -1, as the error check does for an overflow.
  return error == std::errc() && rest == text.data() + text.size() && !text.empty() ? value : -1;
}

// A lamp of the main window, looked up when it is switched.
TModemLamp WindowLamp(TFrmSincronizzazione& form, TConnectionWindow::TLamp lamp) {
  // The form is held by reference and must outlive the lamps; its window may be absent, and then
  // switching does nothing.
  return [&form, lamp](bool on) {
    if (TConnectionWindow* window = form.Window()) window->SetLamp(lamp, on);
  };
}

}  // namespace

bool TModemLineConnection::Connect(TFrmSincronizzazione& form, const TPlantConnectionRow& row) {
  form_ = &form;
  connecting_ = true;
  struct Reset {
    bool& flag;
    // Runs on every way out of Connect, early returns and exceptions included.
    ~Reset() { flag = false; }
  } reset{connecting_};

  TShellState& shell = form.Shell();
  TapiPort.RxLed = WindowLamp(form, TConnectionWindow::lampRx);
  TapiPort.TxLed = WindowLamp(form, TConnectionWindow::lampTx);
  TapiPort.OnlineLed = WindowLamp(form, TConnectionWindow::lampOnline);
  // Drops the handler of an earlier connection before the line is opened again.
  TapiPort.OnCallEnded = nullptr;
  shell.SetStatusText(Translate("Calling ") + row.Telefono);
  bool ok = TapiPort.Open() && TapiPort.Dial(DialModeLine(), row.Telefono, true);
  if (!ok) TapiPort.Close();
  if (!ok || !TapiPort.IsConnected()) return false;
  shell.SetStatusText("");

  std::string reply;
  if (!LoginPlant(reply, ReadIniStringDefault(kModemLoginWordKey, kModemLoginWordDefault))) return false;
  // From here the call carries the adapter's frames.
  if (!form.OpenNetwork(std::make_unique<TTapiDataChannel>(&TapiPort), "", false)) return false;
  shell.SetPlantConnected(true);
  // A refused identity takes back the connected mark set just above.
  if (!CheckPlantIdentity(form, reply, row.Password, row.Network)) {
    shell.SetPlantConnected(false);
    return false;
  }
  // Set last, so only a fully checked connection reacts to the end of its call.
  TapiPort.OnCallEnded = [this] { CallEnded(); };
  return true;
}

void TModemLineConnection::Close() {
  // Cleared before hanging up, so that this close cannot come back through CallEnded as a
  // disconnect.
  TapiPort.OnCallEnded = nullptr;
  TapiPort.Close();
}

void TModemLineConnection::CallEnded() {
  // A connection still being made fails on its own.
  if (connecting_ || form_ == nullptr || !form_->PlantConnected()) return;
  DebugOutput("TModemLineConnection: the call ended; the plant is disconnected");
  form_->Disconnect();
}

bool TModemLineConnection::LoginPlant(std::string& reply, const std::string& loginWord) {
  DebugOutput("LoginPlant: Login begins");
  // Skipping leaves the caller's reply as it was; an empty one later fails the 12-character check.
  if (!TFrmSincronizzazione::IsModemInterface() || !TapiPort.IsConnected()) return true;
  std::uint8_t greeting[kGreetingSize];
  TapiPort.ReadTimeout = kLoginReadTimeout;
  // The count is ignored: a short or missing greeting does not fail the login.
  TapiPort.Read(greeting, kGreetingSize);
  const std::string word = loginWord + "\r";
  if (TapiPort.Write(word) != static_cast<int>(word.size())) return false;
  std::uint8_t answer[kReplySize];
  TapiPort.ReadTimeout = kLoginReadTimeout;
  const int got = TapiPort.Read(answer, kReplySize);
  reply.assign(reinterpret_cast<const char*>(answer), static_cast<std::size_t>(got));
  // A zero byte within the answer makes it shorter than 12, which CheckPlantIdentity refuses.
  reply = reply.substr(0, reply.find('\0'));
  return true;
}

bool TModemLineConnection::CheckPlantIdentity(TFrmSincronizzazione& form, const std::string& reply,
                                              const std::string& expectedPassword,
                                              const TNetworkInformation& plant) {
  if (reply.size() != static_cast<std::size_t>(kReplySize)) return false;
  try {
    TNetworkInformation info = plant;
    bool ok = form.QueryNetworkParameters(info);
    TUlvanConfiguration record;
    if (ok) {
      const engine::TEngineBusyScope busy;
      ok = engine::ReadUlvanConfiguration(reply, record);
    }
    if (!ok) return false;
    const std::string password = record.Password.substr(0, record.Password.find('\0'));
    // Only the device's text is trimmed; the expected password is compared as it stands, so blanks
    // around it prevent a match.
    return TrimBlanks(password) == expectedPassword;
  } catch (const std::exception& error) {
    DebugOutput((std::string("CheckPlantIdentity: ") + error.what()).c_str());
    return false;
  }
}

TModemLineConnection& ProgramModemLine() {
  // Never destroyed: the program hangs up when its connection form goes.
  static TModemLineConnection* line = new TModemLineConnection();
  return *line;
}
