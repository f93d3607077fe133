// The main and plant-list data modules and the record rules of the plant rows.
#include "corvida/plant/DataModules.h"

#include <cstdio>

#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/Filter.h"

TDatMdlMain* DatMdlMain = nullptr;
TDatMdlPlants* DatMdlPlants = nullptr;

namespace {

// Fields of Impianti and their defaults, shared by both modules.
const std::vector<std::string> kPlantListFields = {
    "ImpCodice",   "ImpDescrizione", "ImpMonitorFlag", "ImpSubnet",    "ImpNode",   "ImpDomainLen",
    "ImpTelefono", "ImpPassword",    "ImpStato",       "ImpProgramId", "ImpDomain",
};

void SetPlantDefaults(TDataSet& table) {
  table.SetDefault("ImpMonitorFlag", true);
  table.SetDefault("ImpSubnet", 1);
  table.SetDefault("ImpNode", 127);
  table.SetDefault("ImpDomainLen", 1);
  table.SetDefault("ImpDomain", "17");
}

void BindToPlantDatabase(TDataSet& dataset) {
  dataset.SetDatabaseName(kPlantDatabaseName);
  dataset.SetSessionName(kPlantSessionName);
}

}  // namespace

char DeterminaStatoArchivio(const std::string& table, char operation) {
  static const char* const kTables[] = {"Impianti", "Dispositivi", "Testi", "Utenti", "Dispositivo_Utente"};
  static const struct {
    char operation;
    char state;
  } kStates[] = {{'D', 'C'}, {'E', 'M'}, {'I', 'V'}, {'P', 'I'}, {'S', 'X'}};
  bool known = false;
  for (const char* name : kTables) known = known || table == name;
  if (!known) return ' ';
  for (const auto& entry : kStates)
    if (entry.operation == operation) return entry.state;
  ShowMessage(Translate("Plant state isn't allowed"));
  return ' ';
}

void ApplyRecordState(TDataSet& dataset, const std::string& table, const std::string& stateField) {
  TField& state = dataset.FieldByName(stateField);
  if (state.AsString() == "V") return;
  const char letter = DeterminaStatoArchivio(table, dataset.State() == dsEdit ? 'E' : 'I');
  state.SetAsString(std::string(1, letter));
}

void ValidateDomainLength(TField& field) {
  const std::string text = field.AsString();
  if (field.IsNull()) return;  // the required check of the post speaks for an empty value
  const int value = field.AsInteger();
  if (value == 0 || value == 1 || value == 3 || value == 6) return;
  const std::string format =
      TranslateFormat("The field's value: Domain Length %s, hasn't a value in the set: [0,1,3,6]");
  std::vector<char> buffer(format.size() + text.size() + 1);
  std::snprintf(buffer.data(), buffer.size(), format.c_str(), text.c_str());
  throw EDatabaseError(buffer.data());
}

void ValidatePlantState(TField& field) {
  const std::string value = field.AsString();
  if (value == "I" || value == "V" || value == "C" || value == "X" || value == "M") return;
  throw EDatabaseError(Translate("Inserted character into status field isn't allowed"));
}

void ValidatePhoneNumber(TField& field) {
  // What the modem line can dial, nothing else: the refusal says why.
  const std::string value = field.AsString();
  if (value.empty()) return;
  const std::string problem = DialNumberProblem(value);
  if (problem.empty()) return;
  throw EDatabaseError(Translate("Wrong phone number!") + "\n" + problem);
}

// ---- Main data module ---------------------------------------------------------

