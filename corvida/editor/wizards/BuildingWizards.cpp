// The building wizards: the Garvo block and the Zq block.
#include "corvida/editor/wizards/BuildingWizards.h"

#include <charconv>
#include <stdexcept>

#include "corvida/plant/AddressAllocation.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"

namespace {

// Builds a branch of plant nodes from one drop by sending drop events straight to the plug-ins.
// Play picks a wizard and PlayWith runs it: the run first makes one real block with a users group
// and a user as templates, shows the dialog on them, removes the templates and then builds the
// copies asked for. Ids of the nodes under construction are kept in building_, outermost first. A
// run that throws has those nodes removed, while one that returns false keeps what it has made;
// CloseWizard then resets the drag state and the cursor.
bool ParseInt(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  // The whole text must be used up: "250" is accepted, while "250x", "+" and a number beyond the
  // int range are refused.
  return first != last && result.ec == std::errc() && result.ptr == last;
}

}  // namespace

int MaxCallsPerBlock() {
  int value = 0;
  return ParseInt(ReadIniString(kMaxCallsPerBlockKey), value) ? value : 1000;
}

// The result tells only whether the name was known: a wizard whose insertion failed still returns
// 1, the user having seen the message.
int TWizard::Play(const std::string& name, TDragAndDropState* state) {
  state_ = state;
  if (name.empty()) return 1;
  if (name == kWizardGarvo) {
    PlayGarvo();
    return 1;
  }
  if (name == kWizardZq) {
    PlayZq();
    return 1;
  }
  DebugOutput(("Errore: TWizard::Play: wizard sconosciuto: " + name).c_str());
  return 0;
}

namespace {

// Sends evDragDrop straight to `plugin` and takes the node it added. A
// plug-in that takes `physicalId` for its device empties it.
template <class Queries>
TTreeNode* DropThrough(TDeviceInterface* plugin, Queries& queries, const std::string& classId,
                       const std::string& description, std::string* physicalId, TTreeNode* parent,
                       bool& failed) {
  failed = true;
  if (!plugin) return nullptr;
  // Cleared before the event so that a node left from an earlier drop can't be taken for the one
  // this plug-in makes.
  queries.ClearLastAddedNode();
  TDragDropRecord record{&classId, &description, physicalId, parent};
  // For evDragDrop the answer 0 means success.
  const int answer = plugin->HandleEvent(nullptr, nullptr, evDragDrop, &record);
  TTreeNode* node = queries.LastAddedNode();
  queries.ClearLastAddedNode();
  // A plug-in that answered success but made no node leaves nothing to build on.
  failed = answer != 0 || node == nullptr;
  return node;
}

}  // namespace

TWizard::Made TWizard::MakeNode(const std::string& classId, const std::string& description,
                                const std::string* physicalId, TTreeNode* parent) {
  TDeviceInfo* info = host_.Registry().Find(classId);
  std::string id = physicalId ? *physicalId : std::string();
  // The plug-in gets a copy of the identifier, so the caller's text stays as it was even when the
  // plug-in empties it.
  Made made;
  made.Node = DropThrough(info ? info->Interface : nullptr, host_.Queries(), classId, description,
                          physicalId ? &id : nullptr, parent, made.Failed);
  // Recorded even when Failed is set, so that a node added by a plug-in that then answered failure
  // is removed too if the run throws.
  if (made.Node) building_.push_back(made.Node->Id());
  return made;
}

// The dropped identifier serves one device: the plug-in that takes it
// empties the drag state's text, so that the wizard's further copies get
// virtual identifiers.
TWizard::Made TWizard::MakeDropped() {
  std::string* physicalId = state_->PhysicalId.empty() ? nullptr : &state_->PhysicalId;
  Made made;
  made.Node = DropThrough(state_->Interface, host_.Queries(), state_->ProgramId, state_->Description,
                          physicalId, state_->Target, made.Failed);
  if (made.Node) building_.push_back(made.Node->Id());
  return made;
}

