// The user-list editor's decisions over ListaDispositivi, Utenti and
// Dispositivi (see UserListLogic.h).
#include "plugins/frame/UserListLogic.h"

#include <utility>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/frame/PlantDatabase.h"

namespace {

// The rows of a list query: address, code, name, user id and (when present)
// the link state, in that column order.
std::vector<TUserListEntry> ReadEntries(TQuery& query) {
  std::vector<TUserListEntry> rows;
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    TUserListEntry entry;
    entry.Address = query.Fields(0).AsString();
    entry.CallCode = query.Fields(1).AsString();
    entry.Name = query.Fields(2).AsString();
    entry.PhysicalId = query.Fields(3).AsString();
    // LinkedUsers selects five columns and AddableUsers four, so entries of the latter keep an
    // empty state.
    if (query.FieldCount() > 4) entry.State = query.Fields(4).AsString();
    rows.push_back(std::move(entry));
  }
  query.Close();
  return rows;
}

}  // namespace

std::string UserCallCodeCaption(TMainInterface& main, bool porterCode) {
  return main.Translate(porterCode ? "Porter user call code" : "User call code");
}

TUserListLogic::TUserListLogic(TMainInterface& main, int plantCode, std::string physicalId, bool porterCode)
    : main_(main), plantCode_(plantCode), physicalId_(std::move(physicalId)), porterCode_(porterCode) {}

// A column name cannot be a query parameter, so this text is spliced into the SQL; it has to stay
// one of the literals here.
const char* TUserListLogic::CodeField() const {
  return porterCode_ ? "UtnCodPersonalizzatoDronik" : "UtnCodPersonalizzato";
}

std::string TUserListLogic::CodeCaption() const { return UserCallCodeCaption(main_, porterCode_); }

std::vector<TUserListEntry> TUserListLogic::LinkedUsers() const {
  // The code column's name is one of two fixed field names, never outside text.
  TQuery query;
  // COALESCE matters for links without a state: NULL <> 'C' is not true in SQL, and such rows
  // would drop out of the list. Links marked 'C' count as removed and stay hidden. The state is
  // read along because RemoveLinks needs it.
  AttachToPlantDatabase(query, main_,
                        std::string("SELECT U.UtnIndirizzoVyr, U.") + CodeField() +
                            ", U.UtnNomeLinea1, U.DspNeuronId, L.DspStato FROM Utenti U, ListaDispositivi L "
                            "WHERE U.ImpCodice = :plant AND L.ImpCodice = :plant AND L.DspNeuronId = :device "
                            "AND L.DspNeuronIdList = U.DspNeuronId AND COALESCE(L.DspStato, '') <> 'C' "
                            "ORDER BY U.UtnNomeLinea1");
  query.ParamByName("plant").SetAsInteger(plantCode_);
  query.ParamByName("device").SetAsString(physicalId_);
  return ReadEntries(query);
}

std::vector<TUserListEntry> TUserListLogic::AddableUsers() const {
  TQuery query;
  // The IS NOT NULL in the inner query is needed, as a single NULL there would keep NOT IN from
  // ever being true and empty the list. The join leaves out users whose own row in Dispositivi is
  // missing or marked 'C'. A user whose link to this device is marked 'C' is offered again.
  AttachToPlantDatabase(
      query, main_,
      std::string("SELECT U.UtnIndirizzoVyr, U.") + CodeField() +
          ", U.UtnNomeLinea1, U.DspNeuronId FROM Utenti U, Dispositivi D "
          "WHERE U.ImpCodice = :plant AND D.ImpCodice = :plant AND U.DspNeuronId = D.DspNeuronId "
          "AND COALESCE(D.DspStato, '') <> 'C' AND U.DspNeuronId NOT IN ("
          "SELECT L.DspNeuronIdList FROM ListaDispositivi L WHERE L.ImpCodice = :plant "
          "AND COALESCE(L.DspStato, '') <> 'C' AND L.DspNeuronId = :device "
          "AND L.DspNeuronIdList IS NOT NULL) "
          "ORDER BY U.UtnNomeLinea1");
  query.ParamByName("plant").SetAsInteger(plantCode_);
  query.ParamByName("device").SetAsString(physicalId_);
  return ReadEntries(query);
}

void TUserListLogic::AddUsers(const std::vector<TUserListEntry>& users) {
  if (users.empty()) return;
  // One transaction covers all the users. An exception on the way skips both Commit and the
  // setting of modified_.
  TTransaction transaction(PlantDatabase(main_));
  for (const TUserListEntry& user : users) {
    // A removed link is taken up again before a new one is made: its row goes from 'C' to 'X', and
    // the rowid subquery with LIMIT 1 restricts this to one row even when several match. Live
    // links are not looked for, so `users` should come from AddableUsers; a user already linked
    // would get a second row.
    TQuery revive;
    AttachToPlantDatabase(
        revive, main_,
        "UPDATE ListaDispositivi SET DspStato = 'X' WHERE rowid = (SELECT rowid FROM ListaDispositivi "
        "WHERE ImpCodice = :plant AND DspNeuronId = :device AND DspNeuronIdList = :user "
        "AND DspStato = 'C' LIMIT 1)");
    revive.ParamByName("plant").SetAsInteger(plantCode_);
    revive.ParamByName("device").SetAsString(physicalId_);
    revive.ParamByName("user").SetAsString(user.PhysicalId);
    revive.ExecSQL();
    // No affected row means there was no removed link to take up, and the insert below makes one
    // with state 'I'.
    if (revive.RowsAffected() > 0) continue;
    TQuery append;
    AttachToPlantDatabase(append, main_,
                          "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) "
                          "VALUES (:plant, :device, :user, 'I')");
    append.ParamByName("plant").SetAsInteger(plantCode_);
    append.ParamByName("device").SetAsString(physicalId_);
    append.ParamByName("user").SetAsString(user.PhysicalId);
    append.ExecSQL();
  }
  transaction.Commit();
  modified_ = true;
}

void TUserListLogic::RemoveLinks(const std::vector<TUserListEntry>& links) {
  if (links.empty()) return;
  TTransaction transaction(PlantDatabase(main_));
  for (const TUserListEntry& link : links) {
    // One row per link: the first row with these keys and this state.
    const bool added = link.State == kLinkAdded;
    TQuery change;
    // The state is part of the search because a device and user may have several rows: with one
    // marked 'C' and one live, only the live one chosen in the list is touched. An empty state
    // matches NULL as well as '', and a row whose state has changed since the list was read is
    // left alone.
    AttachToPlantDatabase(
        change, main_,
        std::string(added ? "DELETE FROM ListaDispositivi" : "UPDATE ListaDispositivi SET DspStato = 'C'") +
            " WHERE rowid = (SELECT rowid FROM ListaDispositivi WHERE ImpCodice = :plant "
            "AND DspNeuronId = :device AND DspNeuronIdList = :user AND COALESCE(DspStato, '') = :state "
            "LIMIT 1)");
    change.ParamByName("plant").SetAsInteger(plantCode_);
    change.ParamByName("device").SetAsString(physicalId_);
    change.ParamByName("user").SetAsString(link.PhysicalId);
    change.ParamByName("state").SetAsString(link.State);
    change.ExecSQL();
  }
  transaction.Commit();
  // Set only after Commit, so a failed removal does not report the device as changed.
  modified_ = true;
}
