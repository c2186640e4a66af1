// The progress bar's property rules, step by step on one bar that sits in a panel with a window.
#include <gtest/gtest.h>

#include <memory>

#include "raize/rzpanel.h"
#include "raize/rzprgres.h"
#include "vcl/forms.h"
#include "win/window.h"

namespace {

using raize::TRzProgressBar;

enum class Op { kTotal, kParts, kPercent };

struct Step {
  Op op;
  int64_t value;
  uint32_t total, parts;
  int percent;
  int paints;  // redraws caused by this step
};

constexpr int64_t kMax = 2'147'483'647;

const Step kSteps[] = {
    {Op::kTotal, 8, 8, 0, 0, 1},   // a new total redraws even though the percent stays 0
    {Op::kTotal, 8, 8, 0, 0, 0},   // the same total: nothing
    {Op::kParts, 1, 8, 1, 12, 1},  // 12.5 -> 12 (even)
    {Op::kParts, 3, 8, 3, 38, 1},  // 37.5 -> 38 (even)
    {Op::kParts, 3, 8, 3, 38, 0},
    {Op::kParts, 20, 8, 8, 100, 1},   // limited to the total
    {Op::kParts, 99, 8, 8, 100, 0},   // limited to what it holds: nothing
    {Op::kTotal, 200, 200, 0, 0, 1},  // reset
    {Op::kParts, 1, 200, 1, 0, 0},    // 0.5 -> 0: the percent does not change, no redraw
    {Op::kParts, 3, 200, 3, 2, 1},    // 1.5 -> 2
    {Op::kParts, 5, 200, 5, 2, 0},    // 2.5 -> 2
    {Op::kParts, 7, 200, 7, 4, 1},    // 3.5 -> 4
    {Op::kParts, 2, 200, 2, 1, 1},    // going back down
    {Op::kTotal, 3, 3, 0, 0, 1},
    {Op::kParts, 1, 3, 1, 33, 1},
    {Op::kParts, 2, 3, 2, 67, 1},
    {Op::kTotal, kMax, kMax, 0, 0, 1},
    {Op::kParts, kMax - 1, kMax, kMax - 1, 100, 1},  // 99.99999995
    {Op::kParts, kMax / 2, kMax, kMax / 2, 50, 1},   // 49.99999998
    {Op::kParts, 21'474'836, kMax, 21'474'836, 1, 1},
    {Op::kTotal, 2'000'000'000, 2'000'000'000, 0, 0, 1},
    {Op::kParts, 10'000'000, 2'000'000'000, 10'000'000, 0, 0},          // 0.5 -> 0
    {Op::kParts, 30'000'000, 2'000'000'000, 30'000'000, 2, 1},          // 1.5 -> 2
    {Op::kParts, 1'990'000'000, 2'000'000'000, 1'990'000'000, 100, 1},  // 99.5 -> 100
    {Op::kParts, 1'970'000'000, 2'000'000'000, 1'970'000'000, 98, 1},   // 98.5 -> 98
    {Op::kParts, kMax, 2'000'000'000, 2'000'000'000, 100, 1},
    {Op::kTotal, 0, 0, 0, 0, 1},
    {Op::kPercent, 40, 0, 0, 40, 1},
    {Op::kParts, 5, 0, 0, 40, 0},  // limited to a total of 0: the percent stays
    {Op::kPercent, 40, 0, 0, 40, 0},
    {Op::kPercent, 100, 0, 0, 100, 1},
};

TEST(ProgressBarTest, PropertyRulesStepByStep) {
  vcl::InitializeClassLibrary();
  {
    auto panel = std::make_unique<raize::TRzPanel>(nullptr);
    auto* bar = new TRzProgressBar(panel.get());
    bar->SetParent(panel.get());
    win::HWND window = panel->Handle();
    for (size_t i = 0; i < std::size(kSteps); ++i) {
      const Step& s = kSteps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      int bar_paints = bar->PaintCount();
      int window_paints = win::PaintCount(window);
      switch (s.op) {
        case Op::kTotal:
          bar->SetTotalParts(static_cast<uint32_t>(s.value));
          break;
        case Op::kParts:
          bar->SetPartsComplete(static_cast<uint32_t>(s.value));
          break;
        case Op::kPercent:
          bar->SetPercent(static_cast<int>(s.value));
          break;
      }
      EXPECT_EQ(bar->TotalParts(), s.total);
      EXPECT_EQ(bar->PartsComplete(), s.parts);
      EXPECT_EQ(bar->Percent(), s.percent);
      EXPECT_EQ(bar->PaintCount() - bar_paints, s.paints);
      // Drawn into the panel's window at once: no message was handled in between.
      EXPECT_EQ(win::PaintCount(window) - window_paints, s.paints);
    }
    EXPECT_EQ(bar->Text(), "100%");
  }
  vcl::FinalizeClassLibrary();
}

}  // namespace
