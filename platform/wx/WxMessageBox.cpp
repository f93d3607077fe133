// Message boxes and prompts on wxWidgets dialogs.
#include "platform/wx/WxMessageBox.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which declares what the generic dialog derives from.
#include <wx/generic/msgdlgg.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <utility>

#include "platform/Translation.h"
#include "platform/wx/WxText.h"

namespace {

// The running GUI application; null in a process without one (a console
// application object is not a wxApp).
wxApp* GuiApp() { return dynamic_cast<wxApp*>(wxAppConsole::GetInstance()); }

// A top-level window a box may stand over: shown and not on its way out.
bool Usable(wxWindow* window) { return window && window->IsShown() && !window->IsBeingDeleted(); }

// The newest usable top-level window that `owner` opened (whose parent's
// top-level window is `owner`); null when it opened none.
wxWindow* NewestOwnedBy(wxWindow* owner) {
  for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
    wxWindow* window = *it;
    if (window == owner || !Usable(window) || !window->GetParent()) continue;
    if (wxGetTopLevelParent(window->GetParent()) == owner) return window;
  }
  return nullptr;
}

// The newest usable top-level window that no other window opened; null when
// none is shown.
wxWindow* NewestApplicationWindow() {
  for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
    if (Usable(*it) && !(*it)->GetParent()) return *it;
  }
  return nullptr;
}

// The newest usable window kept above the others; null when none is shown.
wxWindow* NewestKeptOnTop() {
  for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
    if (Usable(*it) && (*it)->HasFlag(wxSTAY_ON_TOP)) return *it;
  }
  return nullptr;
}

// Whether `window` is `owner` or was opened by it, or by a window it opened.
bool OpenedBy(wxWindow* window, wxWindow* owner) {
  for (int depth = 0; window && depth < 32; ++depth) {
    if (window == owner) return true;
    wxWindow* parent = window->GetParent();
    window = parent ? wxGetTopLevelParent(parent) : nullptr;
  }
  return false;
}

// `front`, or the newest shown window it opened, and so on down.
wxWindow* NewestOpenedFrom(wxWindow* front) {
  for (int depth = 0; depth < 32; ++depth) {
    wxWindow* owned = NewestOwnedBy(front);
    if (!owned) break;
    front = owned;
  }
  return front;
}

wxString Caption(const std::string& caption) {
  if (!caption.empty()) return ToWx(caption);
  return wxAppConsole::GetInstance() ? wxAppConsole::GetInstance()->GetAppDisplayName() : wxString();
}

// Room beside a title for the window manager's icon and buttons, in pixels.
constexpr int kTitleBarRoom = 140;

// A message box at least as wide as its title needs, so that a short text
// (" Done ", "Delete ?") does not leave the title cut to nothing.
class TMessageBox : public wxGenericMessageDialog {
 public:
  using wxGenericMessageDialog::wxGenericMessageDialog;

 protected:
  void AddMessageDialogDetails(wxSizer* sizer) override {
    wxClientDC dc(this);
    wxFont font = GetFont();
    font.MakeBold();
    dc.SetFont(font);
    sizer->Add(dc.GetTextExtent(GetTitle()).GetWidth() + kTitleBarRoom, 0);
  }
};

#ifdef __WXGTK__
// The toolkit's view of a top-level window's mapping: the GDK window's
// "withdrawn" state, cleared once the X server (and the window manager, when
// one runs) has mapped it. The two functions come from the GTK libraries the
// program runs on; their headers are not among the build's packages.
struct TGdkWindow;
using TWidgetWindow = TGdkWindow* (*)(GtkWidget*);
using TWindowState = int (*)(TGdkWindow*);
constexpr int kGdkWindowStateWithdrawn = 1;

bool MappedByToolkit(wxWindow* window) {
  static const auto widgetWindow =
      reinterpret_cast<TWidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  static const auto windowState = reinterpret_cast<TWindowState>(dlsym(RTLD_DEFAULT, "gdk_window_get_state"));
  if (!widgetWindow || !windowState) return true;  // nothing to ask: taken as mapped
  TGdkWindow* gdk = widgetWindow(static_cast<GtkWidget*>(window->GetHandle()));
  return gdk && (windowState(gdk) & kGdkWindowStateWithdrawn) == 0;
}
#else
bool MappedByToolkit(wxWindow*) { return true; }
#endif

TShownOnScreenCheck& OnScreenCheck() {
  static TShownOnScreenCheck check;
  return check;
}

// The label of a relabelled button, translated and converted for the window.
wxString Label(const char* english) { return ToWx(Translate(english)); }

}  // namespace

wxWindow* FrontWindow() {
  if (!GuiApp()) return nullptr;
  wxWindow* front = wxGetTopLevelParent(wxGetActiveWindow());
  if (!Usable(front)) front = GuiApp()->GetTopWindow();
  // At start-up the application's top window can still be the start screen,
  // hidden once the main window shows: a box then stands over the main window.
  if (!Usable(front)) front = NewestApplicationWindow();
  if (!Usable(front)) return nullptr;
  // What a window opened stands in front of it: follow the newest such
  // window down to one that opened nothing more.
  front = NewestOpenedFrom(front);
  // A window kept on top (a scan window) stands above every other window of
  // ours, those opened after it included: a box over one of those would
  // open under it.
  wxWindow* onTop = NewestKeptOnTop();
  if (onTop && !OpenedBy(front, onTop)) front = NewestOpenedFrom(onTop);
  return front;
}

