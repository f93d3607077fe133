// Plant maintenance: the operations that work on all rows of one plant at
// once (the consistency check and its repairs, numbering of collected
// devices, emptying a plant's tree, deleting and copying a plant, and the
// commit after a successful programming), and the data module through which
// the plant editor reads and writes a plant's tree.
//
// Every operation runs in one transaction on the plant database (database
// "Ostrel", session "Default"): it makes all of its changes or, on a failure,
// none. Plant codes and state letters are bound as parameters; the only names
// that enter SQL text are table names of the database itself. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

// The device data tables of `database`: every TipDspDataTable of
// TipiDispositivo that is not empty and does not begin with "Impianti", once
// each (compared without regard to case and ".db"), in table order, spelled
// as TipiDispositivo spells them. Throws EDatabaseError when TipiDispositivo
// cannot be read.
std::vector<std::string> ReadDeviceDataTables(TDatabase& database);

// Deletes every row of plant `plantCode` from Dispositivi, ListaDispositivi,
// Testi, TolmaBlocks and each device data table, in this order, on
// `database` (the Impianti row is left to the caller). Runs inside the
// caller's transaction, when there is one. Throws EDatabaseError, naming the
// statement, on the first failure (a missing table included).
void DeletePlantRows(TDatabase& database, int plantCode);

// Replaces the rows of plant `targetPlantCode` with a copy of those of plant
// `sourcePlantCode` (see TDatMdlPlant::CopyPlant) on `database`, in one
// transaction (inside the caller's, when there is one). Throws
// EDatabaseError with the database's reason on the first failure, and when
// the two codes are the same.
void CopyPlantRows(TDatabase& database, int sourcePlantCode, int targetPlantCode);

class TDatMdlPlant {
 public:
  // `currentPlantCode` gives the main window's current plant code each time
  // an operation on the current plant runs. Makes the module the one that
  // DatMdlPlant points to.
  explicit TDatMdlPlant(std::function<int()> currentPlantCode);
  // Clears DatMdlPlant when it points to this module.
  ~TDatMdlPlant();
  TDatMdlPlant(const TDatMdlPlant&) = delete;
  TDatMdlPlant& operator=(const TDatMdlPlant&) = delete;

  // Table "Dispositivi.DB" of the plant database, closed until the plant
  // editor opens it.
  TTable TblDispositivi;

  // Checks the current plant's rows and repairs them: deletes the tree rows
  // that no other row links to (the root, number 1, excepted) and the rows of
  // the device data tables whose device is not a Dispositivi row of the plant
  // in a state other than "C". `report` receives, each followed by "\n\r",
  // "Missed devices tree root" when tree rows remain without a root, "Devices
  // tree has duplicated records" once when two tree rows share a number, and
  // "Table has devices not on tree" followed by the table's name for each data
  // table that had such rows (rows of a users table in state "C" are not
  // counted there, though they are deleted); all texts translated. Empty when
  // nothing was found. On a failure the repairs are undone and the report
  // ends with "FATAL exception: " + the error + "\n\rSQL:\n\r" + the
  // statement that failed.
  void CheckPlantDatabase(std::string& report);

  // Gives numbers to the collected rows ("#") of plant `plantCode` that have
  // none (null or 0), one by one in table order: from the largest "#" number
  // plus one when that is at least 1000000, else from 1000000. False, with
  // nothing changed and the message "Cannot open the table" + the statement
  // shown, when a statement fails; inside a caller's transaction the message
  // is the caller's to show (as for DeletePlantTree).
  bool RenumberErasedDevices(int plantCode);

  // Empties the current plant's tree: deletes its devices with a virtual
  // identifier (whatever their state), its rows of ListaDispositivi and Testi
  // and of every device data table; plant 0 loses all its Dispositivi rows,
  // any other plant keeps the devices with real identifiers as collected rows
  // ("#", no description, no links) numbered on from its largest "#" number
  // (from 1 when there is none), in table order. False, with nothing changed
  // and the message "Cannot open the table" + the statement shown, when a
  // statement fails.
  bool DeletePlantTree();

  // Deletes every row of plant `plantCode` from the per-plant tables (see
  // DeletePlantRows; the Impianti row is the caller's). False, with nothing
  // changed, on any failure; no message.
  bool DeletePlant(int plantCode);

  // Replaces the rows of plant `targetPlantCode` with a copy of those of the
  // plant whose code is the decimal text `sourcePlantCode`: TolmaBlocks,
  // Dispositivi, ListaDispositivi, Testi and every device data table. Virtual
  // identifiers take the target code in their six digits before the "$".
  // False, with nothing changed, when the source code is not a number, equals
  // the target, or a table cannot be copied; no message.
  bool CopyPlant(const std::string& sourcePlantCode, int targetPlantCode);

  // Appends to `tableName` a copy of every row of plant `sourcePlantCode`
  // with the code `targetPlantCode` and re-prefixed virtual identifiers
  // (DspNeuronId, and DspNeuronIdList of ListaDispositivi), through the
  // database `databaseName` of session `sessionName`. Runs inside the
  // caller's transaction, when there is one, else in its own. False when a
  // row cannot be copied (rows copied before stay only inside a caller's
  // transaction that commits).
  bool CopyTable(const std::string& databaseName, const std::string& sessionName,
                 const std::string& tableName, int targetPlantCode, const std::string& sourcePlantCode);

  // Gives every field of `target`'s current row (in insert or edit state) the
  // value, null included, of the field of the same name in `source`'s current
  // row; fields the source lacks are left alone. False when a value cannot be
  // read or written.
  bool CopyMatchingFields(TDataSet& target, TDataSet& source);

  // The commit after a successful programming of the whole plant `plantCode`:
  // deletes its rows in state "C" of Dispositivi, ListaDispositivi and Testi,
  // sets the other rows of ListaDispositivi and Testi that are not "#" or "?"
  // to "X", and deletes the rows of every device data table whose device is
  // no longer in Dispositivi. False, with nothing changed, on any failure; no
  // message.
  bool SyncSucceed(int plantCode);

 private:
  std::function<int()> currentPlantCode_;
};

// The plant data module while one exists; null otherwise.
extern TDatMdlPlant* DatMdlPlant;
