// The renumbering's rule for stored calls, lists and key tables.
#include "plugins/frame/RenumberedCalls.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/BoundStatements.h"
#include "plugins/frame/PluginFrame.h"

namespace {

// The addresses the renumbering touched: the old ones it moved or released
// and the new ones it gave.
std::set<int> TouchedAddresses(const TRenumberingMap& map) {
  std::set<int> touched;
  for (const auto& [from, to] : map) {
    // A pair mapped to itself touches nothing, and a released address adds only its old value: 12
    // to 14, 15 to -1 and 16 to 16 give 12, 14 and 15.
    if (from <= 0 || from == to) continue;
    touched.insert(from);
    if (to > 0) touched.insert(to);
  }
  return touched;
}

}  // namespace

bool FollowAddressField(TTable& table, const char* field, const TRenumberingMap& map) {
  TField& stored = table.FieldByName(field);
  if (stored.IsNull()) return false;
  const int address = stored.AsInteger();
  const int followed = FollowedAddress(map, address);
  if (followed == address) return false;
  stored.SetAsInteger(followed);
  return true;
}

int FollowedCallInRun(const TRenumberingMap& map, int address, int oldFirst, TIntPair run) {
  if (address <= 0) return address;
  const int followed = FollowedAddress(map, address);
  if (followed > 0) return followed;
  if (run.Second <= 0) return -1;
  // The old offset is carried into the current run and capped at its last user: a released 14 with
  // oldFirst 10 and run (20, 3) has place 4, and 24 is cut to 22.
  const int place = oldFirst > 0 ? std::max(address - oldFirst, 0) : 0;
  return std::min(run.First + place, run.First + run.Second - 1);
}

bool RenumberingTouches(const TRenumberingMap& map, int address) {
  if (address <= 0) return false;
  const auto moved = map.find(address);
  if (moved != map.end() && moved->second != address) return true;
  // The map is keyed by old address, so finding one that was given out as a new address takes a
  // walk over the values.
  return std::any_of(map.begin(), map.end(), [address](const auto& entry) {
    return entry.first != address && entry.second == address;
  });
}

bool ListedUserRenumbered(TTreeNode* node, const TRenumberingMap& map) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || map.empty()) return false;
  const std::set<int> touched = TouchedAddresses(map);
  if (touched.empty()) return false;
  try {
    std::unique_ptr<TQuery> users = OpenBoundQuery(
        "SELECT U.UtnIndirizzoVyr, U.UtnDefaultIndirizzoFarsel1, U.UtnDefaultIndirizzoFarsel2, "
        "U.UtnDefaultIndirizzoFarsel3 FROM ListaDispositivi L JOIN Utenti U "
        "ON U.ImpCodice = L.ImpCodice AND U.DspNeuronId = L.DspNeuronIdList "
        "WHERE L.ImpCodice = :plant AND L.DspNeuronId = :device "
        "AND COALESCE(L.DspStato, '') <> 'C' AND COALESCE(U.DspStato, '') <> 'C'",
        {{"plant", main->GetPlantCode()}, {"device", data->PhysicalId}});
    for (; !users->Eof(); users->Next()) {
      // The set holds only positive addresses, so a column with 0 or -1 never counts as touched.
      for (int index = 0; index < users->FieldCount(); ++index)
        if (touched.count(users->Fields(index).AsInteger())) return true;
    }
  } catch (const std::exception& error) {
    DebugOutput((std::string("The users list of ") + data->PhysicalId + " could not be read: " + error.what())
                    .c_str());
  }
  return false;
}

void FollowCallKeys(std::vector<int>& keys, const TRenumberingMap& map, const std::vector<int>& users,
                    std::size_t firstFree, TOtherCalls others) {
  const std::set<int> userSet(users.begin(), users.end());
  for (std::size_t key = 0; key < keys.size(); ++key) {
    int& call = keys[key];
    // Each key goes through the map exactly once, so two addresses that swap places come out
    // right.
    call = key < firstFree ? 0 : FollowedAddress(map, call);
    // This test comes after the key has followed the map, so `users` must hold the addresses valid
    // after the renumbering. A -1 is kept even when other calls are cleared.
    if (others == TOtherCalls::Clear && call > 0 && !userSet.count(call)) call = 0;
  }
  std::set<int> called(keys.begin(), keys.end());
  std::size_t free = firstFree;
  for (const int user : users) {
    // A failed insert means a key already calls this user or the list repeats it, so no address is
    // given a second key. With keys 7, 12, 0, 0, firstFree 1, 12 moved to 14 and users 14 and 15,
    // the keys become 0, 14, 15, 0.
    if (user <= 0 || !called.insert(user).second) continue;
    while (free < keys.size() && keys[free] != 0) ++free;
    // Only 0 counts as free, so a key holding -1 is not reused; once the keys run out, the
    // remaining users get none.
    if (free == keys.size()) return;
    keys[free++] = user;
  }
}
