// The plant notes file: one plain text file per plant in the database
// folder ("PlantNotes<code>.txt"), read and written whole. Needs no window.
#pragma once

#include <string>

// Reads the notes file `path` into `text`, its lines joined by "\n" (CR LF
// and LF line ends both read). A missing file gives true and an empty text.
// False, with `error` naming the file and the reason, when it cannot be read.
bool LoadPlantNotes(const std::string& path, std::string& text, std::string& error);

// Writes `text` (lines joined by "\n") to `path`, creating or replacing the
// file, each line ended by CR LF; an empty text makes an empty file. False,
// with `error` naming the file and the reason, when it cannot be written
// (the older file is then left as it was).
bool SavePlantNotes(const std::string& path, const std::string& text, std::string& error);
