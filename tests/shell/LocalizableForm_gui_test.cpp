// The form base translates a form's texts when it is built, and a language
// switch retranslates every open form from its English originals; the main
// window's Languages menu offers the languages that have a catalogue and
// keeps the choice in the setting "Language".
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <cstdlib>

#include "corvida/plant/DataModules.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/LocalizableForm.h"
#include "corvida/shell/MainWindowLogic.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace {

// A small dialog with one text of each kind the base translates.
class TTestForm : public TLocalizableForm<wxDialog> {
 public:
  // Localize comes last because it works on the controls that exist by then. The title, label,
  // tooltip, items, page and status text are all given in English first, and item 1 is selected
  // beforehand so that a test can see whether the selection survives translation.
  explicit TTestForm(wxWindow* parent = nullptr)
      : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Window title") {
    button = new wxButton(this, wxID_ANY, "&Open");
    button->SetToolTip("Open the file");
    const wxString colours[] = {"Red", "Green"};
    choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, colours);
    choice->SetSelection(1);
    book = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(240, 120));
    book->AddPage(new wxPanel(book), "First page");
    status = new wxStaticText(this, wxID_ANY, "Red");
    Localize();
  }
  wxButton* button;
  wxChoice* choice;
  wxNotebook* book;
  wxStaticText* status;
};

// Filled by position in Texts and in the constants below, so the order of the fields matters. The
// status text is left out because one test changes it on its own.
struct Shown {
  std::string title, button, tip, item0, item1, page;
};

// Reads the texts back from the live controls, so a comparison covers what the user would see.
// FromWx gives the single-byte characters the expected strings are written in.
Shown Texts(TTestForm& form) {
  return {FromWx(form.GetTitle()),
          FromWx(form.button->GetLabel()),
          FromWx(form.button->GetToolTipText()),
          FromWx(form.choice->GetString(0)),
          FromWx(form.choice->GetString(1)),
          FromWx(form.book->GetPageText(0))};
}

// Uses EXPECT for each field, so one run reports every text that differs and not just the first.
void ExpectTexts(TTestForm& form, const Shown& expected) {
  const Shown shown = Texts(form);
  EXPECT_EQ(shown.title, expected.title);
  EXPECT_EQ(shown.button, expected.button);
  EXPECT_EQ(shown.tip, expected.tip);
  EXPECT_EQ(shown.item0, expected.item0);
  EXPECT_EQ(shown.item1, expected.item1);
  EXPECT_EQ(shown.page, expected.page);
}

const Shown kEnglish{"Window title", "&Open", "Open the file", "Red", "Green", "First page"};
// The tooltip literal is split after \xF6 because a hex escape takes in all hex digits that
// follow, and the two letters f of "ffnen" would become part of it. In the label the "&" ends the
// escape, and in "Gr\xFCn" the n does.
const Shown kGerman{"Fenstertitel",
                    "\xD6&ffnen",
                    "Datei \xF6"
                    "ffnen",
                    "Rot",
                    "Gr\xFCn",
                    "Erste Seite"};
const Shown kItalian{"Titolo della finestra", "&Apri", "Apri il file", "Rosso", "Verde", "Prima pagina"};

class LocalizableFormTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before wx starts, so that the locale taken from the environment is C and not the one of
    // the machine running the tests.
    setenv("LC_ALL", "C", 1);
    started_ = wx_test::Start("LocalizableForm_gui_test");
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    // The translation state is global, so it is reset before each test as well as after it. Each
    // test then calls InitTranslation before it builds a form.
    ResetTranslation();
    SetLocaleFolder(std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale");
  }
  void TearDown() override { ResetTranslation(); }

  static bool started_;
};

bool LocalizableFormTest::started_ = false;

TEST_F(LocalizableFormTest, FormIsTranslatedOnceWhenBuilt) {
  // The caption is passed with its menu accelerator, and must select the same language as plain
  // "Deutsch".
  InitTranslation("&Deutsch", {});
  auto* form = new TTestForm;
  ExpectTexts(*form, kGerman);
  EXPECT_EQ(form->FormStamp(), LanguageStamp());
  EXPECT_EQ(form->choice->GetSelection(), 1);
  form->Destroy();
}

