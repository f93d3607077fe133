// The plant database's data modules. TDatMdlMain holds the database "Ostrel"
// through which the main program and every plug-in reach their tables, the
// plant and device tables and queries the main window uses, the allocation of
// new plant codes and the rule that gives each posted record its state letter.
// TDatMdlPlants holds the plant table of the plant list window, with the same
// rules, a check of the telephone number and a filter on the plant kind.
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

// The database name and session of the plant database.
inline constexpr char kPlantDatabaseName[] = "Ostrel";
inline constexpr char kPlantSessionName[] = "Default";

// The setting that holds the password a new plant row starts with, and its
// default.
inline constexpr char kPlantPasswordKey[] = "PlantDefaultPassword";
inline constexpr char kPlantPasswordDefault[] = "98076";

// The state letter that table `table` (its name without extension, compared
// exactly: "Impianti", "Dispositivi", "Testi", "Utenti", "Dispositivo_Utente")
// gives for archive operation `operation`: "D" deleted -> "C", "E" edited ->
// "M", "I" inserted -> "V", "P" programmed -> "I", "S" synchronised -> "X".
// Any other table gives a blank. An operation not in the list shows the
// message "Plant state isn't allowed" and gives a blank. Never fails.
char DeterminaStatoArchivio(const std::string& table, char operation);

// The record-state rule before a post: when `stateField` holds "V" it stays;
// otherwise it becomes DeterminaStatoArchivio(table, "E" when the dataset
// edits an existing row, "I" when it inserts one).
void ApplyRecordState(TDataSet& dataset, const std::string& table, const std::string& stateField);

// The validators of the plant fields. Each throws EDatabaseError with the
// translated message when the field's new value is refused.
// ImpDomainLen: 0, 1, 3 or 6.
void ValidateDomainLength(TField& field);
// ImpStato: one of "I", "V", "C", "X", "M".
void ValidatePlantState(TField& field);
// ImpTelefono: a number a modem can dial (DialNumberProblem); empty passes.
void ValidatePhoneNumber(TField& field);

class TDatMdlMain {
 public:
  // Makes the components and hooks their handlers. The database gets its
  // folder from the main window before it is opened.
  TDatMdlMain();
  // Clears DatMdlMain when it points to this module.
  ~TDatMdlMain();
  TDatMdlMain(const TDatMdlMain&) = delete;
  TDatMdlMain& operator=(const TDatMdlMain&) = delete;

  TDatabase DB;
  TTable TblImpianti;            // every field of Impianti, with their defaults
  TTable TblImpiantiSupporto;    // ImpPassword, ImpCodice, ImpStato
  TTable TblDispositivi;         // ImpCodice, DspDescrizione, DspProgramId, DspStato, DspNeuronId
  TQuery QryCodiceLibero;        // the next free plant code
  TQuery QryGetNeuronId;         // the number of device rows
  TQuery QryDatiImpiantoAttivo;  // code and name of the plant :PrmImpCodice

  // The next free plant code: the largest ImpCodice plus one; 0 when there is
  // no plant row.
  int AssegnaCodiceImpianto();
  char DeterminaStatoArchivio(const std::string& table, char operation) {
    return ::DeterminaStatoArchivio(table, operation);
  }

  void TblImpiantiImpDomainLenValidate(TField& sender) { ValidateDomainLength(sender); }
  void TblImpiantiImpStatoValidate(TField& sender) { ValidatePlantState(sender); }
  void TblImpiantiSupportoImpStatoValidate(TField& sender) { ValidatePlantState(sender); }
  void TblImpiantiBeforePost(TDataSet& dataset) { ApplyRecordState(dataset, "Impianti", "ImpStato"); }
  void TblDispositiviBeforePost(TDataSet& dataset) { ApplyRecordState(dataset, "Dispositivi", "DspStato"); }
  // Reads the password a new plant row starts with from its setting.
  void TblImpiantiBeforeOpen(TDataSet& dataset);
};

// The one main data module, made at start-up and kept for the whole run.
extern TDatMdlMain* DatMdlMain;

class TDatMdlPlants {
 public:
  // `loginMode` gives the login mode (1 design, 2 maintenance, 3 debug) and
  // `plantKind` the plant kind ("Vyr" or "Vusk") each time the table opens.
  TDatMdlPlants(std::function<int()> loginMode, std::function<std::string()> plantKind);
  // Runs DataModuleDestroy.
  ~TDatMdlPlants();
  TDatMdlPlants(const TDatMdlPlants&) = delete;
  TDatMdlPlants& operator=(const TDatMdlPlants&) = delete;

  // Impianti without ImpGroup and ImpDiscover; the defaults of the main module
  // except that ImpPassword has none.
  TTable TblImpianti;

  void TblImpiantiImpDomainLenValidate(TField& sender) { ValidateDomainLength(sender); }
  void TblImpiantiImpStatoValidate(TField& sender) { ValidatePlantState(sender); }
  void TblImpiantiImpTelefonoValidate(TField& sender) { ValidatePhoneNumber(sender); }
  void TblImpiantiBeforePost(TDataSet& dataset) { ApplyRecordState(dataset, "Impianti", "ImpStato"); }
  // Sets and switches on the filter: in the maintenance mode the plant of code
  // 0 and the plants of the current kind, in every other mode the plants above
  // 0 of the current kind.
  void TblImpiantiBeforeOpen(TDataSet& dataset);
  // Clears DatMdlPlants when it points to this module.
  void DataModuleDestroy();

 private:
  std::function<int()> loginMode_;
  std::function<std::string()> plantKind_;
};

// The plant list's data module while the plant list is open; null otherwise.
extern TDatMdlPlants* DatMdlPlants;
