// The rebuild of a plant's tree from the flat device rows a recovery scan
// stored: numbers every placed row (`DspCodice`, root 1), links parents to
// children (`DspCdcFiglio`, `DspCdcFratello`), adds the grouping nodes (plant
// root, Zq blocks and plates, plate and user groups, the main group, a
// Norvik node per core of a Vusk plant), placeholder Zq plates and users, and
// marks every placed device "X". Devices that fit nowhere keep "#".
//
// The whole rebuild is one transaction: it either commits whole or leaves
// the plant's rows exactly as they were. No node is linked twice.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TMainInterface;

namespace recovery {

// The width of a device description (`DspDescrizione`); longer texts are cut.
constexpr std::size_t kDescriptionWidth = 16;

// What the rebuild asks of the window around it.
class TRebuildUi {
 public:
  virtual ~TRebuildUi() = default;
  // Replaces the status text (progress and the final " Done " / " FAIL! ").
  virtual void SetStatusText(const std::string& text) = 0;
  // The continue test: false ends the run as a failure.
  virtual bool KeepGoing() = 0;
  // How many of `count` users of one range to take (1 to count).
  virtual int AskUserCount(int count) = 0;
};

// One core of a Vusk plant: its MAC address, the node number of the Norvik
// node made for it (-1 until one exists), and whether the scan reached it (a
// core it could not reach gets no node: the installer agreed to lose it).
struct TCore {
  std::string Mac;
  int NodeCode = -1;
  bool Reached = true;
};

// What a Vusk rebuild needs of the gateway side: reading a core's network
// set-up into the Norvik data row of `norvikId`. The default reads nothing.
class TCoreSetupReader {
 public:
  virtual ~TCoreSetupReader() = default;
  virtual void ImportCoreSetup(const std::string& norvikId, const std::string& coreMac) {}
};

struct TRebuildInput {
  std::string PlantName;  // the root's description
  // Vusk plants: the cores and, per device id, the index of its core.
  std::vector<TCore>* Cores = nullptr;
  const std::map<std::string, int>* CoreDevices = nullptr;
  TCoreSetupReader* CoreSetup = nullptr;
  // Vusk plants: the grouping nodes each gateway (by its MAC address, upper
  // case) stood under, from the root down, each a class and its ordinal
  // among its siblings of that class. A gateway listed goes back there, the
  // missing groups made anew; one not listed goes under the root.
  const std::map<std::string, std::vector<std::pair<std::string, int>>>* GatewayGroups = nullptr;
  // Devices whose read-back failed: they keep "#" and no place.
  const std::set<std::string>* Unread = nullptr;
  // Out: the cores whose set-up gave no data row; their Norvik node is left
  // out, since a gateway node without its MAC and address loses its core.
  std::vector<std::string> GatewaysLeftOut;
};

// Rebuilds the current plant of `main` (its code, kind, database, data
// tables and virtual ids). True when every step succeeded and the rows were
// committed; false with " FAIL! " and the error in the status text (and in
// `failure`, when given), and no row changed, otherwise.
bool RebuildStructure(TMainInterface& main, TRebuildUi& ui, TRebuildInput& input,
                      std::string* failure = nullptr);

// Deletes the current plant's rows of the grouping nodes that a rebuild
// makes anew (plant root, Norvik nodes, Zq blocks and plates, plate and user
// groups, the main group and its groups), so that a plant rebuilt over its
// own rows does not keep two of them.
void RemoveGroupingRows(TMainInterface& main);

// The custom call code of a user: the prefix followed by the user's index in
// [first, last], zero-padded to as many digits as the span last - first has.
std::string FormatUserCallCode(int prefix, int address, int first, int last);

}  // namespace recovery
