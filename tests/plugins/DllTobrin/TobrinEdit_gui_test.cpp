// The push-button controller's user-list reset in the plant editor window:
// the sheet's "User list reset" row, confirmed, gives the block's users to
// the call buttons, and the Ok that the reset presses keeps them instead of
// writing the sheet's old buttons back over them.
#include <gtest/gtest.h>
#include <wx/app.h>

#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/DataSheetView.h"
#include "corvida/shell/FrmPlant.h"
#include "platform/wx/WxText.h"
#include "tests/plugins/DllTobrin/TobrinFixture.h"
#include "tests/support/WxTestApp.h"

namespace tobrin_test {
namespace {

class TobrinEditWindowTest : public ControllerTest {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("TobrinEdit_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    ControllerTest::SetUp();
  }
  void TearDown() override {
    if (form_) {
      form_->Close(true);
      Pump();
    }
    ControllerTest::TearDown();
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
  }
  TTreeNode* Find(const std::string& text) {
    for (TTreeNode* node : harness.Tree())
      if (node->Text() == text) return node;
    ADD_FAILURE() << text;
    return nullptr;
  }
  // The sheet's row captioned `caption`; -1 when it has none.
  int SheetRow(const std::string& caption) {
    TDataSheetView* view = form_->StrGrdDeviceCustomData;
    for (int row = 0; row < view->GetNumberRows(); ++row)
      if (FromWx(view->GetCellValue(row, 1)) == caption) return row;
    return -1;
  }

  static inline bool started_ = false;
  TFrmPlant* form_ = nullptr;
};

// Button 2 holds the stale 50 when the users of the block are 101 to 110:
// after the reset and its Ok, buttons 1 to 10 call 101 to 110 and no button
// calls 50.
TEST_F(TobrinEditWindowTest, TheOkAfterAUserListResetKeepsTheReset) {
  TTreeNode* plate = Plate(true);
  TTreeNode* users = Add(Main().GetParent(plate), "USERS");
  AddUsers(users, 101, 10);
  TTreeNode* controller = Drop(plate);
  ASSERT_NE(controller, nullptr);
  controller->SetText("Gate buttons");
  std::vector<int> keys(64, 0);
  keys[1] = 50;
  SetKeys(controller, keys);
  TDatMdlPlant module([] { return 1; });
  module.TblDispositivi.Open();
  SavePlantTree(1, module.TblDispositivi, harness.Tree());

  form_ = new TFrmPlant(nullptr, harness.Host());
  form_->FormShow();
  form_->SetSize(1000, 600);
  form_->Show();
  Pump();
  controller = Find("Gate buttons");
  ASSERT_NE(controller, nullptr);
  harness.Tree().Select(controller);
  form_->ClickNode(controller);
  form_->SpdBtnEditClick();
  ASSERT_TRUE(harness.Shell().Customizing());
  EXPECT_EQ(Keys(controller, 1, 3), "0,50,0");

  const int reset = SheetRow(Translate("User list reset"));
  ASSERT_GE(reset, 0);
  harness.Prompter().QueueAnswer(mrYes);
  form_->StrGrdDeviceCustomData->ClickCell(reset, 2);
  Pump();

  EXPECT_FALSE(harness.Shell().Customizing());
  EXPECT_EQ(Keys(controller, 1, 11), "101,102,103,104,105,106,107,108,109,110,0");
  EXPECT_FALSE(harness.Shell().Hourglass);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Reset user list ?"});
}

}  // namespace
}  // namespace tobrin_test
