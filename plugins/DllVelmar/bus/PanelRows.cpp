// Database access of the panel's bus units (PanelRows.h).
#include "plugins/DllVelmar/bus/PanelRows.h"

#include "platform/data/Database.h"
#include "plugins/frame/PlantDatabase.h"

namespace velmar::rows {

namespace {

// Runs bound SQL on the main interface's database and session. Select and Execute prepare a TQuery
// in the same order: connection names, SQL text, parameter values, then the run. Select hands the
// open query to its caller, who owns it; Execute's query ends with the call.
void Bind(TQuery& query, const std::vector<TBinding>& values) {
  TMainInterface& main = *MainInterface();
  query.SetDatabaseName(main.GetDatabaseName());
  query.SetSessionName(main.GetSessionName());
}

// Finds parameters by name, so the SQL that declares them must already be set.
void SetParams(TQuery& query, const std::vector<TBinding>& values) {
  for (const auto& [name, value] : values) {
    TParam& param = query.ParamByName(name);
    if (value.IsNull())
      param.Clear();
    else
      param.SetValue(value);
  }
}

}  // namespace

std::unique_ptr<TQuery> Select(const std::string& sql, const std::vector<TBinding>& values) {
  auto query = std::make_unique<TQuery>();
  Bind(*query, values);
  query->SetSQL(sql);
  SetParams(*query, values);
  query->Open();
  return query;
}

void Execute(const std::string& sql, const std::vector<TBinding>& values) {
  TQuery query;
  Bind(query, values);
  query.SetSQL(sql);
  SetParams(query, values);
  query.ExecSQL();
}

TDatabase* MainDatabase() {
  TMainInterface* main = MainInterface();
  return main ? FindPlantDatabase(*main) : nullptr;
}

}  // namespace velmar::rows
