// What an installer sees of a plant (PlantPicture.h).
#include "corvida/sync/recovery/PlantPicture.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "corvida/sync/recovery/RecoveryTables.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/MainInterface.h"

namespace recovery {

namespace {

struct Row {
  int Code = 0, Child = 0, Sibling = 0;
  std::string ClassId, Id, Description;
  bool Removed = false;  // removed by the installer, waiting for the next download
};

// The state of a row the installer removed.
constexpr char kRemovedState[] = "C";

// What a user holds, as the picture keeps it.
struct UserHolds {
  int Address = 0;
  std::string Names, Codes;
};

// The rows of `sql` (bound to the plant code as :plant), field by field.
std::vector<std::map<std::string, std::string>> Select(TMainInterface& main, const std::string& sql) {
  TQuery query(sql, main.GetDatabaseName());
  query.ParamByName("plant").SetAsInteger(main.GetPlantCode());
  query.Open();
  std::vector<std::map<std::string, std::string>> rows;
  for (; !query.Eof(); query.Next()) {
    auto& row = rows.emplace_back();
    for (int i = 0; i < query.FieldCount(); ++i)
      row[query.Fields(i).FieldName()] = query.Fields(i).AsString();
  }
  return rows;
}

// The table a class keeps its rows in, as the database spells it; "" when
// it has none.
std::string DataTable(TMainInterface& main, const std::string& classId) {
  TDatabase* db = FindSession("")->FindDatabase(main.GetDatabaseName());
  const std::string name = main.GetDataTableName(classId);
  return db == nullptr || name.empty() ? std::string() : db->ResolveTableName(name);
}

// Call addresses as the installer reads a list of them: runs of consecutive
// addresses as "first-last".
std::string AddressRanges(std::vector<int> addresses) {
  std::sort(addresses.begin(), addresses.end());
  std::string text;
  for (std::size_t i = 0; i < addresses.size();) {
    std::size_t j = i;
    while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(addresses[i]);
    if (j > i) text += "-" + std::to_string(addresses[j]);
    i = j + 1;
  }
  return text;
}
std::string UsersText(const std::vector<int>& addresses) {
  const std::string ranges = AddressRanges(addresses);
  return addresses.size() == 1 ? Filled("user %s", {ranges}) : Filled("users %s", {ranges});
}

// The names of `keys` in `picture`, users gathered into ranges, joined.
std::string NamesOf(const TPlantPicture& picture, const std::vector<std::string>& keys) {
  std::vector<std::string> names;
  std::vector<int> users;
  for (const std::string& key : keys) {
    const TPictureItem& item = picture.at(key);
    if (key.rfind("U:", 0) == 0 && item.Address > 0) {
      users.push_back(item.Address);
    } else {
      names.push_back(item.Name);
    }
  }
  if (!users.empty()) names.push_back(UsersText(users));
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

TPlantPicture PicturePlant(TMainInterface& main, TTreeSlots* slots) {
  TPlantPicture picture;
  // Users by their node's identifier: address, and what they hold.
  std::map<std::string, UserHolds> users;
  const std::string userTable = DataTable(main, "USER");
  if (!userTable.empty()) {
    for (auto& u : Select(main, "SELECT * FROM " + userTable + " WHERE ImpCodice = :plant")) {
      UserHolds holds{std::atoi(u["UtnIndirizzoVyr"].c_str()), {}, {}};
      for (const char* line : {"UtnNomeLinea1", "UtnNomeLinea2", "UtnNomeLinea3", "UtnNomeLinea4"})
        holds.Names += " \"" + TrimmedText(u[line]) + "\"";
      holds.Codes = "\"" + TrimmedText(u["UtnCodPersonalizzato"]) + "\" \"" +
                    TrimmedText(u["UtnCodPersonalizzatoDronik"]) + "\"";
      users.emplace(u["DspNeuronId"], holds);
    }
  }
  // Gateways by their node's identifier: MAC and address.
  std::map<std::string, std::pair<std::string, std::string>> gateways;
  const std::string gatewayTable = DataTable(main, "Norvik");
  if (!gatewayTable.empty()) {
    for (auto& g : Select(main, "SELECT DspNeuronId, CfgInternalMacAddress, CfgExternalIP FROM " +
                                    gatewayTable + " WHERE ImpCodice = :plant"))
      gateways.emplace(g["DspNeuronId"],
                       std::pair{TrimmedText(g["CfgInternalMacAddress"]), TrimmedText(g["CfgExternalIP"])});
  }

  std::map<int, Row> rows;
  std::vector<Row> unplaced;
  for (auto& r :
       Select(main,
              "SELECT DspCodice, DspCdcFiglio, DspCdcFratello, DspProgramId, DspNeuronId, "
              "DspDescrizione, DspStato FROM Dispositivi WHERE ImpCodice = :plant ORDER BY rowid")) {
    Row row{std::atoi(r["DspCodice"].c_str()),
            std::atoi(r["DspCdcFiglio"].c_str()),
            std::atoi(r["DspCdcFratello"].c_str()),
            TrimmedText(r["DspProgramId"]),
            TrimmedText(r["DspNeuronId"]),
            TrimmedText(r["DspDescrizione"]),
            TrimmedText(r["DspStato"]) == kRemovedState};
    if (row.Code > 0 && !rows.count(row.Code)) {
      rows.emplace(row.Code, row);
    } else {
      unplaced.push_back(row);
    }
  }

  int order = 0;
  // The item a row stands for: its key and name; "" for a grouping node.
  auto itemOf = [&](const Row& row, const std::string& under,
                    std::map<std::string, int>& blocks) -> std::pair<std::string, std::string> {
    const bool isVirtual = row.Id.find('$') != std::string::npos;
    if (row.ClassId == "USER") {
      auto user = users.find(row.Id);
      if (user == users.end() || user->second.Address <= 0)
        return {"U:?" + row.Id, Filled("user %s", {row.Description})};
      return {"U:" + std::to_string(user->second.Address),
              Filled("user %s", {std::to_string(user->second.Address)})};
    }
    if (row.ClassId == "Norvik") {
      auto gateway = gateways.find(row.Id);
      if (gateway == gateways.end() || gateway->second.first.empty())
        return {"G:?" + row.Id, Translate("gateway without a MAC address")};
      return {"G:" + UpperText(gateway->second.first),
              Filled("gateway %s (%s)", {gateway->second.first, gateway->second.second})};
    }
    if (row.ClassId == "BLOCKZq") {
      const std::string ordinal = std::to_string(++blocks[under]);
      return {"B:" + under + "#" + ordinal, Filled("Zq block %s", {ordinal})};
    }
    if (!isVirtual && !row.Id.empty())
      return {"D:" + UpperText(row.Id), Filled("device %s (%s)", {row.Id, row.ClassId})};
    return {};
  };

  std::map<std::string, int> blocks;  // Zq blocks met under each item
  std::set<int> seen;
  std::function<void(int, int, const std::string&, const std::string&, const std::string&,
                     const std::string&)>
      walk = [&](int code, int parentCode, const std::string& place, const std::string& shown,
                 const std::string& under, const std::string& slot) {
        std::map<std::string, int> ordinals;  // grouping nodes of each class among these siblings
        for (; code != 0 && rows.count(code) && seen.insert(code).second; code = rows.at(code).Sibling) {
          const Row& row = rows.at(code);
          if (row.Removed) continue;
          auto [key, name] = itemOf(row, under, blocks);
          std::string itemName = name;
          // A second node of one device or gateway is an item of its own,
          // so that what replaces the plant is told it goes.
          if (picture.count(key) && (key.rfind("D:", 0) == 0 || key.rfind("G:", 0) == 0)) {
            const std::string first = key;
            for (int n = 2; picture.count(key); ++n) key = first + "#" + std::to_string(n);
            itemName = Filled("%s, a second node of this identifier", {name});
          }
          const std::string rowSlot =
              slot + "/" + (key.empty() ? row.ClassId + "#" + std::to_string(++ordinals[row.ClassId]) : key);
          if (slots != nullptr)
            slots->emplace(rowSlot, TTreeSlot{code, row.Description, key, row.ClassId, parentCode,
                                              static_cast<int>(slots->size()) + 1});
          std::string label = row.ClassId, shownLabel = row.Description;
          if (!key.empty() && !picture.count(key)) {
            TPictureItem& item = picture[key];
            item.Name = itemName;
            item.Place = place;
            item.Shown = shown.empty() ? Translate("the top of the plant") : shown;
            item.Under = under;
            item.Order = ++order;
            auto user = users.find(row.Id);
            if (row.ClassId == "USER" && user != users.end()) {
              item.Address = user->second.Address;
              item.Names = user->second.Names;
              item.Codes = user->second.Codes;
              item.Label = row.Description;
              item.Holds =
                  Translate("names") + ":" + item.Names + "; " + Translate("call codes") + ": " + item.Codes;
            }
            label = key;
            shownLabel = name;
          }
          const bool root = place.empty() && code == 1;
          walk(row.Child, code, place + "/" + label,
               root ? shown : shown + (shown.empty() ? "" : " / ") + shownLabel, key.empty() ? under : key,
               rowSlot);
        }
      };
  walk(1, 0, "", "", "", "");
  // Rows the tree does not reach: kept among the collected devices.
  for (auto& [code, row] : rows) {
    if (!seen.count(code)) unplaced.push_back(row);
  }
  for (const Row& row : unplaced) {
    if (row.Removed) continue;
    std::map<std::string, int> none;
    auto [key, name] = itemOf(row, "", none);
    if (key.empty() || key.rfind("B:", 0) == 0 || picture.count(key)) continue;
    TPictureItem& item = picture[key];
    item.Name = name;
    item.Placed = false;
    item.Order = ++order;
  }
  return picture;
}

TPlantChanges ComparePictures(const TPlantPicture& before, const TPlantPicture& after) {
  TPlantChanges changes;
  std::vector<std::string> ordered;
  for (const auto& [key, item] : before) ordered.push_back(key);
  std::sort(ordered.begin(), ordered.end(), [&](const std::string& a, const std::string& b) {
    return before.at(a).Order < before.at(b).Order;
  });

  std::set<std::string> lost;
  for (const std::string& key : ordered) {
    const TPictureItem& was = before.at(key);
    auto now = after.find(key);
    if (now == after.end() || (was.Placed && !now->second.Placed)) {
      lost.insert(key);
      continue;
    }
    if (!was.Placed || !now->second.Placed) continue;
    if (now->second.Place != was.Place)
      changes.Moved.push_back(Filled("%s: from %s to %s", {was.Name, was.Shown, now->second.Shown}));
    if (now->second.Holds != was.Holds) {
      // What Yes would put on the user at this address, named.
      std::string what;
      if (now->second.Names != was.Names) what = Filled("names%s ->%s", {was.Names, now->second.Names});
      if (now->second.Codes != was.Codes)
        what += (what.empty() ? "" : "; ") + Filled("call codes %s -> %s", {was.Codes, now->second.Codes});
      const std::string user = was.Label.empty() ? was.Name : was.Name + " \"" + was.Label + "\"";
      changes.Changed.push_back(user + ": " + what);
    }
  }

  // Each lost item under the topmost lost one above it, named on its line;
  // lost users that stand together are named together.
  auto top = [&](std::string key) {
    for (std::string up = before.at(key).Under; !up.empty() && lost.count(up); up = before.at(up).Under)
      key = up;
    return key;
  };
  std::map<std::string, std::vector<std::string>> under;
  std::vector<std::string> tops;
  for (const std::string& key : ordered) {
    if (!lost.count(key)) continue;
    const std::string t = top(key);
    if (t == key) {
      tops.push_back(key);
    } else {
      under[t].push_back(key);
    }
  }
  std::map<std::string, std::vector<std::string>> usersByPlace;  // lost users standing on their own
  std::vector<std::string> placeOrder;
  for (const std::string& key : tops) {
    const TPictureItem& was = before.at(key);
    const bool kept = after.count(key) > 0;  // still there, without a place
    if (key.rfind("U:", 0) == 0 && was.Address > 0 && !kept && !under.count(key) && was.Placed) {
      if (!usersByPlace.count(was.Shown)) placeOrder.push_back(was.Shown);
      usersByPlace[was.Shown].push_back(key);
      continue;
    }
    std::string line = was.Name;
    if (was.Placed) line = Filled("%s under %s", {line, was.Shown});
    if (kept) line = Filled("%s, left without a place", {line});
    if (under.count(key)) line = Filled("%s; under it: %s", {line, NamesOf(before, under.at(key))});
    changes.Lost.push_back(line);
  }
  for (const std::string& place : placeOrder)
    changes.Lost.push_back(Filled("%s under %s", {NamesOf(before, usersByPlace.at(place)), place}));

  if (before.empty()) return changes;
  std::vector<std::string> added;
  for (const auto& [key, item] : after) {
    // An item the plant holds without a place (a device the installer
    // removed since the download) that takes one is added to the tree.
    auto was = before.find(key);
    if (key.rfind("B:", 0) != 0 && (was == before.end() || (!was->second.Placed && item.Placed)))
      added.push_back(key);
  }
  std::sort(added.begin(), added.end(), [&](const std::string& a, const std::string& b) {
    return after.at(a).Order < after.at(b).Order;
  });
  for (const std::string& key : added) {
    const TPictureItem& now = after.at(key);
    changes.Added.push_back(now.Placed ? Filled("%s under %s", {now.Name, now.Shown})
                                       : Filled("%s, without a place", {now.Name}));
  }
  return changes;
}

}  // namespace recovery
