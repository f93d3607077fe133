// Who may acknowledge a preset (PresetAcknowledgers.h).
#include "corvida/plant/PresetAcknowledgers.h"

#include <cctype>

#include "corvida/plant/AddressAllocation.h"
#include "corvida/plant/DatabaseFolder.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"

namespace {

constexpr std::size_t kZqIdDigits = 8;
constexpr std::size_t kNeuronIdDigits = 12;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

const TTreeNodeDeviceData* RecordOf(const TTreeNode* node) {
  return static_cast<const TTreeNodeDeviceData*>(node->Data());
}

// The first node in tree order whose identifier is `id` (upper case).
const TTreeNode* NodeHolding(const TTreeNodes& tree, const std::string& id) {
  for (const TTreeNode* node = tree.GetFirstNode(); node; node = node->GetNext()) {
    const TTreeNodeDeviceData* record = RecordOf(node);
    if (record && record->PhysicalId.size() == id.size() && Upper(record->PhysicalId) == id) return node;
  }
  return nullptr;
}

// The Neuron identifier of the block controller nearest above `node`; empty
// when there is none, or when it has no real identifier yet.
std::string ServingController(const TTreeNode* node) {
  for (const TTreeNode* above = node->Parent(); above; above = above->Parent()) {
    const TTreeNodeDeviceData* record = RecordOf(above);
    if (!record || record->ProgramId != kBlockControllerClass) continue;
    const std::string id = Upper(record->PhysicalId);
    return id.size() == kNeuronIdDigits && IsDeviceIdFormat(id) ? id : std::string();
  }
  return {};
}

}  // namespace

TPresetAcknowledgers PresetAcknowledgers(const TTreeNodes* tree, const std::string& hexMessage) {
  TPresetAcknowledgers from;
  if (hexMessage.size() < 2 + kZqIdDigits) return from;
  for (std::size_t digits : {kNeuronIdDigits, kZqIdDigits}) {
    if (hexMessage.size() < 2 + digits) continue;
    const std::string id = Upper(hexMessage.substr(2, digits));
    const TTreeNode* node = tree ? NodeHolding(*tree, id) : nullptr;
    if (!node) continue;
    from.Device = id;
    if (digits == kZqIdDigits) from.Controller = ServingController(node);
    return from;
  }
  from.Device = Upper(hexMessage.substr(2, kZqIdDigits));
  from.Held = false;
  return from;
}
