// The plant notes file: one plain text file per plant in the database
// folder ("PlantNotes<code>.txt"), read and written whole. Needs no window.
#pragma once

#include <string>

class TDatabase;

// Reads the notes file `path` into `text`, its lines joined by "\n" (CR LF
// and LF line ends both read). A missing file gives true and an empty text.
// False, with `error` naming the file and the reason, when it cannot be read.
bool LoadPlantNotes(const std::string& path, std::string& text, std::string& error);

// Writes `text` (lines joined by "\n") to `path`, creating or replacing the
// file, each line ended by CR LF; an empty text makes an empty file. False,
// with `error` naming the file and the reason, when it cannot be written
// (the older file is then left as it was).
bool SavePlantNotes(const std::string& path, const std::string& text, std::string& error);

// SavePlantNotes into the notes file `path` of the open database `database`:
// only while that database takes changes, and only into its own folder,
// under that folder's lock. False, with `error` naming the cause (why the
// database is read-only, the program that holds the folder, a file that is
// not in the database's folder, or the write's own failure), and nothing
// written otherwise.
bool SavePlantNotesOf(TDatabase& database, const std::string& path, const std::string& text,
                      std::string& error);
