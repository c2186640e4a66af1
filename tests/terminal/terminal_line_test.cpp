// The status line's composition: reading order, the bar's own percentage left out, and a line that
// never wraps, since a wrapped line cannot be redrawn in place.
#include "terminal_line.h"

#include <gtest/gtest.h>

namespace {

using win::Rect;
using win::detail::ComposeLine;
using win::detail::DisplayWidth;
using win::detail::DrawnItem;

const std::vector<DrawnItem> kJobWindow = {
    DrawnItem{Rect{2, 40, 304, 56}, "", 45},                       // the bar
    DrawnItem{Rect{140, 42, 160, 54}, "45%", -1},                  // its own percentage, drawn inside it
    DrawnItem{Rect{67, 11, 214, 25}, "还原数据库文件......", -1},  // the label, above it
};

TEST(TerminalLineTest, TextsInReadingOrderThenTheBarNarrowedAndCutToFit) {
  struct Row {
    int columns;
    const char* line;
  };
  const Row rows[] = {
      {80, "还原数据库文件......  [#########-----------]  45%"},
      {40, "还原数据库文件......  [####------]  45%"},  // the bar narrows first
      {30, "还原数据库文件......  [##---]"},            // to five cells, then the line is cut
      {14, "还原数据库文"},                             // never half a wide character
  };
  for (const Row& row : rows) {
    const std::string line = ComposeLine(kJobWindow, row.columns).text;
    EXPECT_EQ(line, row.line) << row.columns << " columns";
    EXPECT_LT(DisplayWidth(line), row.columns) << row.columns << " columns";
  }
  EXPECT_EQ(ComposeLine(kJobWindow, 80).captions, "还原数据库文件......");
}

}  // namespace
