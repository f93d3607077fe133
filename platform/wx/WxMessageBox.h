// The wxWidgets back end of the message-box seam: message boxes are modal
// message dialogs (wxGenericMessageDialog, at least as wide as their title
// needs) and text prompts wxTextEntryDialog, with texts converted at the
// window boundary. The program installs it at start-up.
#pragma once

#include <chrono>
#include <functional>

#include "platform/MessageBox.h"

class wxWindow;

// The window a box speaks over: the active window (the application's top
// window when none of ours is active), or, when that window opened others
// that are shown (a wait window, a modal dialog), the newest of them, and so
// on down; while a window kept on top is shown, that window (or the newest it
// opened) unless the first is its own. A box owned by it stands above every
// window of the program that could hide it. Null without a running application or a shown window.
wxWindow* FrontWindow();

// Whether `window` is on the display as the toolkit last heard: shown, and
// mapped by the X server (under a window manager: once the manager has
// taken it, which may come well after Show), or made an icon of.
bool ShownOnScreen(wxWindow* window);
// Lets the toolkit's window events run (mapping, sizing, painting; not the
// user's input) until ShownOnScreen(window), or at most `limit`. A window
// shown just before a box must be on the display before the box is: a
// window manager stacks a window that arrives after its own box above that
// box, and centres the box on nothing. True when it is on screen.
bool WaitUntilShownOnScreen(wxWindow* window, std::chrono::milliseconds limit);
// For tests: replaces the check WaitUntilShownOnScreen waits on (null
// restores ShownOnScreen); returns the one before.
using TShownOnScreenCheck = std::function<bool(wxWindow*)>;
TShownOnScreenCheck SetShownOnScreenCheck(TShownOnScreenCheck check);

class WxPrompter : public MessagePrompter {
 public:
  // How long a box waits for the window it speaks over to reach the screen.
  static constexpr std::chrono::milliseconds kOwnerOnScreenLimit{2000};

  // Shows a modal box owned by FrontWindow(), once that window is on the
  // screen (WaitUntilShownOnScreen). Retry, Abort and
  // Ignore, which wxWidgets has no buttons for, are the Ok/Yes/No/Cancel
  // buttons relabelled with the translated "&Retry", "&Abort", "&Ignore".
  int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                  MsgButtons buttons) override;
  bool PromptText(const std::string& caption, const std::string& prompt, std::string& value) override;
};

// The wxMessageDialog style for a box with `icon` and `buttons`.
long WxMessageStyle(MsgIcon icon, MsgButtons buttons);

// The MsgResult of the dialog result `wxId` (wxID_OK, wxID_YES...) of a box
// with `buttons`; mrNone for an id that such a box cannot return.
int MsgResultFromWx(int wxId, MsgButtons buttons);
