// The factory reset of a physical switchboard: its LON address in the
// plant's domain, the default configuration, a user list of 100 numbered
// users and empty device lists. Nothing goes into the database.
#include <string>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllDronik/bus/DronikBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace dronik {
namespace {

constexpr int kDefaultUsers = 100;
constexpr int kDefaultUserFont = 2;

TDronikConfiguration FactoryConfiguration(const std::string& physicalId) {
  TDronikConfiguration r;
  r.NeuronId = physicalId;
  r.Subnet = 1;
  r.Node = 10;
  r.Address = 30000;
  r.CallTmt = 30;
  r.VideoActMode = true;
  return r;
}

void Status(const std::string& text, std::uint8_t kind = uicSetStatusText) {
  MainInterface()->UserInterfaceCommand(kind, text);
}

}  // namespace

// evSetFactoryDefault, record TSetFactoryDefaultRecord: 1 when every step
// was acknowledged and the lists read back hold what was sent; 0, silently,
// when not connected or for a virtual identifier (the frame's
// FactoryResetTarget); 0 with " FAIL! " when a step failed (nothing after
// it is sent) or a list does not hold what was sent.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  TMainInterface* main = MainInterface();
  const std::string id = FactoryResetTarget(record);
  if (!main || id.empty()) return 0;
  Status(FormatTranslated("Syncronizing Dronik %s", id));
  TPlantLonValues plant;
  bool done =
      ReadPlantLonValues(plant) &&
      WriteDronikConfiguration(id, plant.Domain, plant.DomainLength, plant.Group, FactoryConfiguration(id)) &&
      DeleteDronikList(id, 7);
  TSentLists sent;
  for (int n = 1; done && n <= kDefaultUsers; ++n) {
    Status(TranslateText("Syncronizing user codes") + " (" + id + ":" + std::to_string(n) + ")");
    done = main->WriteUserRecord(id, n, std::to_string(n), kDefaultUserFont, "");
    if (done) sent.Users.push_back(UserRecordSent(n, std::to_string(n), kDefaultUserFont, ""));
  }
  for (const int list : {11, 12, 13, 14, 15}) done = done && DeleteDronikList(id, list);
  // Neither a list deletion's acknowledgement nor a record's names its
  // step: the lists read back tell whether they hold the users and nothing
  // more. (The configuration's status reaches only a node being programmed.)
  done = done && ListsHeldAsSent(id, sent);
  Status(TranslateText(done ? " Done " : " FAIL! "), uicAppendStatusText);
  return done ? 1 : 0;
}

}  // namespace dronik
