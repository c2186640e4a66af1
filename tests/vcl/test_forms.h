// Small components and a test form for the class library's tests. The controls count their live
// instances, so a test can see that a failed construction freed everything it made.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "rtl/exceptions.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/layout_value.h"
#include "win/clock.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

inline int g_live_controls = 0;

// A windowed container and a drawn text, with one property of their own each.
class TBox : public vcl::TCustomControl {
 public:
  explicit TBox(vcl::TComponent* owner) : vcl::TCustomControl(owner) { ++g_live_controls; }
  ~TBox() override { --g_live_controls; }
  int Depth = 0;
  int LoadedCalls = 0;
  int SiblingsAtLoaded = 0;  // how many components the owner held when Loaded ran
  void Loaded() override {
    ++LoadedCalls;
    SiblingsAtLoaded = Owner()->ComponentCount();
  }
  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& c) override {
    if (name != "Depth") return vcl::TCustomControl::SetLayoutProperty(name, value, c);
    Depth = vcl::LayoutInteger(value);
    return true;
  }
};

class TText : public vcl::TGraphicControl {
 public:
  explicit TText(vcl::TComponent* owner) : vcl::TGraphicControl(owner) { ++g_live_controls; }
  ~TText() override { --g_live_controls; }
  std::vector<std::string> Flags;
  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& c) override {
    if (name != "Flags") return vcl::TGraphicControl::SetLayoutProperty(name, value, c);
    Flags = value.set;
    return true;
  }
};

// A form whose layout is given by the test; its handlers call the test's functions.
class TTestForm : public vcl::TForm {
 public:
  TTestForm(vcl::TComponent* owner, const std::string& layout) : vcl::TForm(owner) { LoadLayout(layout); }

  TBox* Box1 = nullptr;
  TBox* Box2 = nullptr;
  TText* Text1 = nullptr;
  vcl::TTimer* Timer1 = nullptr;
  std::function<void(TTestForm&)> on_show;
  std::function<void(TTestForm&)> on_tick;
  int shows = 0;
  int ticks = 0;

  void FormShow(vcl::TObject*) {
    ++shows;
    if (on_show) on_show(*this);
  }
  void Timer1Timer(vcl::TObject*) {
    ++ticks;
    if (on_tick) on_tick(*this);
  }

 protected:
  void DeclarePublished(vcl::TPublished& published) override {
    published.Field("Box1", Box1);
    published.Field("Box2", Box2);
    published.Field("Text1", Text1);
    published.Field("Timer1", Timer1);
    published.Method("FormShow", this, &TTestForm::FormShow);
    published.Method("Timer1Timer", this, &TTestForm::Timer1Timer);
  }
};

// The class library initialised with the test classes, on the manual clock.
class VclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::UseManualClock(true);
    win::SetTimerLimit(-1);
    win::SetIdleHook(nullptr);
    win::ClearShownMessageBoxes();
    vcl::InitializeClassLibrary();
    vcl::RegisterComponentClasses();
    vcl::RegisterComponentClass("TBox", [](vcl::TComponent* o) { return new TBox(o); });
    vcl::RegisterComponentClass("TText", [](vcl::TComponent* o) { return new TText(o); });
  }
  void TearDown() override {
    win::SetIdleHook(nullptr);
    win::SetTimerLimit(-1);
    vcl::FinalizeClassLibrary();
    win::Message message;
    while (win::PeekMessage(message)) {
    }
    EXPECT_EQ(g_live_controls, 0);
  }

  // Registers `text` under a fresh name and returns the name. The texts live as long as the test.
  std::string Layout(std::string text) {
    texts_.push_back(std::move(text));
    std::string name = "TEST_LAYOUT_" + std::to_string(texts_.size());
    vcl::RegisterLayoutResource(name, texts_.back());
    return name;
  }

 private:
  std::deque<std::string> texts_;
};
