// The reply dispatcher on arbitrary device messages: the first input byte
// chooses which waiting states are set, the rest is the message text (any
// characters, not only hexadecimal digits). Nothing may crash, and the
// record buffer never grows beyond the size a record status announced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/ReplyDispatcher.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

namespace {

// Over-read messages are expected here: answer them silently.
class SilentPrompter : public MessagePrompter {
 public:
  int ShowMessage(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return mrOk; }
  bool PromptText(const std::string&, const std::string&, std::string&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentPrompter prompter;
  static bool installed = (SetPrompter(&prompter), true);
  (void)installed;
  if (size == 0) return 0;
  // The engine's clock is virtual here: an input takes the same branches on
  // every run.
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  engine::TEngineState& s = engine::State();
  s = engine::TEngineState();
  const std::uint8_t choice = data[0];
  // Each bit arms one reader, so that every row of the table is reachable.
  s.RecordReadState = (choice & 0x01) != 0 ? 1 : 3;
  s.UlvanReadState = (choice & 0x02) != 0 ? 3 : 5;
  s.VelmarReadState = (choice & 0x04) != 0 ? 3 : 4;
  s.TobrinReadState = (choice & 0x08) != 0 ? 9 : 7;
  s.GarvoReadState = (choice & 0x10) != 0 ? 7 : 5;
  s.MessageAckState = (choice & 0x20) != 0 ? 1 : 0;
  s.StatusTextState = 1;
  s.ListDeletionState = (choice & 0x40) != 0 ? 1 : 0;
  s.RecordWriteAck = 1;
  s.FarselReadState = 7;
  s.DronikReadState = 7;
  s.CountersReadState = 1;
  s.IdCodeState = 1;
  if ((choice & 0x80) != 0) s.ExpectedSource = "0A1B2C3D4E5F";
  // Several messages in one input, split at '\n', so that a record status
  // and its blocks meet.
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    engine::UpdateArrivedParser(text.substr(from, end - from));
    if (s.RecordBuffer.size() > s.RecordRemaining && s.StatusTextState != 2) std::abort();
    if (s.RecordReadState == 2 || s.RecordReadState == 4) s.RecordReadState = 3;
    from = end + 1;
  }
  return 0;
}
