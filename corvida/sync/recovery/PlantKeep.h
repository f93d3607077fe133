// What a recovery cannot read off the bus but the installer set: the names
// of grouping nodes, Zq devices, gateways and users, the settings no read
// returns, whether a user's call codes were typed by hand, and the blanks at
// the end of message lines. Taken from the plant before a recovery replaces
// it and laid back over the rebuilt rows, each matched by what identifies
// it: a device by its identifier, a gateway by its MAC address, a user by the
// device that serves it and what the bus tells of it (its names, its
// receivers, its codes typed by hand), a grouping node or a Zq block by the
// devices it holds. An address or a slot alone links nothing once the plant
// moved since its last download: a value no identifier links to a node of
// the rebuilt plant is named as lost, never put on another node. Where the
// read says otherwise than the plant held, the read stands and the
// difference is named.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "corvida/sync/recovery/PlantPicture.h"
#include "platform/data/DataValue.h"

class TMainInterface;

namespace recovery {

struct TKeptPlant {
  struct TValueKept {
    std::string Text;  // as the field reads, trailing blanks cut
    TValue Value;      // as stored
  };
  // Data rows by their table and holder ("Velmar D:0A1B2C3D0011", "Utenti
  // U:11000", "Norvik G:00:0C:29:AA:BB:01"), column by column.
  std::map<std::string, std::map<std::string, TValueKept>> Rows;
  // Descriptions of devices by holder ("D:", "U:", "G:").
  std::map<std::string, std::string> Descriptions;
  // Message pages by panel, type and page ("D:0A1B2C3D0011 1.2"): the lines.
  std::map<std::string, std::vector<std::string>> Pages;
  // The tree's nodes by slot, with their names and their order.
  TTreeSlots Slots;
  // The holders' names as the installer knows them, for what is named.
  std::map<std::string, std::string> Names;
  // The users ("U:" and the call address) in the order of their rows.
  std::vector<std::string> UserOrder;
  // The plant as the installer sees it: what identifies each user.
  TPlantPicture Picture;
  // The users the installer removed since the last download (their rows
  // wait for the next one to clear them), by their node's identifier: the
  // flats at the addresses then changed, so an address alone links no flat.
  std::set<std::string> RemovedUsers;
};

// What laying the kept plant back did not settle: what the read gave
// otherwise than the plant held (a device's name its own read gave
// included), the installer's values no identifier links to a node of the
// rebuilt plant, and the push-button interfaces whose keys stand on the
// buttons the loader guessed, one line per device, user or node.
struct TLaidBack {
  std::vector<std::string> Changed;
  std::vector<std::string> Lost;
  std::vector<std::string> Guessed;
};

// The current plant of `main` as the installer left it.
TKeptPlant KeepPlant(TMainInterface& main);

// Lays `kept` back over the current plant of `main`, rebuilt by a recovery:
// siblings take the order they had (new ones after them), since the
// plant's own numbering of call addresses and codes follows that order; a
// grouping node, a Zq block, a user or a gateway gets its name back; a
// device gets its name back unless it is in `readIds` (its own read gave it
// one, and a name other than the plant's is named); a column a read left
// empty gets its value back, and the "typed by hand" mark of a user's codes
// always; a push-button interface gets the plant's key layout back where
// its block controller holds exactly the records that layout sends (the
// records do not say which button each is), and where no layout of the
// plant does so and the records could stand on other buttons, the
// loader's layout is named as a guess; a message line that differs only in
// blanks at its end gets its blanks back; the users' rows take the order
// they had (new ones after them), since the lists a download sends follow
// it. Each value goes back only to the node that what identifies it links
// it to (PlantKeep's header); the others are named as lost. A user is
// linked by its address alone only while no user moved and none was
// removed since the last download.
TLaidBack LayBackKept(TMainInterface& main, const TKeptPlant& kept, const std::set<std::string>& readIds);

}  // namespace recovery
