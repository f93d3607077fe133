// Project archives: one plant carried out of the plant database and back into
// it as a tar file, and the restore of a database backup archive into a
// folder.
//
// A project archive holds the members "ProjectInfo.txt" (the header:
// "# Ostrel Corvida exported project archive", "Version=4",
// "Creator=Corvida", "Project=" + the project name, each line ended by
// CR LF), "ProjectData.sql" (the plant's rows of every per-plant table as
// INSERT statements, the plant code replaced by a placeholder, each followed
// by the separator), "ProjectNotes.txt" (the plant's notes, when it has any)
// and "ProjectError.txt" (written only when a table could not be exported; an
// archive that has it is never imported).
//
// Import never executes archive text: every statement is parsed and accepted
// only as an INSERT of literal values into a table that TabelleInDB lists as a
// per-plant table, with columns of that table and the placeholder as its
// ImpCodice; the rows are inserted with their values bound, all of them in one
// transaction or none, and they must make one plant (one Impianti row, no row
// key twice). The statements stream from the archive one at a time, so an
// import holds one statement, not the archive. Members are read only when
// every member of the archive is a regular file with a plain name, and none
// read whole or statement is larger than kMaxArchiveTextSize.
#pragma once

#include <string>

#include "corvida/plant/ProjectMembers.h"
#include "platform/data/Database.h"

// The plant code's stand-in in every statement of an archive.
inline constexpr char kProjectPlaceholder[] = "%%%%%_ImpCodice_%%%%%";
// What follows each statement in "ProjectData.sql".
inline constexpr char kProjectStatementSeparator[] = "\r\n---End-Of-SQL-Statement---\r\n";
// The archive version export writes and the newest import reads.
inline constexpr char kProjectArchiveVersion[] = "4";

// The notes file of plant `plantCode` in the database folder `folder`:
// "PlantNotes<code>.txt" there. A plant's notes are where its database is:
// `folder` is the folder of the database the plant is read from.
std::string PlantNotesFileName(const std::string& folder, int plantCode);

// Writes the archive of plant `plantCode` of the database in
// `databaseFolder` into `archiveFile` (replacing it), with `projectName` in
// the header and the plant's notes file when it exists. Every listed
// per-plant table (TabelleInDB rows whose description is neither empty nor
// begins with "*") contributes the plant's rows, in table order, pictures
// included; a listed table without ImpCodice contributes all its rows.
// True when every table was written. A table that is missing or whose rows
// cannot be written is named in "ProjectError.txt" (a missing one as its full
// path followed by ": missed") and in `error` (when given), the rest of the
// archive is still written, and the result is false. False, with no archive
// written and `error` set, when the database or its TabelleInDB cannot be
// read or the file cannot be written (an older file of that name is then left
// as it was).
bool ExportProject(const std::string& databaseFolder, const std::string& archiveFile, int plantCode,
                   const std::string& projectName, std::string* error = nullptr);

// How an import treats the database besides inserting the archive's rows.
struct TProjectImportOptions {
  // The running plant kind ("Vyr" or "Vusk"): an archive holding rows of the
  // Norvik gateway table is refused unless it is "Vusk"; the imported plant
  // row gets it as ImpProgramId when it has none.
  std::string PlantKind;
  // Removes the rows of the target plant code from every per-plant table, its
  // Impianti row included, in the transaction that inserts the archive's
  // rows: a failed import leaves the old plant as it was.
  bool ReplacePlant = false;
};

// Inserts the plant of `archiveFile` into the database in `databaseFolder`
// under plant code `plantCode`: its rows with the placeholder replaced by the
// code, virtual identifiers re-prefixed with the code, the patches of older
// archive versions applied, and its notes written as the code's notes file
// (an existing notes file is kept when the archive has none, except that a
// ReplacePlant import under a code without a plant row makes a new plant,
// which never takes over the notes left under its code). The rows and the
// notes change together: the notes go in place right before the commit and
// back as they were when it fails. True on success. False, with nothing written and `message` holding the
// reason, when the archive is missing, cannot be read whole, holds a member that is not a regular file with a
// plain name, a header, notes or statement larger than kMaxArchiveTextSize, lacks its header or statements,
// has "ProjectError.txt", was written by another program or by a newer version, is of another plant kind,
// holds a statement that is refused (the message names the statement's number) or a row the database refuses,
// or its rows are not one plant: no Impianti row, two, or two rows of a table with the same key (a device's
// identifier, a page's device, type and number, a user link's two identifiers, a Tolma block's device and
// index).
bool ImportProject(const std::string& databaseFolder, const std::string& archiveFile, int plantCode,
                   std::string& message, const TProjectImportOptions& options = {});

// The project name of the archive's header; "" when the file is missing or
// cannot be read as an archive, holds a member that is not a regular file
// with a plain name, has no header, has "ProjectError.txt" or has a version
// newer than this program reads.
std::string GetArchiveProjectName(const std::string& archiveFile);

// Extracts every member of the database backup archive `archiveFile` into
// `folder` (created when missing), replacing files of the same name; nothing
// else in the folder is touched. Every member must be a regular file with a
// plain name (no folder part, not "." or ".."): an absolute name, "..", a link
// or any other member refuses the whole archive before anything is written. A
// marker member, which a backup writes for a table missing from the backed-up
// database (its name the table's full path, its content "$$$$$ Missed
// filename $$$$$"), is not extracted: the restore goes on and the missing
// table is named in the debug output. False, with `error` (when given) set,
// when the archive is refused, cannot be read or a member cannot be written;
// members written before a write failure stay.
bool RestoreDatabase(const std::string& archiveFile, const std::string& folder, std::string* error = nullptr);

// ---------------------------------------------------------------------------
// Inner steps of the import, on a database already open.

// The statements of `statements` (split at `separator`; blank pieces
// skipped) inserted into `database`, the placeholder standing for `codeText`:
// each statement is parsed, checked and inserted in turn, rows of the older
// Tolma layout converted first, all rows in one transaction (inside the
// caller's, when there is one). False, with nothing inserted and `error`
// naming the statement's number, on the first refusal or when the rows do
// not hold exactly one Impianti row.
bool ExecuteProjectStatements(TDatabase& database, const std::string& statements,
                              const std::string& placeholder, const std::string& separator,
                              const std::string& codeText, std::string& error);

// Gives the virtual identifiers (those holding "$") of plant `plantCode` in
// every listed per-plant table except Impianti the code in their first six
// characters, in DspNeuronId and, in ListaDispositivi, DspNeuronIdList.
// Throws EDatabaseError naming the statement on the first failure.
void ReprefixVirtualIds(TDatabase& database, int plantCode);

// The statements of a version 1 archive without those into the obsolete
// table ulvan.db, each followed by the separator; the number removed goes to
// the debug output.
std::string PatchTarVersion1(const std::string& statements);

// Archives before version 3: users of plant `plantCode` without a
// switchboard call code take their call code. Throws EDatabaseError.
void PatchDronikUserCodes(TDatabase& database, int plantCode);

// Archives before version 4: users of plant `plantCode` whose first alias is
// blank get three aliases of 80 blanks. Throws EDatabaseError.
void PatchUserAliases(TDatabase& database, int plantCode);
