// The module's data sheet: its rows in the host's shared TDeviceData (each a
// variable that GetData reads under its caption and that the edited sheet
// writes back through SetData under the same caption), the check of the
// three aux ranges before an edited sheet is saved, and the sheet's button
// row, which shows who drives each relay.
#include <string>

#include "platform/DebugOutput.h"
#include "plugin-interface/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllFarsel/FarselModule.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

#if defined(CORVIDA_FARSEL_DIALOGS)
#include "plugins/DllFarsel/ui/DlgDisplayReferences.h"
#endif

namespace farsel {
namespace {

// The type text of a pick list of `list` in the current language.
std::string PickList(const char* list) { return "P:" + TranslateText(list); }

void AddRelayRows(TDeviceData& sheet, TTreeNode* node) {
  auto add = [&](const char* caption, const std::string& type, const char* key, int access, int maxLength) {
    const std::string translated = TranslateText(caption);
    sheet.AddVariable(translated, type, maxLength, static_cast<std::uint8_t>(access),
                      OwnData(node, translated), key);
  };
  for (const TRelay& r : kRelays) add(r.TimeCaption, PickList(kTimingList), r.TimeField, 0, 3);
  for (const TRelay& r : kRelays) add(r.AuxCaption, PickList(kCommandList), r.AuxField, 0, 3);
  for (const TRelay& r : kRelays) add(r.LockCaption, kLockChoice, r.LockField, 0, 5);
  for (const TRelay& r : kRelays) {
    add(r.FirstCaption, kRangeChoice, r.FirstField, 0, 5);
    add(r.LastCaption, kRangeChoice, r.LastField, 0, 5);
  }
  for (const TRelay& r : kRelays) add(r.EntryCaption, PickList(kEntryList), r.EntryField, 0, 1);
}

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return false;
  {
    TDeviceRow row(node);
    if (!row.Found()) return false;
  }
  TDeviceData* sheet = main->GetDeviceData(node);
  if (!sheet) return false;
  sheet->ClearVariables();
  sheet->AddVariable(TranslateText("Description"), "CH", 16, 0, OwnData(node, kMetaDescription),
                     kMetaDescription);
  sheet->AddVariable(TranslateText("S/N or Id code"), std::string("U:") + kClassId, 12, 0,
                     OwnData(node, kMetaPhysicalId), kMetaPhysicalId);
  const std::string systemAddress = TranslateText("System Address");
  sheet->AddVariable(systemAddress, "IT", 5, 2, OwnData(node, systemAddress), "");
  AddRelayRows(*sheet, node);
  sheet->AddVariable(TranslateText("References"), "F:1", 0, 2, "", "");
  sheet->AddVariable(TranslateText("SW version"), "CH", 12, 2, OwnData(node, kMetaSW), kMetaSW);
  if (main->GetLoginMode() == lmDebug) {
    const int first = sheet->Count();
    ::AddDiagnosticRows(*sheet, node);
    // These rows are keyed by their own names.
    for (int index = first; index < sheet->Count(); ++index) {
      TDeviceVariable* row = sheet->GetVariable(index);
      row->Key = row->Name;
    }
  }
  return true;
}

bool ValidateDataSheet(TTreeNode* node) {
  TDeviceData* sheet = MainInterface()->GetDeviceData(node);
  if (!sheet) return false;
  static constexpr const char* kMessages[3] = {"Relay AUX 1 is not a valid range",
                                               "Relay AUX 2 is not a valid range",
                                               "Relay AUX 3 is not a valid range"};
  bool valid = true;
  for (int relay = 0; relay < 3; ++relay) {
    const std::string firstText = sheet->GetValueText(TranslateText(kRelays[relay].FirstCaption));
    const std::string lastText = sheet->GetValueText(TranslateText(kRelays[relay].LastCaption));
    const int first = DecimalOrZero(firstText);
    const int last = lastText == "0" || DecimalOrZero(lastText) != 0 ? DecimalOrZero(lastText) : -1;
    if (first > last) {
      ShowPlainMessage(kMessages[relay]);
      valid = false;
    }
  }
  return valid;
}

// The "References" button row (button 1): only a right click that carries
// the host's button marker with the shift state of a button row acts. The
// dialog only shows; the sheet and the node stay as they were. Answers 0.
int OnDataSheetButton(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* click = static_cast<const TNodeClickRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !click || !click->Shift || click->Button != mbRight) return 0;
  if (*click->Shift != kDataSheetButtonShift || click->X != kDataSheetButtonMarker || click->Y != 1) return 0;
  std::string trace = kClassId;
  trace += ": references of ";
  trace += PhysicalIdOf(node);
  DebugOutput(trace.c_str());
#if defined(CORVIDA_FARSEL_DIALOGS)
  ShowReferences(*main, node);
#endif
  return 0;
}

}  // namespace farsel