bool TWizard::Accepts(const std::string& classId, TTreeNode* parent) {
  TDeviceInfo* info = host_.Registry().Find(classId);
  if (!info || !info->Interface) return false;
  TAcceptDropRecord record{&classId, parent};
  // Here a nonzero answer means yes, the reverse of evDragDrop, where 0 is the good answer.
  return info->Interface->HandleEvent(nullptr, nullptr, evAcceptDrop, &record) != 0;
}

void TWizard::RemoveNode(TTreeNode* node) {
  TTreeNodes* tree = host_.Shell().PlantTree();
  if (!node || !tree || tree->FindById(node->Id()) != node) return;
  host_.PostEventExtended(nullptr, evNodeRemove, nullptr, node, 0);
}

// Works with ids looked up afresh, so a node that has already left the tree is skipped instead of
// being reached through an old pointer. Each id is taken off the list before its event is sent,
// and without a plant tree the list is just emptied.
void TWizard::RemoveBuilding() {
  TTreeNodes* tree = host_.Shell().PlantTree();
  while (!building_.empty()) {
    const std::uint64_t id = building_.back();
    building_.pop_back();
    if (TTreeNode* node = tree ? tree->FindById(id) : nullptr) {
      host_.PostEventExtended(nullptr, evNodeRemove, nullptr, node, 0);
    }
  }
}

std::string TWizard::DroppedPrompt(const char* name, const char* fallback) {
  std::string prompt = state_->Interface ? state_->Interface->GetData(nullptr, name) : std::string();
  return prompt.empty() ? Translate(fallback) : prompt;
}

// The three nodes are nested, each the parent of the next, so the first failure ends the work.
// What was made up to then is already in building_, and the caller throws to have it removed.
bool TWizard::OpenWizard(TTreeNode*& first, TTreeNode*& usersTemplate, TTreeNode*& userTemplate) {
  const Made device = MakeDropped();
  first = device.Node;
  if (device.Failed) return false;
  const Made users = MakeNode(kClassUsers, kClassUsers, nullptr, first);
  usersTemplate = users.Node;
  if (users.Failed) return false;
  const Made user = MakeNode(kClassUser, kClassUser, nullptr, usersTemplate);
  userTemplate = user.Node;
  return !user.Failed;
}

void TWizard::CloseWizard(bool failed) {
  // Only forgets the ids; the nodes themselves stay in the plant.
  building_.clear();
  if (failed) ShowMessage(Translate("Insert operation failed. Check and repeat."));
  state_->Kind = ddkNone;
  host_.Shell().SetHourglassCursor(false);
}

bool TWizard::MakeDerived(int derived, TTreeNode* parent) {
  // -1 means that no receiver was chosen, which counts as success.
  if (derived < 0) return true;
  TDeviceRegistry& registry = host_.Registry();
  TDeviceInfo* info = registry.Item(derived);
  if (!info) return false;
  TDeviceInterface* plugin = info->Interface;
  bool failed = true;
  // The node made here is not entered in building_, so the user above it stays the last id there
  // and the callers' pop_back takes off the right one.
  DropThrough(plugin, host_.Queries(), registry.ProgramId(derived), info->Description, nullptr, parent,
              failed);
  return !failed;
}

std::string TWizard::TypeDescription(const std::string& classId) {
  TQuery query("SELECT TipDspDescrizione FROM TipiDispositivo WHERE DspProgramId = :id",
               host_.GetDatabaseName());
  query.ParamByName("id").SetAsString(classId);
  query.Open();
  std::string description = query.Eof() ? std::string() : query.FieldByName("TipDspDescrizione").AsString();
  query.Close();
  return description;
}

void TWizard::PlayGarvo() { PlayWith(&TWizard::RunGarvo); }

void TWizard::PlayZq() { PlayWith(&TWizard::RunZq); }

