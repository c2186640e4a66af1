// The job window as its layout builds it: the window's settings and its eight components.
#include <memory>

#include "plugin_test_support.h"
#include "rtl/codepage.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"

namespace plugin_test {
namespace {

// Gives each test its own job window. It is built from its layout but not shown, so the values
// compared are those that loading the layout leaves behind.
class JobWindowLayoutTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // Built after the base set-up, so the cleared host log and reset timer limit are in place
    // before the window and its timer exist.
    window_ = std::make_unique<TForm_DealWithDAZ>(vcl::Application);
  }
  void TearDown() override {
    // The window goes before the base tear-down, which then empties the message queue with no
    // window left to act on the messages.
    window_.reset();
    PluginTest::TearDown();
  }
  std::unique_ptr<TForm_DealWithDAZ> window_;
};

TEST_F(JobWindowLayoutTest, WindowSettings) {
  const TForm_DealWithDAZ& w = *window_;
  EXPECT_EQ(w.Name().str(), "Form_DealWithDAZ");
  EXPECT_EQ(Utf8(w.Caption()), "sqlserver拷贝文件预处理");
  EXPECT_EQ(w.ClientWidth(), 306);
  EXPECT_EQ(w.ClientHeight(), 58);
  EXPECT_EQ(w.PixelsPerInch(), 96);
  EXPECT_EQ(w.BorderStyle(), vcl::TFormBorderStyle::bsDialog);
  EXPECT_EQ(w.BorderIcons(), vcl::biSystemMenu);
  EXPECT_EQ(w.Position(), vcl::TPosition::poDesktopCenter);
  EXPECT_EQ(w.Color(), vcl::clBtnFace);
  EXPECT_EQ(w.Font().charset, vcl::GB2312_CHARSET);
  EXPECT_EQ(Utf8(w.Font().name), "宋体");
  // A negative height gives the character height in pixels without internal leading: at 96 pixels
  // per inch, 13 * 72 / 96 is about 10 points.
  EXPECT_EQ(w.Font().height, -13);
  EXPECT_EQ(w.Font().color, vcl::clWindowText);
  EXPECT_TRUE(w.Font().style.empty());
  // Only that a handler is bound is checked; the handler itself does not run here.
  EXPECT_TRUE(static_cast<bool>(w.OnShow));
}

// The components in the layout's order, each bound to its field, with its parent and place.
TEST_F(JobWindowLayoutTest, ComponentsInOrderWithTheirParentsAndPlaces) {
  TForm_DealWithDAZ& w = *window_;
  // One expected component. A null parent also marks it as non-visual, and its place and alignment
  // are then not compared.
  struct Place {
    const char* name;
    vcl::TComponent* field;
    vcl::TWinControl* parent;  // null: not a visual control
    int left, top, width, height;
    vcl::TAlign align;
  };
  // The rows follow creation order, because the loop pairs row i with Components(i). The places
  // fit together: the bottom panel starts at 38 and is 20 high, which fills the client height of
  // 58, and the bar keeps one pixel free on each side of it (306 - 2 = 304, 20 - 2 = 18).
  const Place places[] = {
      {"RzPanel_Bottom", w.RzPanel_Bottom, &w, 0, 38, 306, 20, vcl::TAlign::alBottom},
      {"Progress_Step", w.Progress_Step, w.RzPanel_Bottom, 1, 1, 304, 18, vcl::TAlign::alClient},
      {"RzPanel_Client", w.RzPanel_Client, &w, 0, 0, 306, 38, vcl::TAlign::alClient},
      {"RzLabel_ShowInfo", w.RzLabel_ShowInfo, w.RzPanel_Client, 67, 11, 147, 14, vcl::TAlign::alNone},
      {"StartTimer", w.StartTimer, nullptr, 0, 0, 0, 0, vcl::TAlign::alNone},
      {"FTargetConnection", w.FTargetConnection, nullptr, 0, 0, 0, 0, vcl::TAlign::alNone},
      {"FQuery", w.FQuery, nullptr, 0, 0, 0, 0, vcl::TAlign::alNone},
      {"FADOQuery", w.FADOQuery, nullptr, 0, 0, 0, 0, vcl::TAlign::alNone},
  };
  // Fatal, because the loop below indexes the window's components and the table with the same
  // fixed count. A component added to the layout needs a new row and both eights raised.
  ASSERT_EQ(w.ComponentCount(), 8);
  for (int i = 0; i < 8; ++i) {
    const Place& p = places[i];
    SCOPED_TRACE(p.name);
    ASSERT_NE(p.field, nullptr);
    EXPECT_EQ(w.Components(i), p.field);
    EXPECT_EQ(p.field->Name().str(), p.name);
    auto* control = dynamic_cast<vcl::TControl*>(p.field);
    // The cast must agree with the table: a control where a parent is given, none where it is
    // null. A mismatch ends the test before the wrong kind is examined.
    ASSERT_EQ(control != nullptr, p.parent != nullptr);
    if (control == nullptr) continue;
    EXPECT_EQ(control->Parent(), p.parent);
    EXPECT_EQ(control->Left(), p.left);
    EXPECT_EQ(control->Top(), p.top);
    EXPECT_EQ(control->Width(), p.width);
    EXPECT_EQ(control->Height(), p.height);
    EXPECT_EQ(control->Align(), p.align);
  }
}

