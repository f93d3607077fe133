// The refusals kept for the box that ends an operation (BusRefusals.h), and
// the host's two bus rules that the plug-ins reach through TMainInterface:
// the length of identifier a device type takes and the report of a refusal.
#include "corvida/plant/BusRefusals.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"

namespace {

std::vector<std::string>& Kept() {
  static std::vector<std::string> texts;
  return texts;
}

std::vector<std::string>& Mismatches() {
  static std::vector<std::string> texts;
  return texts;
}

unsigned long& Reported() {
  static unsigned long count = 0;
  return count;
}

}  // namespace

void AddBusRefusal(const std::string& text) {
  ++Reported();
  std::vector<std::string>& kept = Kept();
  if (std::find(kept.begin(), kept.end(), text) == kept.end()) kept.push_back(text);
}

unsigned long BusRefusalCount() { return Reported(); }

std::vector<std::string> TakeBusRefusals() {
  std::vector<std::string> texts;
  texts.swap(Kept());
  return texts;
}

void AddBusMismatch(const std::string& text) {
  std::vector<std::string>& kept = Mismatches();
  if (std::find(kept.begin(), kept.end(), text) == kept.end()) kept.push_back(text);
}

std::vector<std::string> TakeBusMismatches() {
  std::vector<std::string> texts;
  texts.swap(Mismatches());
  return texts;
}

bool TMainInterfaceImpl::IdentifierFitsType(const std::string& physicalId, const std::string& programId) {
  std::string id = physicalId;
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!IsDeviceIdFormat(id)) return false;
  std::string kind;
  try {
    // The type of that name; else the LON type whose model begins the
    // program identifier a device announces.
    for (const char* sql :
         {"SELECT TipDspTipoId FROM TipiDispositivo WHERE rtrim(DspProgramId) = rtrim(:ProgramId) ORDER BY "
          "rowid",
          "SELECT TipDspTipoId FROM TipiDispositivo WHERE TipDspTipoId = 'P' AND trim(TipDspModello) <> '' "
          "AND substr(upper(:ProgramId), 1, length(trim(TipDspModello))) = upper(trim(TipDspModello)) "
          "ORDER BY rowid"}) {
      TQuery query(sql, GetDatabaseName());
      query.SetSessionName(GetSessionName());
      query.ParamByName("ProgramId").SetAsString(programId);
      query.Open();
      if (query.Eof()) continue;
      kind = query.FieldByName("TipDspTipoId").AsString();
      break;
    }
  } catch (const std::exception& error) {
    DebugOutput((std::string("IdentifierFitsType: ") + error.what()).c_str());
    return false;
  }
  return (kind == "A" && id.size() == 8) || (kind == "P" && id.size() == 12);
}

void TMainInterfaceImpl::ReportRefusal(const std::string& text) {
  DebugOutput(text.c_str());
  UserInterfaceCommand(uicSetStatusText, text);
  AddBusRefusal(text);
}

void TMainInterfaceImpl::ReportMismatch(const std::string& text) {
  DebugOutput(text.c_str());
  UserInterfaceCommand(uicSetStatusText, text);
  AddBusMismatch(text);
}
