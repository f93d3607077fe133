// A plug-in's way to the host's plant database: queries bound to it by the
// database and session names the host gives, and the database itself for a
// transaction.
#pragma once

#include <string>

class TDatabase;
class TMainInterface;
class TQuery;

// Points `query` at the host's plant database and gives it `sql`.
void AttachToPlantDatabase(TQuery& query, TMainInterface& main, const std::string& sql);
// The host's plant database; null when no open session holds it.
TDatabase* FindPlantDatabase(TMainInterface& main);
// The same; throws EDatabaseError when it is not known.
TDatabase& PlantDatabase(TMainInterface& main);