void TWizard::PlayWith(bool (TWizard::*run)()) {
  // Checked before the try block: without a drag state there is nothing CloseWizard could reset,
  // so this exception goes to the caller.
  if (!state_) throw std::logic_error("DragAndDrop != NULL");
  bool failed = false;
  try {
    // False from the run becomes a failure without any removal; only an exception leads to
    // RemoveBuilding.
    failed = !(this->*run)();
  } catch (const std::exception&) {
    RemoveBuilding();
    failed = true;
  }
  CloseWizard(failed);
}

// Answers false when the insertion failed; throws to have the nodes under
// construction removed.
bool TWizard::RunGarvo() {
  building_.clear();
  const std::string copiesPrompt = DroppedPrompt(kMetaMultipleCopiesPrompt, "How many copies ?");
  const std::string derivedPrompt = DroppedPrompt(kMetaSubnodePrompt, "Add receiver");
  TTreeNode* first = nullptr;
  TTreeNode* usersTemplate = nullptr;
  TTreeNode* userTemplate = nullptr;
  // Throwing instead of returning false has the block and any template already made removed again.
  if (!OpenWizard(first, usersTemplate, userTemplate)) throw std::runtime_error("template");
  host_.Queries().ClearLastAddedNode();

  int copies = 1;
  int calls = 1;
  int derived = 0;
  std::string callDescription;
  std::string callCode;
  std::string blockDescription;
  const bool ok =
      dialog_.ExecuteGarvo(copiesPrompt, copies, derived, userTemplate, derivedPrompt, callDescription,
                           callCode, calls, Translate("How many calls ?"), blockDescription);
  const int maxCalls = MaxCallsPerBlock();
  // Unticked calls (-1) make no calls, so they never exceed the maximum.
  if (calls > 0 && static_cast<long long>(calls) * copies > maxCalls) {
    ShowMessage(Translate("Number of calls bigger than its maximum") + " (" + std::to_string(maxCalls) + ")",
                Translate("Error"), MsgIcon::Error);
    throw std::runtime_error("MaxCallsPerBlock");
  }
  // The templates served only the dialog. The user goes before the group that holds it.
  RemoveNode(userTemplate);
  RemoveNode(usersTemplate);
  // Drops the ids of the two removed templates and leaves the block alone in the list.
  building_.assign(1, first->Id());
  host_.Shell().SetHourglassCursor(true);
  if (!ok) {
    RemoveBuilding();
    // Cancelling is no failure: the block is taken out again and no message appears.
    return true;
  }

  // The calls are named as the installer typed them; with nothing typed,
  // "Calls".
  const std::size_t typed = callDescription.find_first_not_of(" \t");
  // Blanks and tabs are cut from both ends only, so "  Flat  bell " becomes "Flat  bell".
  const std::string callName =
      typed == std::string::npos
          ? Translate("Calls")
          : callDescription.substr(typed, callDescription.find_last_not_of(" \t") - typed + 1);
  int made = 0;
  for (int n = 1; n <= copies; ++n) {
    // Forgets the copy before this one, so an exception from here on removes only the copy in
    // progress and the finished ones stay.
    building_.clear();
    TTreeNode* device = first;
    // The first copy is the block that was made before the dialog; only the second and later ones
    // are dropped anew.
    if (n > 1) {
      const Made another = MakeDropped();
      if (another.Failed) return false;
      device = another.Node;
    }
    building_.assign(1, device->Id());
    // A typed description "Stair " names the second copy "Stair 2".
    host_.SetData(device, kMetaDescription, blockDescription + std::to_string(n));
    // With calls unticked (-1) or 0 the copy gets no users group at all.
    if (calls > 0) {
      const Made users = MakeNode(kClassUsers, Translate("Users"), nullptr, device);
      if (users.Failed) return false;
      for (int m = 1; m <= calls; ++m) {
        const Made user = MakeNode(kClassUser, callName, nullptr, users.Node);
        if (user.Failed) return false;
        if (!MakeDerived(derived, user.Node)) return false;
        // The call code is the typed text, the copy's number and the call's number: "A" gives
        // "A23" for the third call of the second copy.
        host_.SetData(user.Node, Translate("Block user call code"),
                      callCode + std::to_string(n) + std::to_string(m));
        // This user is finished; the list is back to the block and its users group, ready for the
        // next call.
        building_.pop_back();
      }
    }
    ++made;
  }
  // Copies of -1 skip the loop, and 0 >= -1 makes that a success with the one dropped block left
  // in place.
  return made >= copies;
}

