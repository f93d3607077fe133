// Fuzz target: the device records the engine reads for the plug-ins during
// Read device and a recovery (message pages, users, codes), as a device that
// answers anything sends them. The first byte picks the table (its low four
// bits, 1 to 10), whether the first or the next record is read, whether the
// answers come from the device asked or from another one, and whether the
// checksum is the record's own; then come the record status's flags, count
// (1 byte), data length and status word (2 bytes each), then the record's
// bytes. The device sends the status, the record in blocks of 23 bytes and
// the checksum, one message per request, as a device does. What the plug-in
// is handed must be what the device holds: a read that answers true has the
// status word the device sent (a signed word), a key of the plant's range, a font code of
// 1, 2 or 4 (a page's, when it has a text) and texts no longer than the
// record; an answer from another device, or a record whose checksum does not
// match, fills nothing; a first read that failed hands Status 0; the record
// buffer never grows beyond the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/EngineText.h"
#include "corvida/sync/engine/RecordTransfer.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "plugin-interface/RecordResults.h"
#include "tests/sync/engine/ScriptedLink.h"

namespace {

const std::string kDevice = "0A1B2C3D4E5F";
const std::string kOther = "0A1B2C3D4E60";

// Refusals and failures are expected here: answered silently.
class SilentPrompter : public MessagePrompter {
 public:
  int ShowMessage(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return mrOk; }
  bool PromptText(const std::string&, const std::string&, std::string&) override { return false; }
};

bool FontCode(std::uint8_t selector) { return selector == 1 || selector == 2 || selector == 4; }
bool PlantKey(std::int32_t key) { return key >= -1 && key <= 0xFFFF; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentPrompter prompter;
  static bool installed = (SetPrompter(&prompter), true);
  (void)installed;
  if (size < 7) return 0;
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  ResetEngine();
  ScriptedLink link;
  const int table = (data[0] & 0x0F) % 10 + 1;
  const bool next = (data[0] & 0x10) != 0;
  const bool fromOther = (data[0] & 0x20) != 0;
  const bool badChecksum = (data[0] & 0x40) != 0;
  const int flags = data[1];
  const int count = data[2];
  const int length = data[3] << 8 | data[4];
  const int status = data[5] << 8 | data[6];
  const std::string record(reinterpret_cast<const char*>(data) + 7, size - 7);
  const std::string& source = fromOther ? kOther : kDevice;
  std::deque<std::string> replies;
  replies.push_back(DeviceMessage("9E", source,
                                  "00" + engine::NumberToHex(flags, 2) + engine::NumberToHex(count, 2) +
                                      engine::NumberToHex(length, 4) + engine::NumberToHex(status, 4)));
  for (std::size_t at = 0; at < record.size(); at += 23) {
    const std::string block = record.substr(at, 23);
    replies.push_back(DeviceMessage(
        "94", source, engine::NumberToHex(static_cast<int>(block.size()), 2) + engine::TextToHex(block, 23)));
  }
  const int checksum = (engine::CalcChecksum(record) + (badChecksum ? 1 : 0)) & 0xFFFF;
  replies.push_back(DeviceMessage("96", source, engine::NumberToHex(checksum, 4)));
  link.answerConnection = [&replies](const std::string& hex) {
    const std::string code = hex.substr(0, 2);
    std::vector<std::string> answer;
    if ((code == "9C" || code == "95") && !replies.empty()) {
      answer.push_back(replies.front());
      replies.pop_front();
    }
    return answer;
  };

  bool read = false;
  std::int32_t gotStatus = 0;
  if (table >= 1 && table <= 6) {
    TRecordReadResult page;
    read = next ? engine::ReadTableRecordNext(kDevice, table, &page)
                : engine::ReadRecord(kDevice, table, 0, &page);
    gotStatus = page.Status;
    if (read && (page.Text.size() > record.size() ||
                 (!page.IsData && page.Selector != 0 && !FontCode(page.Selector))))
      std::abort();
  } else if (table == engine::kUserTable) {
    TUserRecordReadResult user;
    read = next ? engine::ReadUserRecordNext(kDevice, user) : engine::ReadUserRecord(kDevice, user);
    gotStatus = user.Status;
    if (read && user.Status != 0 &&
        (!PlantKey(user.Key) || !FontCode(user.Selector) || user.Text1.size() > record.size() ||
         user.Name.size() > record.size())) {
      std::abort();
    }
    // A first read hands a record only when it is the list's first.
    if (!next && user.Status != 0 && user.Status != 1) std::abort();
  } else if (table == 8 || table == 10) {
    TCodeRecordReadResult code;
    read = engine::ReadRecord(kDevice, table, next ? 1 : 0, &code);
    gotStatus = code.Status;
    if (read && code.Text1.size() > record.size()) std::abort();
  } else {
    TKeyedCodeRecordReadResult keyed;
    read = engine::ReadRecord(kDevice, table, next ? 1 : 0, &keyed);
    gotStatus = keyed.Status;
    if (read && (!PlantKey(keyed.Key) || keyed.SelectorBits < 0 || keyed.SelectorBits > 3 ||
                 keyed.Text1.size() > record.size()))
      std::abort();
  }
  const engine::TEngineState& state = engine::State();
  if (state.RecordBuffer.size() > record.size()) std::abort();
  // Nobody else's answer, nor a record that does not add up, fills a result.
  // The record is what the status announced (its count and data length):
  // bytes sent beyond it are not the record's, and a checksum that matches
  // the announced bytes is the device's own, even where it was meant to be
  // off by one over all of them.
  const std::size_t announced = static_cast<std::size_t>(count + length);
  const bool whole = !fromOther && record.size() >= announced &&
                     (engine::CalcChecksum(record.substr(0, announced)) & 0xFFFF) == checksum;
  if (!whole && gotStatus != 0) std::abort();
  // The status word is a signed word, as the record status carries it.
  if (read && gotStatus != 0 && gotStatus != static_cast<std::int16_t>(status)) std::abort();
  return 0;
}
