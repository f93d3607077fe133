// The factory reset of a physical panel: its LON address in the plant's
// domain, the default configuration, 100 user codes, the logo and four pages
// of each of four message kinds; every other list emptied.
#include "plugin-interface/Events.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/DllVelmar/bus/PanelRows.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"
#include "plugins/frame/FamilyHelpers.h"

namespace velmar {

using rows::Format;
using rows::Status;

namespace {

// One message page. The cyrillic text replaces only the wording, since list and font are shared by
// both sets; a page that needs another font there must be handled where the pages are written.
struct Page {
  int list;
  int font;
  const char* standard;
  const char* cyrillic;  // null: the standard text
};

// Pages 1 to 16 of the factory message set (escapes are bytes of the panel's
// code page).
const Page kPages[16] = {
    {1, 2, "CERCA IL NUMEROCON \x18\x19 PREMI \xFE ",
     "\x82\x9B\x81\x8E\x90 \x80\x81\x8E\x8D\x85\x8D\x92\x80   \x18\x19 \x8D\x80\x86\x8C\x88\x92\x95 \xFE "},
    {1, 2, "FIND NUMBER    WITH \x18\x19 PRESS \xFE", nullptr},
    {1, 2, "NUMMER DURCH \x18\x19SUCHEN \xFE RUFEN ", nullptr},
    {1, 2, "TROUVE NUMERO  AVEC \x18\x19 PRESSE\xFE", nullptr},
    {4, 4, " PORTIERE", " \x84\x8E\x8D\x91\x9C\x85\x90\x86"},
    {4, 4, "  PORTER ", nullptr},
    {4, 4, "  PORTER ", nullptr},
    {4, 4, " PORTIER ", nullptr},
    {2, 2, "     PORTA          APERTA    ",
     "     \x84\x82\x85\x90\x9C         \x8E\x92\x8A\x90\x9B\x92\x80    "},
    {2, 2, "     DOOR           OPEN      ", nullptr},
    {2, 2, "       T\x9AR           OFFEN    ", "       TUR           OFFEN    "},
    {2, 2, "     PORTE         OUVERTE    ", nullptr},
    {3, 4, " OCCUPATO", nullptr},
    {3, 4, " ENGAGED ", nullptr},
    {3, 4, " BESETZT ", nullptr},
    {3, 4, " OCCUPEE ", nullptr},
};

// The first page of the Cyrillic set whose font differs from the standard one.
constexpr const char* kCyrillicBusy = "     \x8B\x88\x8D\x88\x9F          \x87\x80\x8D\x9F\x92\x80    ";

}  // namespace

// The members not assigned here keep whatever TVelmarConfiguration gives them by default.
TVelmarConfiguration FactoryConfiguration(const std::string& physicalId) {
  TVelmarConfiguration r;
  r.PhysicalId = physicalId;
  r.Subnet = 1;
  r.Node = 8;
  r.Address = 10000;
  r.DevsFirst = 10000;
  r.DevsLast = 10000;
  r.UsersFirst = 1;
  r.UsersLast = 9999;
  r.DoorTime = 1;
  r.FixLum = true;
  r.EpType = false;
  // Travels in steps of 5 seconds, so 5 goes out as 1; a value such as 7 would also go out as 1
  // and be read back as 5.
  r.AuxTime = 5;
  r.PayPhoneAddress = 0;
  r.FarselAddress = 20000;
  return r;
}

// Returns 1 only when every step succeeded. The first failure skips the remaining steps and
// nothing is rolled back, so a panel can be left partly reset.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  TMainInterface* main = MainInterface();
  const auto* event = static_cast<const TSetFactoryDefaultRecord*>(record);
  if (!event || !event->Class) return 0;
  // The announced identifier may name a variant of the panel (the QUL7T
  // set): the identifier is the door panel's all the same.
  const std::string panelClass = kClassId;
  // Holds a pointer to panelClass, which must therefore outlive the FactoryResetTarget call.
  const TSetFactoryDefaultRecord asPanel{&panelClass, event->PhysicalId};
  const std::string id = FactoryResetTarget(&asPanel);
  if (!main || id.empty()) return 0;
  const std::string announced = *event->Class;
  const bool cyrillic = announced.find("QUL7T") != std::string::npos;
  bool ok = true;
  // Runs the action at once, and only while nothing has failed, so the order of the calls below is
  // the order on the bus.
  auto step = [&ok](auto&& action) {
    if (ok) ok = action();
  };
  Status(Format("Syncronizing Velmar %s", id.c_str()));
  const TVelmarConfiguration configuration = FactoryConfiguration(id);
  TTreeNode* plant = main->GetRootNode();
  int group = 0;
  int domainLength = 0;
  std::string domain;
  try {
    // std::stoi throws on empty or non-numeric text; the reset then ends in the failure status
    // without any step having run.
    group = std::stoi(main->GetData(plant, main->Translate("LON Group")));
    domainLength = std::stoi(main->GetData(plant, main->Translate("LON domain length")));
    domain = main->GetData(plant, main->Translate("LON domain"));
  } catch (...) {
    ok = false;
  }
  // Goes first because it reads the panel back: a mismatch stops the reset before any list is
  // emptied.
  step([&] { return WritePanelConfiguration(id, domain, domainLength, configuration, group); });
  step([&] { return main->DeleteDatabaseList(id, 7); });
  // Entry n gets its own number as text, "1" to "100"; testing ok here also stops the status lines
  // after a failure.
  for (int n = 1; n <= 100 && ok; ++n) {
    Status(Format("%s (%s:%d)", main->Translate("Syncronizing user codes").c_str(), id.c_str(), n));
    step([&] { return main->WriteUserRecord(id, n, std::to_string(n), 2, ""); });
  }
  const std::string messageStatus = "Syncronizing messages on %s (%s)";
  Status(Format(messageStatus.c_str(), id.c_str(), "Images"));
  // List 1 is emptied before the logo goes in, as the logo and the info pages share it.
  step([&] { return main->DeleteDatabaseList(id, 1); });
  step([&] {
    std::string logo;
    return LoadLogo(logo) && main->WriteRawRecord(id, 1, logo);
  });
  // Each first is an index into kPages, and its four pages must carry the same list number as the
  // group: 4 covers indexes 4 to 7, all of list 4.
  const struct {
    int list;
    const char* label;
    int first;
  } kGroups[4] = {{1, "Info messages", 0},
                  {4, "<P> messages", 4},
                  {2, "Door open messages", 8},
                  {3, "Busy messages", 12}};
  for (const auto& group : kGroups) {
    Status(Format(messageStatus.c_str(), id.c_str(), group.label));
    // Emptying list 1 again here would erase the logo just written.
    if (group.list != 1) step([&] { return main->DeleteDatabaseList(id, group.list); });
    for (int i = group.first; i < group.first + 4; ++i) {
      const Page& page = kPages[i];
      int font = page.font;
      std::string text = cyrillic && page.cyrillic ? page.cyrillic : page.standard;
      // Index 12 is the first busy page: the table gives it font 4 and no Cyrillic text, so both
      // are replaced together.
      if (cyrillic && i == 12) {
        font = 2;
        text = kCyrillicBusy;
      }
      step([&] { return main->WriteRecord(id, page.list, font, text); });
    }
  }
  // With 7, 1, 4, 2 and 3 emptied above, this completes lists 1 to 10.
  for (const int list : {5, 6, 8, 9, 10}) step([&] { return main->DeleteDatabaseList(id, list); });
  Status(main->Translate(ok ? " Done " : " FAIL! "), 2);
  return ok ? 1 : 0;
}

}  // namespace velmar
