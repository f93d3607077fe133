// DllKemra, the plug-in of the multi-user push-button interface: the parts
// its units share, and the library's event table and parameters for the
// plug-in frame.
#include <cstdio>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {

// Compares one whole entry per pass, so "Solk" matches its own entry and not the start of
// "Solkana", and "Orsa" matches nothing. The test for an empty class keeps it from matching an
// empty entry, such as a doubled semicolon would leave.
bool IsCompatibleReceiver(const std::string& classId) {
  const std::string list = kCompatibleReceivers;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, classId) == 0 && !classId.empty()) return true;
    // Steps past the semicolon. After the last entry this gives the list's size plus one, which
    // ends the loop.
    start = end + 1;
  }
  return false;
}

namespace {

// Pads to two digits, so key 7 gives "CfgAddressKey07" and key 64 "CfgAddressKey64". The names
// must match the table's columns exactly.
std::string Numbered(const char* prefix, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d", prefix, number);
  return text;
}

}  // namespace

std::string KeyField(int key) { return Numbered("CfgAddressKey", key); }
std::string ButtonField(int button) { return Numbered("CfgIntercomm", button); }

// The number must come last in the translated format, as the text before '%' is the prefix and
// exactly two characters may follow it. With the prefix "User " and a highest of 64, "User 07"
// gives 7, "User 7" fails on length and "User 65" is out of range.
int CaptionNumber(const std::string& name, const char* format, int highest) {
  const std::string translated = TranslateFormatText(format);
  const std::string prefix = translated.substr(0, translated.find('%'));
  if (name.size() != prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const int number = DecimalOrZero(name.substr(prefix.size()));
  return number >= 1 && number <= highest ? number : 0;
}

// A node without device data answers false, and callers then treat it as a unit.
bool IsReceiverSide(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data && data->ProgramId == kReceiverSideClass;
}

// Asks this library's own frame object instead of going through the host.
std::string OwnData(TTreeNode* node, const std::string& name) {
  TPluginFrame* self = PluginInterface();
  return self ? self->GetData(node, name) : std::string();
}

namespace {

// One table serves both device types; handlers tell them apart at run time, as OnAcceptDrop does
// by the record's class.
constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeCustomized, OnNodeCustomized},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, IgnoreEvent},
    {evNodeRemove, OnNodeRemove},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, RefuseReadDevice},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, IgnoreEvent},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace kemra

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = kemra::kModelWord,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ChangeToUnheldPhysicalId,
      .Handlers = kemra::kHandlers,
      .Variables = kemra::KemraVariables(),
  };
  return parameters;
}

// ClassId is the unit's class even though receiver sides carry "Kemra.O", so BuildDataSheet asks
// IsReceiverSide which type it has.
const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = kemra::kModelWord,
      .BuildDataSheet = kemra::BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
  };
  return hooks;
}