bool ShownOnScreen(wxWindow* window) {
  if (!Usable(window) || !window->GetHandle()) return false;
  // A window the installer made an icon of is where he left it: a box is
  // shown at once, not after a wait for a mapping that will not come.
  auto* top = dynamic_cast<wxTopLevelWindow*>(window);
  return (top && top->IsIconized()) || MappedByToolkit(window);
}

TShownOnScreenCheck SetShownOnScreenCheck(TShownOnScreenCheck check) {
  return std::exchange(OnScreenCheck(), std::move(check));
}

bool WaitUntilShownOnScreen(wxWindow* window, std::chrono::milliseconds limit) {
  auto onScreen = [window] { return OnScreenCheck() ? OnScreenCheck()(window) : ShownOnScreen(window); };
  if (!window || !GuiApp()) return false;
  const auto end = std::chrono::steady_clock::now() + limit;
  wxEventLoopGuarantor loop;
  while (!onScreen()) {
    if (std::chrono::steady_clock::now() >= end || !Usable(window)) return false;
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) active->YieldFor(wxEVT_CATEGORY_UI);
    if (!onScreen()) wxMilliSleep(2);
  }
  return true;
}

long WxMessageStyle(MsgIcon icon, MsgButtons buttons) {
  long style = wxCENTRE;
  switch (icon) {
    case MsgIcon::None:  // no icon bit: the generic box takes wxICON_NONE for an icon to look up
      break;
    case MsgIcon::Information:
      style |= wxICON_INFORMATION;
      break;
    case MsgIcon::Warning:
      style |= wxICON_WARNING;
      break;
    case MsgIcon::Error:
      style |= wxICON_ERROR;
      break;
    case MsgIcon::Question:
      style |= wxICON_QUESTION;
      break;
  }
  switch (buttons) {
    case MsgButtons::Ok:
      style |= wxOK;
      break;
    case MsgButtons::OkCancel:
    case MsgButtons::RetryCancel:  // Ok relabelled Retry
      style |= wxOK | wxCANCEL;
      break;
    case MsgButtons::YesNo:
      style |= wxYES_NO;
      break;
    case MsgButtons::YesNoCancel:
    case MsgButtons::AbortRetryIgnore:  // Yes, No, Cancel relabelled Abort, Retry, Ignore
      style |= wxYES_NO | wxCANCEL;
      break;
  }
  return style;
}

int MsgResultFromWx(int wxId, MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      // Closing the box by its frame or Escape still means Ok.
      return wxId == wxID_OK || wxId == wxID_CANCEL ? mrOk : mrNone;
    case MsgButtons::OkCancel:
      return wxId == wxID_OK ? mrOk : wxId == wxID_CANCEL ? mrCancel : mrNone;
    case MsgButtons::RetryCancel:
      return wxId == wxID_OK ? mrRetry : wxId == wxID_CANCEL ? mrCancel : mrNone;
    case MsgButtons::YesNo:
      return wxId == wxID_YES ? mrYes : wxId == wxID_NO ? mrNo : mrNone;
    case MsgButtons::YesNoCancel:
      return wxId == wxID_YES ? mrYes : wxId == wxID_NO ? mrNo : wxId == wxID_CANCEL ? mrCancel : mrNone;
    case MsgButtons::AbortRetryIgnore:
      return wxId == wxID_YES ? mrAbort : wxId == wxID_NO ? mrRetry : wxId == wxID_CANCEL ? mrIgnore : mrNone;
  }
  return mrNone;
}

int WxPrompter::ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                            MsgButtons buttons) {
  wxWindow* owner = FrontWindow();
  WaitUntilShownOnScreen(owner, kOwnerOnScreenLimit);
  TMessageBox dialog(owner, ToWx(text), Caption(caption), WxMessageStyle(icon, buttons));
  if (buttons == MsgButtons::RetryCancel)
    dialog.SetOKCancelLabels(Label("&Retry"), wxMessageDialog::ButtonLabel(wxID_CANCEL));
  else if (buttons == MsgButtons::AbortRetryIgnore)
    dialog.SetYesNoCancelLabels(Label("&Abort"), Label("&Retry"), Label("&Ignore"));
  return MsgResultFromWx(dialog.ShowModal(), buttons);
}

bool WxPrompter::PromptText(const std::string& caption, const std::string& prompt, std::string& value) {
  wxWindow* owner = FrontWindow();
  WaitUntilShownOnScreen(owner, kOwnerOnScreenLimit);
  wxTextEntryDialog dialog(owner, ToWx(prompt), Caption(caption), ToWx(value));
  if (dialog.ShowModal() != wxID_OK) return false;
  value = FromWx(dialog.GetValue());
  return true;
}