bool TWizard::RunZq() {
  building_.clear();
  const std::string copiesPrompt = DroppedPrompt(kMetaMultipleCopiesPrompt, "How many copies ?");
  const std::string derivedPrompt = DroppedPrompt(kMetaSubnodePrompt, "Add receiver");
  TTreeNode* first = nullptr;
  TTreeNode* usersTemplate = nullptr;
  TTreeNode* userTemplate = nullptr;
  if (!OpenWizard(first, usersTemplate, userTemplate)) throw std::runtime_error("template");
  host_.Queries().ClearLastAddedNode();

  int copies = 1;
  int calls = 1;
  int entries = 1;
  int derived = 0;
  const bool ok =
      dialog_.ExecuteZq(copiesPrompt, copies, derived, userTemplate, derivedPrompt, entries,
                        Translate("How many Simbra entry panels ?"), calls, Translate("How many calls ?"));
  RemoveNode(userTemplate);
  RemoveNode(usersTemplate);
  building_.assign(1, first->Id());
  host_.Shell().SetHourglassCursor(true);
  // Cancelling removes the block and counts as success, so no message is shown.
  if (!ok) {
    RemoveBuilding();
    return true;
  }

  // The type descriptions are read once here, ahead of the loop, and serve as node texts in each
  // copy.
  const std::string plateDescription = TypeDescription(kClassPlateZq);
  const std::string usersDescription = TypeDescription(kClassUsers);
  const std::string userDescription = TypeDescription(kClassUser);
  // A failure is only noted and the remaining copies are still tried, whereas the Garvo run stops
  // at its first failure.
  bool failed = false;
  for (int n = 1; n <= copies; ++n) {
    building_.clear();
    TTreeNode* block = first;
    if (n > 1) {
      // The target is asked again before each further copy, since the copies already placed may
      // have changed its answer.
      if (!Accepts(kClassBlockZq, state_->Target)) {
        failed = true;
        continue;
      }
      const Made another = MakeDropped();
      if (another.Failed) {
        failed = true;
        continue;
      }
      block = another.Node;
    }
    building_.assign(1, block->Id());

    if (entries > 0) {
      if (!Accepts(kClassPlateZq, block)) {
        // A copy without its plate still gets its calls below.
        failed = true;
      } else if (const Made plate = MakeNode(kClassPlateZq, plateDescription, nullptr, block); plate.Failed) {
        failed = true;
      } else {
        // The panels share one plate: 3 entries give one plate with three panels under it.
        for (int e = 0; e < entries; ++e) {
          if (!Accepts(kClassEntryPanel, plate.Node)) {
            failed = true;
            break;
          }
          const Made panel = MakeNode(kClassEntryPanel, kClassEntryPanel, nullptr, plate.Node);
          if (panel.Failed) {
            failed = true;
            break;
          }
          building_.pop_back();
        }
        // Takes off the plate, and a failed panel's id if one was left, so that the calls are
        // built with only the block in the list.
        building_.resize(1);
      }
    }

    if (calls > 0) {
      const Made users = MakeNode(kClassUsers, usersDescription, nullptr, block);
      if (users.Failed) {
        failed = true;
        // Without a users group there is nowhere to put the calls, so the work goes on with the
        // next copy.
        continue;
      }
      for (int m = 0; m < calls; ++m) {
        if (!Accepts(kClassUser, users.Node)) {
          failed = true;
          break;
        }
        const Made user = MakeNode(kClassUser, userDescription, nullptr, users.Node);
        // The receiver is tried only when the user was made, because it goes under that node.
        if (user.Failed || !MakeDerived(derived, user.Node)) {
          failed = true;
          break;
        }
        building_.pop_back();
      }
    }
  }
  return !failed;
}