TEST_F(LocalizableFormTest, SwitchRetranslatesOpenFormFromItsEnglishTexts) {
  InitTranslation("Deutsch", {});
  auto* form = new TTestForm;
  form->Show();
  SwitchLanguage("Italiano");
  ExpectTexts(*form, kItalian);
  EXPECT_EQ(form->FormStamp(), LanguageStamp());
  // Going from Italian to English and on to German works only if the English originals are kept:
  // the texts on screen at each switch are those of the previous language.
  SwitchLanguage("English");
  ExpectTexts(*form, kEnglish);
  SwitchLanguage("Deutsch");
  ExpectTexts(*form, kGerman);
  form->Destroy();
}

TEST_F(LocalizableFormTest, TextSetByTheProgramIsTakenAsItsNewEnglish) {
  InitTranslation("Deutsch", {});
  auto* form = new TTestForm;
  EXPECT_EQ(FromWx(form->status->GetLabel()), "Rot");
  // The label held "Red", shown as "Rot". After this call the switch must give "Verde"; "Rosso"
  // would mean that the old original had been used again.
  form->status->SetLabel("Green");  // the program reports something new
  SwitchLanguage("Italiano");
  EXPECT_EQ(FromWx(form->status->GetLabel()), "Verde");
  form->Destroy();
}

TEST_F(LocalizableFormTest, ExcludedClassIsLeftAlone) {
  // An empty second field excludes the whole class, so the choice keeps "Red". "ToolTip" excludes
  // just that property, so the button's label is still translated.
  const TranslationExclusion exclusions[] = {{"wxChoice", ""}, {"wxButton", "ToolTip"}};
  InitTranslation("Deutsch", exclusions);
  auto* form = new TTestForm;
  EXPECT_EQ(FromWx(form->choice->GetString(0)), "Red");
  EXPECT_EQ(FromWx(form->button->GetToolTipText()), "Open the file");
  EXPECT_EQ(FromWx(form->button->GetLabel()), "\xD6&ffnen");
  form->Destroy();
}

TEST_F(LocalizableFormTest, FormBuiltAfterSwitchIsNotTranslatedAgainAtModalShow) {
  InitTranslation("English", {});
  SwitchLanguage("Italiano");
  auto* form = new TTestForm;
  ExpectTexts(*form, kItalian);
  const int stamp = form->FormStamp();
  // Queued before ShowModal, which does not return until EndModal is called; the modal loop runs
  // the queued call and so ends the dialog.
  wxTheApp->CallAfter([form] { form->EndModal(wxID_OK); });
  form->ShowModal();
  EXPECT_EQ(form->FormStamp(), stamp);
  ExpectTexts(*form, kItalian);
  form->Destroy();
}

TEST_F(LocalizableFormTest, LanguagesMenuSwitchesMainWindowAndKeepsChoice) {
  InitTranslation("", {});
  TMainState state;
  TDatMdlMain data;
  auto* main = new TFrmMain(state, data, {});
  // English, the language of the built-in texts, then the languages with a
  // catalogue, in the order of their codes.
  EXPECT_EQ(main->LanguageCaptions(), (std::vector<std::string>{"English", "Deutsch", "Italiano"}));
  wxMenuBar* bar = main->GetMenuBar();
  EXPECT_EQ(FromWx(bar->GetMenuLabel(0)), "&File");
  // As a child of the main window, this form is destroyed along with it, so the test does not call
  // Destroy on it.
  auto* form = new TTestForm(main);

  main->SelectLanguage("Deutsch");
  EXPECT_EQ(FromWx(bar->GetMenuLabel(0)), "&Datei");
  EXPECT_EQ(FromWx(bar->GetMenuLabel(2)), "Sprachen");
  ExpectTexts(*form, kGerman);
  EXPECT_EQ(ReadIniString("Language"), "Deutsch");
  EXPECT_EQ(HelpFile(), "HelpPrj.Hlp");

  main->SelectLanguage("Italiano");
  EXPECT_EQ(FromWx(bar->GetMenuLabel(2)), "Lingue");
  ExpectTexts(*form, kItalian);
  EXPECT_EQ(ReadIniString("Language"), "Italiano");

  main->SelectLanguage("English");
  EXPECT_EQ(FromWx(bar->GetMenuLabel(0)), "&File");
  EXPECT_EQ(FromWx(bar->GetMenuLabel(2)), "Languages");
  EXPECT_EQ(ReadIniString("Language"), "English");
  delete main;  // before the state and data module it refers to
}

}  // namespace
