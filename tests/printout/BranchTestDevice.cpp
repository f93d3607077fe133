// DllBranchTestDevice: a plug-in library for the printout and wizard tests.
// One library serves every class of a small building branch: the plant's
// root "SITE", the blocks under it
// "GARVO" and "BLOCKZq", the users group "USERS", the call "USER", the
// receiver "RECV" (the only type accepted under a call), the Zq entry plate
// "PLATEZq" and its entry panels "Simbra" (at most three per plate). Each
// node keeps a row in table BranchDevice. On the print events a node writes
// its text as the title, indented by its level (8 pixels a level + 10); the
// detailed print adds its class and value as the body; a node whose text
// begins with "silent" writes nothing.
#include <string>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/frame/PluginFrame.h"
#include "tests/support/testplugin/TestPlugin.h"

namespace {

constexpr char kDataTable[] = "BranchDevice";
constexpr int kMaxPanelsPerPlate = 3;

int CountChildren(TTreeNode* node, const std::string& classId) {
  int count = 0;
  for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (ClassOf(child) == classId) ++count;
  }
  return count;
}

bool Accepts(const std::string& classId, TTreeNode* parent) {
  const std::string parentClass = ClassOf(parent);
  if (classId == "SITE") return parent == nullptr;
  if (classId == "GARVO" || classId == "BLOCKZq") return parentClass == "SITE";
  if (classId == "USERS") return parentClass == "GARVO" || parentClass == "BLOCKZq";
  if (classId == "USER") return parentClass == "USERS";
  if (classId == "RECV") return parentClass == "USER";
  if (classId == "PLATEZq") return parentClass == "BLOCKZq" && CountChildren(parent, "PLATEZq") == 0;
  if (classId == "Simbra") return parentClass == "PLATEZq" && parent->Count() < kMaxPanelsPerPlate;
  return false;
}

int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  auto* drop = static_cast<TAcceptDropRecord*>(record);
  return drop && drop->Class && Accepts(*drop->Class, drop->Parent) ? 1 : 0;
}

int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  AddDroppedDevice(static_cast<TDragDropRecord*>(record), kDataTable, nullptr);
  return 0;
}

int OnPrint(TTreeNode* self, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  if (!self || !print || self->Text().rfind("silent", 0) == 0) return 0;
  *print->Indent = self->Level() * 8 + 10;
  *print->Title = self->Text();
  if (code == evNodePrintDetail) {
    // Lines end as the product's plug-ins end them: line feed, carriage return.
    *print->Body = "Class " + ClassOf(self) + "\n\rValue " + MainInterface()->GetRecord(self, "CfgValue") +
                   "\n\rLines " + MainInterface()->GetRecord(self, "CfgLines");
  }
  return 0;
}

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},          {evDragDrop, OnDragDrop},
    {evNodePrintDetail, OnPrint},          {evNodePrint, OnPrint},
    {evNodeRemove, DeleteNodeWithSubtree},
};

constexpr TVariableRow kVariables[] = {
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerText, .Text = "How many blocks ?"},
    {.Name = kMetaSubnodePrompt, .Get = AnswerText, .Text = ""},
    {.Name = kMetaAVLines, .Get = FieldValue, .Set = WriteField, .Field = "CfgLines"},
    {.Match = TNameMatch::Caption,
     .Name = "Block user call code",
     .Get = FieldValue,
     .Set = WriteField,
     .Field = "CfgValue"},
};

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = "Branch",
      .Handlers = kHandlers,
      .Variables = kVariables,
  };
  return parameters;
}
