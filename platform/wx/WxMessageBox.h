// The wxWidgets back end of the message-box seam: message boxes are modal
// message dialogs (wxGenericMessageDialog, at least as wide as their title
// needs) and text prompts wxTextEntryDialog, with texts converted at the
// window boundary. The program installs it at start-up.
#pragma once

#include "platform/MessageBox.h"

class wxWindow;

// The window a box speaks over: the active window (the application's top
// window when none of ours is active), or, when that window opened others
// that are shown (a wait window, a modal dialog), the newest of them, and so
// on down. A box owned by it stands above every window of the program that
// could hide it. Null without a running application or a shown window.
wxWindow* FrontWindow();

class WxPrompter : public MessagePrompter {
 public:
  // Shows a modal box owned by FrontWindow(). Retry, Abort and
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
