// What the identifier windows' device lists share: the small device images,
// the list with its five columns (the type's caption, a number, the
// identifier, the model and the note), the count box, and the layout of a
// window with a count, a list and a column of buttons.
#pragma once

#include <vector>

class TMainInterfaceImpl;
class wxButton;
class wxImageList;
class wxListCtrl;
class wxTextCtrl;
class wxWindow;

// A new image list for a list's small images: one 16 by 16 image per image of
// the host's device image list, in its order. The caller owns it.
wxImageList* MakeDeviceImageList(TMainInterfaceImpl& host);
// A report list of `parent` with one selectable row at a time and the columns
// "" (`captionWidth` pixels), `numberTitle`, "S/N or Id Code", "Model"
// (centred) and "Note".
wxListCtrl* MakeDeviceList(wxWindow* parent, int captionWidth, const char* numberTitle);
// A read-only count box of `parent` in large bold fixed-pitch digits.
wxTextCtrl* MakeCountBox(wxWindow* parent);
// Gives `window` its layout: `count` with the label `countLabel` above `list`
// on the left, `buttons` in a column on the right.
void LayOutListWindow(wxWindow* window, wxTextCtrl* count, const char* countLabel, wxListCtrl* list,
                      const std::vector<wxButton*>& buttons);
