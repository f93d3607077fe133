// The building wizards: dropping a Garvo block or a Zq block builds a whole
// branch (copies of the block, each with its users group, its calls and a
// receiving device per call; a Zq block also an entry plate with its entry
// panels). Every node is made by its class's plug-in exactly as a user's
// drop would make it. The numbers come from the value-and-device dialog,
// reached through TWizardDialog so that the logic runs without windows.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TMainInterfaceImpl;
class TTreeNode;
struct TDragAndDropState;

// Wizard names as the plug-ins answer them in "$$InsertWizard".
inline constexpr char kWizardGarvo[] = "WizardGarvo";
inline constexpr char kWizardZq[] = "WizardZq";

// Class identifiers the wizards make.
inline constexpr char kClassUsers[] = "USERS";
inline constexpr char kClassUser[] = "USER";
inline constexpr char kClassBlockZq[] = "BLOCKZq";
inline constexpr char kClassPlateZq[] = "PLATEZq";
inline constexpr char kClassEntryPanel[] = "Simbra";

// The value-and-device dialog in its two wizard layouts. Each shows itself
// modally and answers true for OK; only then are the outputs written (see
// the window's documentation). `templateNode` is the node whose accepted
// device types fill the derived-device list; `derived` goes in as a list
// position and comes out as a device-type registry index, or -1 for none.
// Unticked counts come out as -1. An OK that cannot name a derived type
// throws std::runtime_error.
class TWizardDialog {
 public:
  virtual ~TWizardDialog() = default;
  virtual bool ExecuteGarvo(const std::string& copiesPrompt, int& copies, int& derived,
                            TTreeNode* templateNode, const std::string& derivedPrompt,
                            std::string& callDescription, std::string& callCode, int& calls,
                            const std::string& callsPrompt, std::string& blockDescription) = 0;
  virtual bool ExecuteZq(const std::string& copiesPrompt, int& copies, int& derived, TTreeNode* templateNode,
                         const std::string& derivedPrompt, int& entries, const std::string& entriesPrompt,
                         int& calls, const std::string& callsPrompt) = 0;
};

class TWizard {
 public:
  // `host` gives the registry, the tree queries and the shell state;
  // `dialog` asks the numbers. Both outlive the object.
  TWizard(TMainInterfaceImpl& host, TWizardDialog& dialog) : host_(host), dialog_(dialog) {}

  // Stores `state` and runs the wizard `name`; returns 1. An empty name runs
  // nothing and returns 1; an unknown name writes "Errore: TWizard::Play:
  // wizard sconosciuto: <name>" to the debug output and returns 0.
  int Play(const std::string& name, TDragAndDropState* state);

  // The two wizards; a null state throws std::logic_error("DragAndDrop !=
  // NULL"). Both end with the state's Kind at 0 and the normal cursor, and
  // show "Insert operation failed. Check and repeat." when the insertion
  // failed.
  void PlayGarvo();
  void PlayZq();

 private:
  struct Made {
    TTreeNode* Node = nullptr;
    bool Failed = false;
  };
  // Makes a node of `classId` under `parent` through that class's plug-in
  // (evDragDrop answered directly); the node made is the last added node.
  Made MakeNode(const std::string& classId, const std::string& description, const std::string* physicalId,
                TTreeNode* parent);
  // Makes a device from the dropped record.
  Made MakeDropped();
  // True when the plug-in of `classId` accepts it under `parent`.
  bool Accepts(const std::string& classId, TTreeNode* parent);
  // Removes `node` through its plug-in (evNodeRemove), when it still exists.
  void RemoveNode(TTreeNode* node);
  // Removes the nodes under construction, innermost first.
  void RemoveBuilding();
  // The dropped plug-in's answer to `name` (asked without a node), or the
  // translated `fallback` when that is empty.
  std::string DroppedPrompt(const char* name, const char* fallback);
  // Makes the first device and the two templates; false when one failed.
  bool OpenWizard(TTreeNode*& first, TTreeNode*& usersTemplate, TTreeNode*& userTemplate);
  void CloseWizard(bool failed);
  // A derived device under `parent`, when one was chosen; failure when the
  // plug-in failed.
  bool MakeDerived(int derived, TTreeNode* parent);
  // The description of type `classId` in TipiDispositivo ("" when none).
  std::string TypeDescription(const std::string& classId);
  bool RunGarvo();
  bool RunZq();
  // Runs one wizard's `run`; what throws removes the nodes under
  // construction; then the wizard is closed.
  void PlayWith(bool (TWizard::*run)());

  TMainInterfaceImpl& host_;
  TWizardDialog& dialog_;
  TDragAndDropState* state_ = nullptr;
  // Ids of the nodes the wizard is building, outermost first.
  std::vector<std::uint64_t> building_;
};

// The setting "MaxCallsPerBlock" as a number; 1000 when missing or not a number.
int MaxCallsPerBlock();
