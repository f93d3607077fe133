// The modeless wait dialog: a borderless window over the window that opened
// it, with one large message that a long operation shows while it works,
// optionally with an "&Abort" button the operation polls. It never stays on
// top of anything else: the boxes the operation shows meanwhile are owned by
// it (FrontWindow) and stand above it. The window manager's close is Abort
// (refused when there is none), and Enter presses nothing. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxStaticText;

class TDlgWait : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgWait(wxWindow* parent);

  // Shows `text` without blocking; no Abort button, Aborted false, 50 pixels
  // high.
  void ShowWait(const std::string& text);
  // Shows `text` without blocking, with the Abort button offered; Aborted
  // false, 90 pixels high.
  void ShowWaitAbortable(const std::string& text);

  // The Abort button's action: Aborted becomes true and the message reads
  // "closing ...." (translated) at once; the dialog stays up.
  void Abort();

  bool Abortable() const { return abortable_; }
  bool Aborted() const { return aborted_; }
  std::string Message() const;

  wxStaticText* LblMessage;
  wxButton* Btn;

 private:
  void Prepare(const std::string& text, bool abortable);

  bool abortable_ = false;
  bool aborted_ = false;
};

// The wait dialog while one exists; null otherwise.
extern TDlgWait* DlgWait;
