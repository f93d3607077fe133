// The display message pages a new panel starts with: one table of pages by
// kind and language, written into Testi for the languages of the setting
// "VelmarLanguage". Texts are bytes of the panel's code page: 0x18 and 0x19
// are the device font's up and down arrows, 0xFE its filled square, and the
// bytes of language 5 that language's letters.
#include <string>

#include "plugin-interface/MainInterface.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/frame/PluginFrame.h"

namespace velmar {
namespace {

// Message kinds of Testi.TstTipo.
constexpr int kInformation = 1;
constexpr int kDoorOpen = 2;
constexpr int kBusy = 3;
constexpr int kPorter = 4;

// The font of every default page: two lines of 15 characters.
constexpr int kDefaultFontCode = 2;

// One default page: its kind, the language digits that select it, its page
// number and its two lines.
struct TDefaultPage {
  int Kind;
  const char* Languages;
  int Page;
  const char* Line1;
  const char* Line2;
};

// Written in this order.
const TDefaultPage kPages[] = {
    {kInformation, "1", 1, "CERCA IL NUMERO", "CON \x18\x19 PREMI \xFE"},
    {kInformation, "2", 2, "FIND NUMBER    ", "WITH \x18\x19 PRESS \xFE"},
    {kInformation, "3", 3, "NUMMER DURCH \x18\x19", "SUCHEN \xFE RUFEN "},
    {kInformation, "4", 4, "TROUVE NUMERO  ", "AVEC \x18\x19 PRESSE\xFE"},
    {kInformation, "5", 5, "\x82\x9B\x81\x8E\x90 \x80\x81\x8E\x8D\x85\x8D\x92\x80",
     "\x18\x19 \x8D\x80\x86\x8C\x88\x92\x85 \xFE"},
    {kPorter, "1", 1, "   PORTIERE", ""},
    {kPorter, "23", 2, "    PORTER ", ""},
    {kPorter, "4", 3, "   PORTIER ", ""},
    {kPorter, "5", 1, "   \x8A\x8E\x8D\x91\x9C\x85\x90\x86", ""},
    {kBusy, "1", 1, " OCCUPATO", ""},
    {kBusy, "2", 2, " ENGAGED ", ""},
    {kBusy, "3", 3, " BESETZT ", ""},
    {kBusy, "4", 4, " OCCUPEE ", ""},
    {kBusy, "5", 5, "\x8B\x88\x8D\x88\x9F \x87\x80\x8D\x9F\x92\x80", ""},
    {kDoorOpen, "1", 1, "     PORTA ", "     APERTA "},
    {kDoorOpen, "2", 2, "     DOOR   ", "     OPEN   "},
    {kDoorOpen, "3", 3, "     T\x9AR ", "     OFFEN  "},
    {kDoorOpen, "4", 4, "     PORTE  ", "    OUVERTE "},
    {kDoorOpen, "5", 5, "     \x84\x82\x85\x90\x9C", "     \x8E\x92\x8A\x90\x9B\x92\x80"},
};

// The language digits of the panel: the setting, "0" standing for all four
// (language 5 in place of 1 on QUM7T software).
std::string PanelLanguages(TTreeNode* node) {
  const std::string setting = MainInterface()->ReadIniStringDefault("VelmarLanguage", "0");
  if (setting != "0") return setting;
  return IsQUM7TSoftware(node) ? "5234" : "1234";
}

bool Selected(const TDefaultPage& page, const std::string& languages) {
  return languages.find_first_of(page.Languages) != std::string::npos;
}

}  // namespace

void InsertDefaultMessages(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  const std::string languages = PanelLanguages(node);
  const int plant = main->GetPlantCode();
  const std::string physicalId = PhysicalIdOf(node);
  RunStatement("DELETE FROM Testi WHERE ImpCodice = :plant AND DspNeuronId = :panel",
               {{"plant", plant}, {"panel", physicalId}});
  for (const TDefaultPage& page : kPages) {
    if (!Selected(page, languages)) continue;
    RunStatement(
        "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstMessaggioLinea1, "
        "TstMessaggioLinea2, TstMessaggioLinea3, TstMessaggioLinea4, TstStato) "
        "VALUES (:plant, :panel, :kind, :page, :font, :line1, :line2, :line3, :line4, 'I')",
        {{"plant", plant},
         {"panel", physicalId},
         {"kind", page.Kind},
         {"page", page.Page},
         {"font", kDefaultFontCode},
         {"line1", std::string(page.Line1)},
         {"line2", std::string(page.Line2)},
         {"line3", std::string()},
         {"line4", std::string()}});
  }
}

}  // namespace velmar
