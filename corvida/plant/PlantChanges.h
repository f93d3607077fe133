// The changes of whole plants that the plant list makes: a new plant, a copy
// under a new name, a deletion. Each is one transaction of the plant
// database together with the plant's notes file (TPlantNotesChange): the
// database and the notes end in the old state or in the new one, never
// between. A new plant never takes over the notes a plant of its code left.
// Every failure throws EDatabaseError with the database's own reason (or
// the notes file's), after which nothing of the change is left. Plant codes
// are read as 64-bit integers; the program works with codes up to
// 2147483647, and a row whose code is beyond that is never taken for
// another. GUI thread only.
#pragma once

#include <string>

#include "platform/data/Database.h"

// The largest plant code the program works with.
inline constexpr long long kLargestPlantCode = 2147483647;

// The next free plant code: the largest ImpCodice up to kLargestPlantCode
// plus one; 1 when there is none. Throws EDatabaseError when no code is free.
int NextPlantCode(TDatabase& database);

// Appends a plant row with the defaults of a new plant to Impianti and
// returns its code: NextPlantCode, monitor flag on, program id `plantKind`,
// subnet 254, node 127, domain "11" of length 1, group 1, state of an
// inserted plant, no discovery, the configured default password. The
// description is the caller's. Runs inside the caller's transaction when
// there is one. Throws EDatabaseError on failure.
int AppendNewPlant(TDatabase& database, const std::string& plantKind);

// A new plant (AppendNewPlant) named `name` (may be empty: the installer
// names it later), without notes. Returns its code.
int CreatePlant(TDatabase& database, const std::string& plantKind, const std::string& name);

// A copy of plant `source` as a new plant named `name` of kind `plantKind`:
// the new Impianti row with the defaults of a new plant and a copy of every
// row of the source's tree and devices (CopyPlantRows), without notes.
// Returns the new plant's code.
int CopyPlantAs(TDatabase& database, int source, const std::string& name, const std::string& plantKind);

// Deletes plant `code`: its rows of every per-plant table (DeletePlantRows),
// its Impianti row and its notes file.
void DeletePlantWithNotes(TDatabase& database, int code);
