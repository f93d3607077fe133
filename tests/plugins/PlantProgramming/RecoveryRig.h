// What the recover command needs around it in a test or benchmark over the
// simulated bus: the scan's window, the plant editor as the working tree and
// the window's status text. Header only; link corvida-editor and
// corvida-sync.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "corvida/sync/recovery/PlantRecovery.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"

namespace recovery_rig {

// The scan's window: nothing to show; each label goes to `OnLabel`.
class NoScanView : public TWaitServicePinView {
 public:
  void ShowLabelText(const std::string& text) override {
    if (OnLabel) OnLabel(text);
  }
  std::function<void(const std::string&)> OnLabel;
  void ShowModeless() override {}
  void EndModalWait(bool) override {}
  void TurnButtonIntoOk() override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
};

// The plant editor as the recovery's working tree, as the editor window
// gives it: the flat tree of physical devices, and a device read through its
// plug-in with the device's messages routed to its node.
class EditorRecoveryTree : public recovery::TRecoveryTree {
 public:
  EditorRecoveryTree(TPlantEditor& editor, TFrmSincronizzazione& form) : editor_(editor), form_(form) {}
  std::vector<TTreeNode*> LoadPhysicalDevices(int plantCode) override {
    editor_.LoadPhysicalDevices(plantCode);
    std::vector<TTreeNode*> nodes;
    TTreeNode* root = editor_.Tree().GetFirstNode();
    for (TTreeNode* n = root ? root->GetFirstChild() : nullptr; n != nullptr; n = n->GetNextSibling())
      nodes.push_back(n);
    return nodes;
  }
  bool ReadDevice(TTreeNode* node) override {
    static_cast<TTreeNodeDeviceData*>(node->Data())->State = "M";
    const bool scanning = form_.ServicePinMode;
    form_.ServicePinMode = false;
    DeviceCommandState().ProgrammingNode = node;
    const bool ok = editor_.Host().PostEventExtended(nullptr, evReadDevice, nullptr, node, 0) != 0;
    DeviceCommandState().ProgrammingNode = nullptr;
    form_.ServicePinMode = scanning;
    return ok;
  }

 private:
  TPlantEditor& editor_;
  TFrmSincronizzazione& form_;
};

// The window around the recovery: the status text kept.
class StatusUi : public recovery::TRecoveryUi {
 public:
  void SetStatusText(const std::string& text) override { Status = text; }
  void AppendStatusText(const std::string& text) override { Status += text; }
  bool KeepGoing() override { return true; }
  int AskUserCount(int count) override { return count; }
  std::string Status;
};

}  // namespace recovery_rig
