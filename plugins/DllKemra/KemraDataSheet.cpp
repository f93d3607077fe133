// The interface's data sheet: description and identifier, the keys (64 of a
// unit, editable, each a user below it; the one of a receiver side, shown
// only) and the ten push buttons, shown only since the tree decides them.
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {
namespace {

// The hourglass while the sheet is built, the default cursor again when the
// object goes, also when an error leaves early.
class THourglass {
 public:
  THourglass() { MainInterface()->UserInterfaceCommand(uicSetCursor, "HG"); }
  ~THourglass() { MainInterface()->UserInterfaceCommand(uicSetCursor, "D"); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

constexpr char kUnitKeyChoice[] = "C:.,USER,$$AddressVyr";
constexpr char kReceiverSideKeyChoice[] = "C:*,USER,$$AddressVyr";
constexpr int kKeyLength = 5;
constexpr int kButtonLength = 5;
constexpr std::uint8_t kEditable = 0;
constexpr std::uint8_t kShownOnly = 2;

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedDataSheet(node);
  if (!sheet) return false;
  TMainInterface* main = MainInterface();
  THourglass hourglass;
  sheet->AddVariable(TranslateText("Description"), "CH", 16, kEditable, OwnData(node, kMetaDescription),
                     kMetaDescription);
  sheet->AddVariable(TranslateText("S/N or Id code"), "U:Kemra.U;Kemra.O", 12, kEditable,
                     OwnData(node, kMetaPhysicalId), kMetaPhysicalId);
  const bool receiverSide = IsReceiverSide(node);
  const int keys = receiverSide ? 1 : kKeyCount;
  for (int key = 1; key <= keys; ++key) {
    sheet->AddVariable(FormatTranslated(kKeyCaptionFormat, key),
                       receiverSide ? kReceiverSideKeyChoice : kUnitKeyChoice, kKeyLength,
                       receiverSide ? kShownOnly : kEditable, main->GetRecord(node, KeyField(key)),
                       KeyField(key));
  }
  const std::string buttonType = "P:" + TranslateText(kButtonList);
  for (int button = 1; button <= kButtonCount; ++button) {
    const std::string stored = main->GetRecord(node, ButtonField(button));
    sheet->AddVariable(FormatTranslated(kButtonCaptionFormat, button), buttonType, kButtonLength, kShownOnly,
                       stored != "0" ? "True" : "False", ButtonField(button));
  }
  if (main->GetLoginMode() == lmDebug) AddDiagnosticRows(*sheet, node);
  return true;
}

}  // namespace kemra
