// The read-back of what a programming wrote into the switchboard's lists:
// the user list (7) and the device lists (11 to 15), each record found by
// its own key and compared with the record sent.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/RecordResults.h"
#include "plugins/DllDronik/bus/DronikBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/PluginFrame.h"

namespace dronik {
namespace {

constexpr int kUserList = 7;
constexpr int kPlateList = 11;
constexpr std::size_t kListRecordBytes = 42;
// The differences named for one list; more only fail it.
constexpr int kNamedDifferences = 5;

// A 16-bit key as the list gives it back: FFFF, a released address, is -1.
int HeldKey(int key) {
  const int bits = key & 0xFFFF;
  return bits == 0xFFFF ? -1 : bits;
}

// The font a user record's selector keeps: 2 and 4, any other as 1.
int HeldFont(int font) { return font == 2 || font == 4 ? font : 1; }

std::string UntilZero(const std::string& text) { return text.substr(0, text.find('\0')); }

int WordAt(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) * 256 + static_cast<unsigned char>(bytes[at + 1]);
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    text += digits;
  }
  return text;
}

TSentRecord UserRecord(int key, const std::string& code, int font, const std::string& name) {
  const std::string shown = code + " / " + std::to_string(font) + " / " + name;
  return {std::to_string(key), code + '\0' + std::to_string(font) + '\0' + name, shown};
}

// Every record of list `list` of `target`, up to `most` + 1 (enough to know
// that it holds more than `most`); false when a read failed.
template <typename Result, typename Take>
bool ReadList(const std::string& target, int list, std::size_t most, std::vector<TSentRecord>& held,
              Take take) {
  TMainInterface& main = *MainInterface();
  Result entry;
  bool read =
      list == kUserList ? main.ReadUserRecord(target, &entry) : main.ReadTableRecord(target, list, &entry);
  while (read && entry.Status >= 1 && held.size() <= most) {
    held.push_back(take(entry));
    entry = Result();
    read = list == kUserList ? main.ReadUserRecordNext(target, &entry)
                             : main.ReadTableRecordNext(target, list, &entry);
  }
  return read;
}

// The records sent under each key, joined for the installer.
std::string Joined(const std::vector<const TSentRecord*>& records) {
  std::string text;
  for (const TSentRecord* record : records) text += (text.empty() ? "" : "; ") + record->Shown;
  return text;
}

// Whether `held` is `sent`, each record found by its key; each key whose
// records differ is named (the first few).
bool RecordsHeldAsSent(const std::string& target, const std::string& listName,
                       const std::vector<TSentRecord>& sent, const std::vector<TSentRecord>& held) {
  if (held.size() > sent.size()) {
    return HeldAsSent(target, listName + " " + TranslateText("records"), std::to_string(sent.size()),
                      TranslateText("more than") + " " + std::to_string(sent.size()));
  }
  auto byKey = [](const std::vector<TSentRecord>& records) {
    std::vector<const TSentRecord*> sorted;
    for (const TSentRecord& record : records) sorted.push_back(&record);
    std::stable_sort(sorted.begin(), sorted.end(), [](const TSentRecord* a, const TSentRecord* b) {
      return a->Key != b->Key ? a->Key < b->Key : a->Content < b->Content;
    });
    return sorted;
  };
  const std::vector<const TSentRecord*> a = byKey(sent);
  const std::vector<const TSentRecord*> b = byKey(held);
  std::vector<std::string> keys;
  for (const TSentRecord* record : a) keys.push_back(record->Key);
  for (const TSentRecord* record : b) keys.push_back(record->Key);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  bool same = true;
  int named = 0;
  for (const std::string& key : keys) {
    std::vector<const TSentRecord*> sentHere;
    std::vector<const TSentRecord*> heldHere;
    for (const TSentRecord* record : a)
      if (record->Key == key) sentHere.push_back(record);
    for (const TSentRecord* record : b)
      if (record->Key == key) heldHere.push_back(record);
    const bool equal =
        std::equal(sentHere.begin(), sentHere.end(), heldHere.begin(), heldHere.end(),
                   [](const TSentRecord* x, const TSentRecord* y) { return x->Content == y->Content; });
    if (equal) continue;
    same = false;
    if (named++ < kNamedDifferences)
      same = HeldAsSent(target, listName + " " + TranslateText("record") + " " + key, Joined(sentHere),
                        Joined(heldHere)) &&
             same;
  }
  return same;
}

}  // namespace

TSentRecord UserRecordSent(int key, const std::string& code, int font, const std::string& name) {
  TMainInterface& main = *MainInterface();
  // The name travels in the device's code page and comes back from it with
  // its tabs as blanks.
  std::string held = main.ConvertToDeviceCodePage(name);
  std::replace(held.begin(), held.end(), '\t', ' ');
  return UserRecord(HeldKey(key), code, HeldFont(font), main.ConvertFromDeviceCodePage(held));
}

TSentRecord ListRecordSent(const std::string& bytes) {
  if (bytes.size() != kListRecordBytes) return {Hex(bytes), bytes, Hex(bytes)};
  TMainInterface& main = *MainInterface();
  std::string shown = UntilZero(bytes.substr(6, 8)) + " / " + std::to_string(WordAt(bytes, 14)) + " / " +
                      std::to_string(WordAt(bytes, 16)) + " / " +
                      main.ConvertFromDeviceCodePage(UntilZero(bytes.substr(18, 16))) + " /";
  for (std::size_t i = 34; i < 38; ++i) shown += " " + std::to_string(static_cast<unsigned char>(bytes[i]));
  shown += " / " + Hex(bytes.substr(38, 1)) + " / " + std::to_string(WordAt(bytes, 39)) + " / " +
           std::to_string(static_cast<unsigned char>(bytes[41]));
  return {Hex(bytes.substr(0, 6)), bytes, shown};
}

TSentRecord PlateRecordSent(int key, const std::string& text) {
  const std::string held = UntilZero(text);
  return {std::to_string(HeldKey(key)), held, MainInterface()->ConvertFromDeviceCodePage(held)};
}

bool ListsHeldAsSent(const std::string& target, const TSentLists& sent) {
  bool same = true;
  std::vector<TSentRecord> users;
  const bool usersRead = ReadList<TUserRecordReadResult>(
      target, kUserList, sent.Users.size(), users, [](const TUserRecordReadResult& entry) {
        return UserRecord(entry.Key, entry.Text1, entry.Selector, entry.Name);
      });
  same = usersRead && RecordsHeldAsSent(target, TranslateText("User list"), sent.Users, users);
  for (int list = kPlateList; same && list <= 15; ++list) {
    const auto found = sent.Devices.find(list);
    const std::vector<TSentRecord> none;
    const std::vector<TSentRecord>& records = found != sent.Devices.end() ? found->second : none;
    std::vector<TSentRecord> held;
    const bool read = ReadList<TListRecordReadResult>(
        target, list, records.size(), held, [list](const TListRecordReadResult& entry) {
          return list == kPlateList ? PlateRecordSent(entry.Key, entry.Text) : ListRecordSent(entry.Block);
        });
    same = read && RecordsHeldAsSent(target, TranslateText("Device list") + " " + std::to_string(list),
                                     records, held);
  }
  if (!same) DebugOutput(("Dronik: the lists of '" + target + "' do not hold the records sent").c_str());
  return same;
}

}  // namespace dronik
