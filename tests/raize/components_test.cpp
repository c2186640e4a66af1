// The pack's components as a layout stores them, and the label's immediate repaint.
#include <gtest/gtest.h>

#include <memory>

#include "raize/register.h"
#include "raize/rzlabel.h"
#include "raize/rzpanel.h"
#include "raize/rzprgres.h"
#include "rtl/codepage.h"
#include "vcl/forms.h"
#include "vcl/layout_value.h"
#include "win/window.h"

namespace {

// Loads its layout in its own constructor body. By then the pointers below have had their null
// initialisers, and the call reaches this class's DeclarePublished; done from the base
// constructor, it would do neither.
class TPackForm : public vcl::TForm {
 public:
  explicit TPackForm(vcl::TComponent* owner) : vcl::TForm(owner) { LoadLayout("TEST_PACK_FORM"); }
  raize::TRzPanel* Panel = nullptr;
  raize::TRzProgressBar* Bar = nullptr;
  raize::TRzLabel* Label = nullptr;

 protected:
  // Ties the layout's object names to the pointers. The names must match those in kPackLayout, or
  // a pointer stays null and the tests dereference it.
  void DeclarePublished(vcl::TPublished& published) override {
    published.Field("Panel", Panel);
    published.Field("Bar", Bar);
    published.Field("Label", Label);
  }
};

// Many values here differ from the component's defaults, such as ShowPercent = False, so a setting
// that is not applied shows up in the test. Both the bar and the label sit inside the panel.
constexpr const char* kPackLayout = R"(object PackForm: TPackForm
  object Panel: TRzPanel
    Left = 0
    Top = 38
    Width = 306
    Height = 20
    Align = alBottom
    BorderInner = fsGroove
    BorderOuter = fsFlat
    BorderWidth = 2
    Color = 15790320
    object Bar: TRzProgressBar
      Left = 1
      Top = 1
      Width = 304
      Height = 18
      Align = alClient
      BackColor = clWhite
      BarColor = clHighlight
      BorderOuter = fsFlat
      BorderWidth = 0
      InteriorOffset = 0
      Orientation = orHorizontal
      ShowPercent = False
      TotalParts = 0
      PartsComplete = 0
      Percent = 0
    end
    object Label: TRzLabel
      Left = 67
      Top = 11
      Width = 147
      Height = 14
      AutoSize = True
      Caption = '数据源预处理请稍候...'
      Font.Charset = GB2312_CHARSET
      Font.Color = clGray
      Font.Height = -14
      Font.Name = '宋体'
      Font.Style = []
      ParentFont = False
    end
  end
end
)";

// The order matters: the component classes and the layout text must be registered before the form
// is made, since its constructor looks both up.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::InitializeClassLibrary();
    raize::RegisterComponentClasses();
    vcl::RegisterLayoutResource("TEST_PACK_FORM", kPackLayout);
    form_ = std::make_unique<TPackForm>(vcl::Application);
  }
  void TearDown() override {
    // The form has to go while the class library that its components depend on is still
    // initialised.
    form_.reset();
    vcl::FinalizeClassLibrary();
  }
  std::unique_ptr<TPackForm> form_;
};

TEST_F(PackTest, LayoutSettingsAreStored) {
  const raize::TRzPanel& panel = *form_->Panel;
  EXPECT_EQ(panel.Parent(), form_.get());
  EXPECT_EQ(panel.BorderOuter(), raize::TFrameStyle::fsFlat);
  EXPECT_EQ(panel.BorderInner(), raize::TFrameStyle::fsGroove);
  EXPECT_EQ(panel.BorderWidth(), 2);
  EXPECT_EQ(panel.Color(), 15790320);
  EXPECT_EQ(panel.Align(), vcl::TAlign::alBottom);
  EXPECT_TRUE(panel.Caption().empty());

  const raize::TRzProgressBar& bar = *form_->Bar;
  EXPECT_EQ(bar.Parent(), form_->Panel);
  EXPECT_EQ(bar.BorderOuter(), raize::TFrameStyle::fsFlat);
  EXPECT_EQ(bar.BorderWidth(), 0);
  EXPECT_EQ(bar.InteriorOffset(), 0);
  EXPECT_EQ(bar.Orientation(), raize::TOrientation::orHorizontal);
  EXPECT_EQ(bar.BarColor(), vcl::clHighlight);
  EXPECT_EQ(bar.BackColor(), vcl::clWhite);
  EXPECT_FALSE(bar.ShowPercent());
  // With ShowPercent off the bar has no text at all, not "0%".
  EXPECT_EQ(bar.Text(), "");
  EXPECT_EQ(bar.Align(), vcl::TAlign::alClient);

  const raize::TRzLabel& label = *form_->Label;
  EXPECT_EQ(label.Caption(), rtl::Ansi("数据源预处理请稍候..."));
  EXPECT_FALSE(label.ParentFont());
  EXPECT_EQ(label.Font().height, -14);
  EXPECT_EQ(label.Font().color, vcl::clGray);
  EXPECT_EQ(label.Font().name, rtl::Ansi("宋体"));
  EXPECT_EQ(label.Font().charset, vcl::GB2312_CHARSET);
  EXPECT_TRUE(label.AutoSize());
  EXPECT_EQ(label.Width(), 147);
}

// Makes a bar without owner or layout, so only its constructor sets the values. ShowPercent is on
// by default, which is why the text is "0%" here and empty in the bar that the layout configures.
TEST_F(PackTest, DefaultsHoldWhereTheLayoutStoresNothing) {
  raize::TRzProgressBar bar(nullptr);
  EXPECT_TRUE(bar.ShowPercent());
  EXPECT_EQ(bar.BarColor(), vcl::clHighlight);
  EXPECT_EQ(bar.BackColor(), vcl::clWhite);
  EXPECT_EQ(bar.Orientation(), raize::TOrientation::orHorizontal);
  EXPECT_EQ(bar.Text(), "0%");
}

TEST_F(PackTest, LabelRepaintsAtOnceWhenItsCaptionChanges) {
  raize::TRzLabel& label = *form_->Label;
  // The label draws into the window of its parent panel. The handle is fetched before the counts
  // are taken, so that creating the window cannot add to them.
  win::HWND panel_window = form_->Panel->Handle();
  int label_paints = label.PaintCount();
  int window_paints = win::PaintCount(panel_window);
  label.SetCaption(rtl::Ansi("还原数据库文件......"));
  EXPECT_EQ(label.Caption(), rtl::Ansi("还原数据库文件......"));
  // One paint of the label and one of the panel's window, with no message handled since the
  // change: the repaint happens inside SetCaption.
  EXPECT_EQ(label.PaintCount() - label_paints, 1);
  EXPECT_EQ(win::PaintCount(panel_window) - window_paints, 1);
  label.SetCaption(rtl::Ansi("还原数据库文件......"));  // the same text: no redraw
  // Still measured from the first count, so a total of 1 means that the second call added none.
  EXPECT_EQ(label.PaintCount() - label_paints, 1);
}

}  // namespace
