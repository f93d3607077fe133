// The base of every form of the main program. A form translates its own texts
// (title, labels, tool tips, list items, notebook pages, column headers, menus
// and tool bar) through Translate when it is built, keeps their English
// originals, and translates them again when the language has changed since.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>

#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/Translation.h"

class wxMenu;

// Keeps the English texts of one form and its child windows, and puts them
// into the current language. Not tied to a form class so that tests and the
// main window's pop-up menus can use it directly.
class TFormTranslator {
 public:
  // Translates every text of `window` and of all its children (menu bar and
  // tool bar of a frame included). The first time a text is met its current
  // value is kept as its English original. A text the program has changed
  // since it was last translated counts as a new English original. Classes and
  // properties excluded from translation (IsTranslationExcluded, asked with
  // each wx class name of the object's ancestry and with "Label", "Title",
  // "ToolTip", "Items", "Pages" or "Columns") are left alone.
  void TranslateWindow(wxWindow* window);

  // Same as TranslateWindow for a menu and its sub-menus.
  void TranslateMenu(wxMenu* menu);

  // Forgets every English original kept so far.
  void Clear() { texts_.clear(); }

 private:
  struct KeptText {
    std::string english;
    std::string shown;
  };
  // Brings one text slot into the current language and returns what to show.
  std::string Next(const void* object, int slot, const std::string& current);
  void TranslateOne(wxWindow* window);
  void TranslateMenuBar(wxWindow* frame);

  std::map<std::pair<const void*, int>, KeptText> texts_;
};

// The part every localizable form shares, over a wx top-level window class.
// Registers the form with the translation registry for its whole life, so
// that a language switch retranslates it at once.
template <class Base>
class TLocalizableFormCore : public Base, public Localizable {
 public:
  template <class... Args>
  explicit TLocalizableFormCore(Args&&... args) : Base(std::forward<Args>(args)...) {
    RegisterLocalizable(this);
  }
  ~TLocalizableFormCore() override { UnregisterLocalizable(this); }

  // Puts the form's texts into the current language: nothing when the form
  // was last translated at the current LanguageStamp; otherwise its texts are
  // translated (first time) or put back to English and translated again, and
  // the form's stamp becomes LanguageStamp. A derived form calls it as the last
  // step of its constructor, once its controls exist.
  void Localize() override {
    if (stamp_ == LanguageStamp()) return;
    translator_.TranslateWindow(this);
    stamp_ = LanguageStamp();
  }

  // The LanguageStamp at which the form was last translated; 0 when never.
  int FormStamp() const { return stamp_; }

  // Showing a form that was never translated translates it first.
  bool Show(bool show = true) override {
    if (show && stamp_ == 0) Localize();
    return Base::Show(show);
  }

 protected:
  TFormTranslator& Translator() { return translator_; }

 private:
  int stamp_ = 0;
  TFormTranslator translator_;
};

// A localizable dialog also brings itself up to date before every modal show.
template <class Base>
class TLocalizableDialogCore : public TLocalizableFormCore<Base> {
 public:
  using TLocalizableFormCore<Base>::TLocalizableFormCore;
  int ShowModal() override {
    this->Localize();
    return Base::ShowModal();
  }
};

// The form base: `TLocalizableForm<wxDialog>` for dialogs,
// `TLocalizableForm<wxFrame>` for frames (any class derived from either works).
template <class Base>
using TLocalizableForm = std::conditional_t<std::is_base_of_v<wxDialog, Base>, TLocalizableDialogCore<Base>,
                                            TLocalizableFormCore<Base>>;