TEST_F(JobWindowLayoutTest, ComponentSettings) {
  const TForm_DealWithDAZ& w = *window_;
  EXPECT_EQ(w.Progress_Step->TotalParts(), 0u);
  EXPECT_EQ(w.Progress_Step->PartsComplete(), 0u);
  EXPECT_EQ(w.Progress_Step->Percent(), 0);
  EXPECT_TRUE(w.RzPanel_Bottom->Caption().empty());
  EXPECT_EQ(w.RzPanel_Bottom->Color(), vcl::clBtnFace);
  EXPECT_TRUE(w.RzPanel_Client->Caption().empty());
  EXPECT_EQ(w.RzPanel_Client->Color(), 15790320);

  EXPECT_EQ(Utf8(w.RzLabel_ShowInfo->Caption()), "数据源预处理请稍候...");
  EXPECT_EQ(w.RzLabel_ShowInfo->Font().charset, vcl::GB2312_CHARSET);
  EXPECT_EQ(Utf8(w.RzLabel_ShowInfo->Font().name), "宋体");
  EXPECT_EQ(w.RzLabel_ShowInfo->Font().height, -14);
  EXPECT_EQ(w.RzLabel_ShowInfo->Font().color, vcl::clGray);
  EXPECT_TRUE(w.RzLabel_ShowInfo->Font().style.empty());
  EXPECT_FALSE(w.RzLabel_ShowInfo->ParentFont());

  // The timer keeps its class defaults and runs from construction.
  EXPECT_TRUE(w.StartTimer->Enabled());
  EXPECT_EQ(w.StartTimer->Interval(), 1000u);
  EXPECT_TRUE(static_cast<bool>(w.StartTimer->OnTimer()));

  // In ADO a command timeout of 0 waits without limit, so a long statement is not cut off.
  EXPECT_EQ(w.FTargetConnection->CommandTimeout, 0);
  EXPECT_FALSE(w.FTargetConnection->LoginPrompt);
  EXPECT_EQ(w.FTargetConnection->ConnectionTimeout, 15);
  EXPECT_TRUE(w.FTargetConnection->KeepConnection);
  EXPECT_EQ(w.FTargetConnection->CursorLocation, ado::TCursorLocation::clUseClient);
  // The layout stores no connection string and leaves the connection closed, so both have to be
  // supplied before a statement can run.
  EXPECT_TRUE(w.FTargetConnection->ConnectionString().empty());
  EXPECT_FALSE(w.FTargetConnection->Connected());

  // Both queries hang on the same connection, so opening it once serves them both.
  EXPECT_EQ(w.FQuery->Connection(), w.FTargetConnection);
  EXPECT_EQ(w.FQuery->CommandTimeout, 0);
  EXPECT_TRUE(w.FQuery->ParamCheck);

  EXPECT_EQ(w.FADOQuery->Connection(), w.FTargetConnection);
  // Unlike FQuery, this query gives up after 30 seconds.
  EXPECT_EQ(w.FADOQuery->CommandTimeout, 30);
  EXPECT_TRUE(w.FADOQuery->ParamCheck);
  EXPECT_EQ(w.FADOQuery->CursorLocation, ado::TCursorLocation::clUseClient);
  EXPECT_EQ(w.FADOQuery->CursorType, ado::TCursorType::ctKeyset);
  EXPECT_EQ(w.FADOQuery->LockType, ado::TLockType::ltOptimistic);
  EXPECT_FALSE(w.FADOQuery->Active());
}

}  // namespace
}  // namespace plugin_test
