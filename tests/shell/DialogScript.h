// Window-test helpers of the shell: a button click as the user makes it, a
// script of the modal dialogs a test expects, answered in order, and the
// fresh folder a run of the program works in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <typeinfo>

#include "platform/wx/WxText.h"

namespace shell_test {

inline void Click(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// Answers the modal dialogs in the order the script expects them. A dialog
// of another kind, or one past the end of the script, fails the test and is
// cancelled.
class DialogScript : public wxModalDialogHook {
 public:
  DialogScript() { Register(); }
  ~DialogScript() override { Unregister(); }

  template <class Dialog>
  void Expect(std::function<void(Dialog&)> answer) {
    steps_.push_back([answer](wxDialog* dialog) {
      auto* expected = dynamic_cast<Dialog*>(dialog);
      if (expected == nullptr) return false;
      answer(*expected);
      return true;
    });
  }
  bool Done() const { return steps_.empty(); }

 protected:
  int Enter(wxDialog* dialog) override {
    // A file dialog's showing passes through the hook twice.
    if (!open_.insert(dialog).second) return wxID_NONE;
    std::function<bool(wxDialog*)> step;
    if (!steps_.empty()) {
      step = std::move(steps_.front());
      steps_.pop_front();
    }
    dialog->CallAfter([dialog, step] {
      if (step && step(dialog)) return;
      ADD_FAILURE() << "unexpected dialog " << typeid(*dialog).name() << " \"" << FromWx(dialog->GetTitle())
                    << "\"";
      dialog->EndModal(wxID_CANCEL);
    });
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { open_.erase(dialog); }

 private:
  std::deque<std::function<bool(wxDialog*)>> steps_;
  std::set<wxDialog*> open_;
};

// A fresh folder "<temp>/<prefix>-<pid>" with its "config" folder, which the
// settings use from now on (CORVIDA_CONFIG_DIR).
inline std::filesystem::path FreshRunFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "config");
  setenv("CORVIDA_CONFIG_DIR", (root / "config").c_str(), 1);
  return root;
}

}  // namespace shell_test
