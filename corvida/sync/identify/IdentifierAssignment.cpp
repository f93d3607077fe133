// Identifier assignment without a window; see IdentifierAssignment.h.
#include "corvida/sync/identify/IdentifierAssignment.h"

#include <algorithm>
#include <stdexcept>

#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "platform/TextFunctions.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// Reads one plant's collected rows, puts them in list order and writes a chosen one into a tree
// node. Both readers pass their statement and bound values to one helper, which drops identifiers
// holding "$" and closes the query again. The list order rests on a three-way comparison of two
// devices, which the sort turns into a strict less-than. An assignment reads the node's old
// identifier, sets the new one and only then posts the event. Nothing is kept here between calls.
constexpr char kCollectedDevicesSql[] =
    "SELECT DspCodice, DspNeuronId, DspProgramId, DspDescrizione FROM Dispositivi "
    "WHERE ImpCodice = :plant AND DspStato = :state AND DspProgramId = :type";
constexpr char kAllCollectedDevicesSql[] =
    "SELECT DspCodice, DspNeuronId, DspProgramId, DspDescrizione FROM Dispositivi "
    "WHERE ImpCodice = :plant AND DspStato = :state ORDER BY DspCodice";

// A program identifier reported by the device, as the collects store it in
// the description; its last characters are the device's software text.
constexpr std::size_t kReportedProgramIdLength = 8;
constexpr std::size_t kSoftwareTextLength = 3;

// Only A to Z are folded; a byte above 127, such as an accented letter, keeps its value and sorts
// after the ASCII letters.
unsigned char FoldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// The text of `device` that the order `devicesOrder` sorts by.
const std::string& SortText(const TCollectedDevice& device, int devicesOrder) {
  switch (devicesOrder) {
    case doByIdentifier:
      return device.PhysicalId;
    case doByType:
      return device.ProgramId;
    case doByDescription:
      return device.Description;
    default:
      return device.Code;
  }
}

// Device numbers are whole numbers and sort as numbers, so that 9 comes
// before 10; a number that does not read as one sorts as text.
int CompareCodes(const std::string& a, const std::string& b) {
  int x = 0;
  int y = 0;
  // Both codes must read as numbers to be compared as such. The result comes from comparisons,
  // since x - y could overflow for codes of opposite sign.
  if (TryStrToInt(a, x) && TryStrToInt(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
  return CompareListTexts(a, b);
}

// The rows of `sql` (bound with `params`) as collected devices, leaving out
// virtual identifiers; none when the query cannot be opened (the host has
// said so).
std::vector<TCollectedDevice> ReadCollected(TMainInterfaceImpl& host, const char* sql,
                                            const TQueryParamValues& params) {
  std::vector<TCollectedDevice> devices;
  TTableServices& tables = host.TableServices();
  TQuery* query = nullptr;
  // A failed open returns before the try block, so CloseQuery runs only for a query that was
  // opened.
  if (!tables.OpenQueryWithParams(0, sql, params, &query)) return devices;
  try {
    for (query->First(); !query->Eof(); query->Next()) {
      TCollectedDevice device;
      device.PhysicalId = query->FieldByName("DspNeuronId").AsString();
      // The loop header still calls Next() after this continue, so a skipped row cannot stall the
      // loop.
      if (device.PhysicalId.find('$') != std::string::npos) continue;
      device.Code = query->FieldByName("DspCodice").AsString();
      device.ProgramId = query->FieldByName("DspProgramId").AsString();
      device.Description = query->FieldByName("DspDescrizione").AsString();
      devices.push_back(std::move(device));
    }
  } catch (...) {
    // Reading a field or growing the vector can throw; the query is closed here before the
    // exception goes on.
    tables.CloseQuery(&query);
    throw;
  }
  tables.CloseQuery(&query);
  return devices;
}

void CheckNode(TTreeNode* node) {
  if (!node) throw std::logic_error("Node != NULL (dlassegnaid)");
}

}  // namespace

std::vector<TCollectedDevice> ReadCollectedDevices(TMainInterfaceImpl& host, const std::string& programId) {
  return ReadCollected(host, kCollectedDevicesSql,
                       {{"plant", TValue(host.GetPlantCode())},
                        {"state", TValue(kStateNotInTree)},
                        {"type", TValue(programId)}});
}

std::vector<TCollectedDevice> ReadCollectedDevices(TMainInterfaceImpl& host) {
  return ReadCollected(host, kAllCollectedDevicesSql,
                       {{"plant", TValue(host.GetPlantCode())}, {"state", TValue(kStateNotInTree)}});
}

int CompareListTexts(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // Length decides before case does: "ab" comes before "AB1", because the first two letters fold
  // alike and the shorter text wins.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Same letters: the first difference of case decides, lower case first.
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    // Both bytes fold to the same letter here, so when they differ exactly one is upper case.
    // "Beta" against "beta" gives 1 at the first letter, which puts "beta" first.
    if (x != y) return IsUpper(x) ? 1 : -1;
  }
  return 0;
}

int LstVewIdDispositiviCompare(const TCollectedDevice& a, const TCollectedDevice& b, int devicesOrder) {
  // The range test needs the three text orders to stay consecutive (1 to 3); a setting of 0, 7 or
  // -1 ends up comparing codes.
  if (devicesOrder < doByIdentifier || devicesOrder > doByDescription) return CompareCodes(a.Code, b.Code);
  return CompareListTexts(SortText(a, devicesOrder), SortText(b, devicesOrder));
}

void SortCollectedDevices(std::vector<TCollectedDevice>& devices, int devicesOrder) {
  std::stable_sort(devices.begin(), devices.end(), [devicesOrder](const auto& a, const auto& b) {
    return LstVewIdDispositiviCompare(a, b, devicesOrder) < 0;
  });
}

int CollectedDeviceImage(TMainInterfaceImpl& host, const std::string& programId) {
  const int image = host.GetImageIndex(programId);
  return image < 0 ? 0 : image;
}

void AssignCollectedDevice(TMainInterfaceImpl& host, TTreeNode* node, const TCollectedDevice& device) {
  CheckNode(node);
  const std::string newId = device.PhysicalId;
  // Must be read before SetData, or the event would report the new identifier as the old one.
  const std::string oldId = host.GetData(node, kMetaPhysicalId);
  if (host.SetData(node, kMetaPhysicalId, newId)) {
    // With lengths 8 and 3 the cut starts at index 5, so "ABCDE123" gives "123". A description of
    // another length leaves the node's software text alone.
    if (device.Description.size() == kReportedProgramIdLength)
      host.SetData(node, kMetaSW, device.Description.substr(kReportedProgramIdLength - kSoftwareTextLength));
    // The record holds the addresses of locals, which are valid only until this function returns.
    TPhysicalIdChangedRecord record{nullptr, node, &newId, &oldId};
    host.PostEvent(nullptr, evPhysicalIdChanged, &record);
  }
  host.Shell().SetPlantModified(true);
}

std::string NodeProgramId(TTreeNode* node) {
  // The cast is not checked at run time: the data of a node passed here must be a
  // TTreeNodeDeviceData or null.
  const auto* data = node ? static_cast<const TTreeNodeDeviceData*>(node->Data()) : nullptr;
  return data ? data->ProgramId : std::string();
}
