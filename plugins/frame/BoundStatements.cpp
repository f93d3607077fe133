// Bound statements and queries of the plug-ins (see BoundStatements.h).
#include "plugins/frame/BoundStatements.h"

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugins/frame/PlantDatabase.h"
#include "plugins/frame/PluginFrame.h"

namespace {

// Runs SQL with values bound by name, either as an opened query or as a statement. Both ways hand
// over the SQL text before the parameters are looked up by name. Without a host they throw
// EDatabaseError.
void Prepare(TQuery& query, const std::string& sql, const std::vector<TBoundValue>& values) {
  TMainInterface* main = MainInterface();
  if (!main) throw EDatabaseError("No host attached");
  AttachToPlantDatabase(query, *main, sql);
  for (const auto& [name, value] : values) {
    TParam& param = query.ParamByName(name);
    if (value.IsNull())
      param.Clear();
    else
      param.SetValue(value);
  }
}

}  // namespace

// The caller owns the opened query; if preparing or opening throws, the unique_ptr frees it.
std::unique_ptr<TQuery> OpenBoundQuery(const std::string& sql, const std::vector<TBoundValue>& values) {
  auto query = std::make_unique<TQuery>();
  Prepare(*query, sql, values);
  query->Open();
  return query;
}

void ExecuteBound(const std::string& sql, const std::vector<TBoundValue>& values) {
  TQuery query;
  Prepare(query, sql, values);
  query.ExecSQL();
}

// A missing host also ends as false here, while exceptions other than EDatabaseError still reach
// the caller.
bool TryExecuteBound(const std::string& traceWord, const std::string& sql,
                     const std::vector<TBoundValue>& values) {
  try {
    ExecuteBound(sql, values);
    return true;
  } catch (const EDatabaseError& error) {
    DebugOutput((traceWord + ": " + error.what()).c_str());
    return false;
  }
}
