// Upkeep of a database folder as a whole: whether a folder holds a complete
// plant database, packing it, backing it up into a tar archive, making a
// database folder from such an archive, and the two checks of a typed
// physical identifier against the device types.
//
// A database folder holds one SQLite file, "Corvida.sqlite", with every table.
// Table TabelleInDB lists the tables by their old file names ("Impianti.db");
// "a listed table is there" means the database file has a table of that name
// (compared without regard to case, with or without ".db"). Databases are
// opened through the dataset layer, which checks a file before it opens it:
// a file that is not a database of ours, or a damaged one, is reported with
// its path and left exactly as it is. Only packing and extracting write to a
// database folder.
#pragma once

#include <string>

#include "platform/data/Database.h"

// The name of the database file inside a database folder.
inline constexpr const char* kDatabaseFileName = TDatabase::kFileName;

// The path of the database file of `folder`.
std::string DatabaseFilePath(const std::string& folder);

// The database folder named by the setting "DirectoryDB", as a local path
// (a stored Windows path text has its "\" turned into "/"); the folder "Data"
// under the current working folder when the setting is empty. Read where the
// program chooses which database to open; once one is open, its files are
// found from its own folder (TDatabase::Folder), never from the setting,
// which another program may change meanwhile.
std::string ConfiguredDatabaseFolder();

// True when the database file of `folder` exists, is a sound database of ours
// and holds table TabelleInDB and every table that it lists. Otherwise false,
// and `missing` (when given) receives what is missing, joined with ", ": the
// database file's name when there is no file, "TabelleInDB.db" when the table
// list itself is absent, else each listed table name that has no table; a
// file that cannot be read as a plant database adds a message naming the file.
// Reports to the debug output only; the caller tells the user. A folder
// whose open stopped because a change a program left there could not be
// settled (EUnsettledChange) gives false with `unsettled` (when given)
// naming the file and the cause: it is neither missing nor damaged.
bool CheckPath(const std::string& folder, std::string* missing = nullptr, std::string* unsettled = nullptr);

// Packs the database of `folder` (SQLite's VACUUM, which rewrites the file
// without its free pages). Nothing happens when the folder has no database
// file, the file has no TabelleInDB, or TabelleInDB lists no table without a
// "*" description that the file holds. A file that is not a sound database is
// left alone (debug output only). When the packing itself fails, the error is
// shown through BdeCheck and then a box titled "Pack error" with the file's
// path; the file is then unchanged.
void PackDatabase(const std::string& folder);

// Reports a non-zero SQLite result code in a box titled "BDE Error" with the
// warning icon: "  ERROR " followed by `message`, or by SQLite's text for the
// code when `message` is empty. Returns `code`; a code of 0 shows nothing.
int BdeCheck(int code, const std::string& message = {});

// Writes the tar archive `tarFile` (replacing a file of that name only once
// the new archive is complete) with a consistent copy of the database file of
// `folder` under the member name "Corvida.sqlite", followed by the plants'
// notes files of the folder under their own names. For each table that
// TabelleInDB lists ("*" rows included) and the file lacks, a marker member
// whose name is the table's full path in the folder and whose content is
// "$$$$$ Missed filename $$$$$" follows, the result is false and `error`
// (when given) lists those tables. False, with
// no archive written, when the folder has no database file, the file is not a
// sound database or has no TabelleInDB, or the archive cannot be written;
// `error` (when given) then names the file and the reason.
bool BackupDatabase(const std::string& folder, const std::string& tarFile, std::string* error = nullptr);