TDatMdlMain::TDatMdlMain() : DB(kPlantDatabaseName, Session()) {
  BindToPlantDatabase(TblImpianti);
  TblImpianti.SetTableName("Impianti.db");
  std::vector<std::string> plantFields = kPlantListFields;
  plantFields.push_back("ImpGroup");
  plantFields.push_back("ImpDiscover");
  TblImpianti.SetFieldNames(plantFields);
  SetPlantDefaults(TblImpianti);
  TblImpianti.SetValidator("ImpDomainLen", [this](TField& f) { TblImpiantiImpDomainLenValidate(f); });
  TblImpianti.SetValidator("ImpStato", [this](TField& f) { TblImpiantiImpStatoValidate(f); });
  TblImpianti.BeforePost = [this](TDataSet& d) { TblImpiantiBeforePost(d); };
  TblImpianti.BeforeOpen = [this](TDataSet& d) { TblImpiantiBeforeOpen(d); };

  BindToPlantDatabase(TblImpiantiSupporto);
  TblImpiantiSupporto.SetTableName("Impianti.db");
  TblImpiantiSupporto.SetFieldNames({"ImpPassword", "ImpCodice", "ImpStato"});
  TblImpiantiSupporto.SetValidator("ImpStato", [this](TField& f) { TblImpiantiSupportoImpStatoValidate(f); });

  BindToPlantDatabase(TblDispositivi);
  TblDispositivi.SetTableName("Dispositivi.db");
  TblDispositivi.SetFieldNames({"ImpCodice", "DspDescrizione", "DspProgramId", "DspStato", "DspNeuronId"});
  TblDispositivi.BeforePost = [this](TDataSet& d) { TblDispositiviBeforePost(d); };

  BindToPlantDatabase(QryCodiceLibero);
  QryCodiceLibero.SetSQL("Select Max(ImpCodice) + 1 as CodiceLibero From Impianti");
  BindToPlantDatabase(QryGetNeuronId);
  QryGetNeuronId.SetSQL("Select Count(*) as ID From Dispositivi");
  BindToPlantDatabase(QryDatiImpiantoAttivo);
  QryDatiImpiantoAttivo.SetSQL(
      "Select ImpCodice, ImpDescrizione From Impianti Where ImpCodice = :PrmImpCodice");

  DatMdlMain = this;
}

TDatMdlMain::~TDatMdlMain() {
  if (DatMdlMain == this) DatMdlMain = nullptr;
}

int TDatMdlMain::AssegnaCodiceImpianto() {
  QryCodiceLibero.Open();
  const int code = QryCodiceLibero.FieldByName("CodiceLibero").AsInteger();
  QryCodiceLibero.Close();
  return code;
}

void TDatMdlMain::TblImpiantiBeforeOpen(TDataSet& dataset) {
  dataset.SetDefault("ImpPassword", ReadIniStringDefault(kPlantPasswordKey, kPlantPasswordDefault));
}

// ---- Plant-list data module -------------------------------------------------------

TDatMdlPlants::TDatMdlPlants(std::function<int()> loginMode, std::function<std::string()> plantKind)
    : loginMode_(std::move(loginMode)), plantKind_(std::move(plantKind)) {
  BindToPlantDatabase(TblImpianti);
  TblImpianti.SetTableName("Impianti.db");
  TblImpianti.SetFieldNames(kPlantListFields);
  SetPlantDefaults(TblImpianti);
  TblImpianti.SetValidator("ImpDomainLen", [this](TField& f) { TblImpiantiImpDomainLenValidate(f); });
  TblImpianti.SetValidator("ImpStato", [this](TField& f) { TblImpiantiImpStatoValidate(f); });
  TblImpianti.SetValidator("ImpTelefono", [this](TField& f) { TblImpiantiImpTelefonoValidate(f); });
  TblImpianti.BeforePost = [this](TDataSet& d) { TblImpiantiBeforePost(d); };
  TblImpianti.BeforeOpen = [this](TDataSet& d) { TblImpiantiBeforeOpen(d); };
  DatMdlPlants = this;
}

TDatMdlPlants::~TDatMdlPlants() { DataModuleDestroy(); }

void TDatMdlPlants::TblImpiantiBeforeOpen(TDataSet& dataset) {
  const int mode = loginMode_ ? loginMode_() : 0;
  const std::string kind = plantKind_ ? plantKind_() : std::string();
  // The kind goes in as a quoted literal: no text can change the expression.
  const std::string sameKind = "ImpProgramId = " + FilterQuote(kind);
  dataset.SetFilter(mode == 2 ? "ImpCodice = 0 or " + sameKind : "ImpCodice > 0 and " + sameKind);
  dataset.SetFiltered(true);
}

void TDatMdlPlants::DataModuleDestroy() {
  if (DatMdlPlants == this) DatMdlPlants = nullptr;
}
