// A stub host with a small plant tree whose nodes answer "$$ClassId" and
// "$$Address", for the data sheet's tests. Header only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/StubMainInterface.h"

class TreeMain : public TStubMain {
 public:
  TTreeNodes tree;
  std::vector<std::unique_ptr<TTreeNodeDeviceData>> records;
  std::map<TTreeNode*, std::string> addresses;

  // A node of `classId` with the call address `address`, under `parent` or at
  // the top.
  TTreeNode* Add(TTreeNode* parent, const std::string& text, const std::string& classId,
                 const std::string& address) {
    records.push_back(std::make_unique<TTreeNodeDeviceData>());
    records.back()->ProgramId = classId;
    TTreeNode* node = parent ? tree.AddChild(parent, text, records.back().get())
                             : tree.Add(nullptr, text, records.back().get());
    addresses[node] = address;
    return node;
  }
  TTreeNode* GetRootNode() override { return tree.GetFirstNode(); }
  TTreeNode* GetParent(TTreeNode* node) override { return node ? node->Parent() : nullptr; }
  std::string GetData(TTreeNode* node, const std::string& name) override {
    if (name == "$$ClassId") return static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId;
    if (name == "$$Address") return addresses[node];
    return {};
  }
};