// Extracts every member of the tar archive `tarFile` into `folder` (created
// when missing), replacing files of the same name. The archive is checked
// whole before anything is written: every member must be a regular file with
// a plain file name (no folder part, not "." or ".."); an absolute name, a
// name with a folder part, a link or any other kind of member refuses the
// whole archive. A folder whose database another program has open
// (TFolderLock) is refused, naming that program (DatabaseInUseText). False, with `error` (when given) naming
// the archive or the member and the reason, when the archive is refused, cannot be read or a member cannot be
// written; members written before a write failure stay. The database and
// the plants' notes arrive as one unit: the new database is written beside
// its name first and takes it last, notes files already in `folder` (they
// belong to the database replaced) are set aside under names of their own
// ("PlantNotes<code>.txt.set-aside-<date>-<time>"), listed in `setAside`
// (empty when there were none), so that none stands for a plant of the
// archive's database; a stop before the database took its name leaves a
// record the next open settles back to the folder as it was. Once the
// database has its name the extraction is done (true, `setAside` filled):
// a step after it that failed is named in `leftToDo` (when given; "" when
// none), with what finishes it.
bool ExtractDatabaseArchive(const std::string& tarFile, const std::string& folder,
                            std::string* error = nullptr, std::string* setAside = nullptr,
                            std::string* leftToDo = nullptr);

// Copies the database of `fromFolder` with its plants' notes files over the
// one of `toFolder` under `toFolder`'s lock: a folder another program holds
// is refused, naming it (DatabaseInUseText); the old file's journal and what
// a stopped change left beside it are settled first
// (TDatabase::ClearJournal). The copy is one state of the source, the
// database and its notes together, even while another program commits
// there: SQLite's backup of the file, the notes read while that state is
// held. The database and the notes then arrive as one unit, the notes
// already in `toFolder` set aside and listed in `setAside`, as
// ExtractDatabaseArchive does, and a step after the arrival that failed is
// named in `leftToDo`. False, with `error` naming the file and the reason,
// when the copy was not made; the folder is then as it was.
bool CopyDatabaseFile(const std::string& fromFolder, const std::string& toFolder, std::string& error,
                      std::string* setAside = nullptr, std::string* leftToDo = nullptr);

// True when `id` has exactly 8 or exactly 12 characters, each one of
// "0123456789ABCDEF" (upper case only).
bool IsDeviceIdFormat(const std::string& id);

// True when the identifier, upper-cased, has the form of IsDeviceIdFormat and
// fits the device type `programId` of TipiDispositivo in the main database:
// a type of identifier kind "A" takes 8 characters that begin with its model
// (TipDspModello without blanks), a type of kind "P" takes 12 characters when
// `programId` begins with its model; letter case is ignored and an empty
// model matches. False for an empty program identifier, a type that is not in
// the table, any other kind, or a database that cannot be read. The main
// database is the plant database the program has open (the name "Ostrel" in
// the plant session); false while there is none.
bool DeviceIdMatchesType(const std::string& id, const std::string& programId);
// The same on the database of `folder`.
bool DeviceIdMatchesType(const std::string& id, const std::string& programId, const std::string& folder);
// The same on the open database `database`.
bool DeviceIdMatchesType(const std::string& id, const std::string& programId, TDatabase& database);

// "The database in <folder> is in use by process <process> on <host>." (or
// by "another program" when the holder wrote no process id), translated.
std::string DatabaseInUseText(const std::string& folder, const std::string& process, const std::string& host);

// What the installer is told at once when the open `database` takes no
// changes: why (another program has the folder, naming it; the folder or the
// file cannot be written) and that no change is stored. "" when it takes
// changes.
std::string ReadOnlyDatabaseText(const TDatabase& database);
// "The notes found in <folder> were set aside as <setAside>.", translated;
// "" when `setAside` is empty.
std::string NotesSetAsideText(const std::string& folder, const std::string& setAside);
// What the installer is told of a change that is in place while a step after
// it failed: "Done, but " and `leftToDo` (translated head); "" when
// `leftToDo` is empty.
std::string DoneButText(const std::string& leftToDo);

// Shows ReadOnlyDatabaseText in a warning box when it is not empty and not
// the text told at the opening before (one box for one read-only opening
// that start-up and the folder chooser both make).
void TellReadOnlyDatabase(const TDatabase& database);
