// A plug-in's way to the host's plant database (see PlantDatabase.h).
#include "plugins/frame/PlantDatabase.h"

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/MainInterface.h"

// Binds queries to the host's plant database by name and finds the database through its session.
// FindPlantDatabase gives null for an unknown session as well as an unknown database;
// PlantDatabase turns either into an exception, so its reference is always valid.
void AttachToPlantDatabase(TQuery& query, TMainInterface& main, const std::string& sql) {
  query.SetDatabaseName(main.GetDatabaseName());
  query.SetSessionName(main.GetSessionName());
  query.SetSQL(sql);
}

TDatabase* FindPlantDatabase(TMainInterface& main) {
  TSession* session = FindSession(main.GetSessionName());
  return session ? session->FindDatabase(main.GetDatabaseName()) : nullptr;
}

TDatabase& PlantDatabase(TMainInterface& main) {
  TDatabase* database = FindPlantDatabase(main);
  if (!database) throw EDatabaseError("Unknown database " + main.GetDatabaseName());
  return *database;
}
