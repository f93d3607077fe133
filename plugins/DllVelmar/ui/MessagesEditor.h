// The door panel's display messages editor: the modal dialog "Messages" in
// which the installer lists, adds, changes, deletes and copies the pages a
// panel shows for each of its six occasions. These entry points carry no
// window header; the dialog class is TDlgMessages (MessagesDialog.h).
#pragma once
#include <string>

namespace velmar {

// TDlgMessages::ShowEditable for the panel `physicalId` of plant
// `plantCode`: New, Edit, Delete and Copy are offered. Answers the dialog's
// modified flag (a page was added, saved, deleted or copied); false when the
// dialog could not be shown.
bool EditDisplayMessages(int plantCode, const std::string& physicalId);

// TDlgMessages::ShowReadOnly: only the occasions can be browsed.
void ViewDisplayMessages(int plantCode, const std::string& physicalId);

}  // namespace velmar
