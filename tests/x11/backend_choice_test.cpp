// Which window-system back-end a process gets: only VESK_WINDOW_BACKEND chooses, so a DISPLAY in
// the environment leaves the tests headless; the host program asks for x11 when it has a display
// and for the terminal when it has none and its standard error is a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "host_options.h"
#include "win/backend.h"

namespace {

struct ChoiceCase {
  const char* name;
  const char* display;  // nullptr: unset
  const char* backend;  // nullptr: unset
  const char* stderr_pattern;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class BackendChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Each case in a child process of its own, since the back-end is chosen once per process.
TEST_P(BackendChoiceTest, FallsBackToHeadlessSayingWhy) {
  const ChoiceCase& c = GetParam();
  EXPECT_EXIT(
      {
        c.display != nullptr ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        c.backend != nullptr ? setenv("VESK_WINDOW_BACKEND", c.backend, 1) : unsetenv("VESK_WINDOW_BACKEND");
        const bool headless = std::strcmp(win::Backend().Name(), "headless") == 0;
        std::fflush(stderr);
        _exit(headless ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), c.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, BackendChoiceTest,
    ::testing::Values(
        // A display alone chooses nothing: test programs stay headless wherever they run.
        ChoiceCase{"DisplayWithoutChoice", ":4711", nullptr, "^$"},
        ChoiceCase{"HeadlessAskedFor", ":4711", "headless", "^$"},
        ChoiceCase{"X11WithoutADisplayThatOpens", "unix:4711", "x11",
                   "(cannot open the X display|X11 back-end is not built).*using the headless"},
        ChoiceCase{"UnknownName", nullptr, "wayland", "no window-system back-end \"wayland\""},
        // The death test's standard error is a pipe, no terminal.
        ChoiceCase{"TerminalWithoutATerminal", nullptr, "terminal",
                   "standard error is not a terminal.*using the headless"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(HostWindowBackendTest, AsksForX11WithADisplayAndForTheTerminalOnATerminalWhenNoBackEndIsChosen) {
  struct Row {
    const char* display;
    const char* backend;
    bool terminal;  // standard error is a terminal
    const char* asked;
  };
  const Row rows[] = {
      {":0", nullptr, false, "x11"},        {":0", nullptr, true, "x11"},
      {nullptr, nullptr, false, nullptr},   {"", nullptr, false, nullptr},
      {nullptr, nullptr, true, "terminal"}, {"", nullptr, true, "terminal"},
      {":0", "headless", false, nullptr},   {":0", "", false, nullptr},
      {nullptr, "headless", true, nullptr}, {nullptr, "x11", false, nullptr},
  };
  for (const Row& row : rows) {
    const char* asked = vesk_host::WindowBackendToAsk(row.display, row.backend, row.terminal);
    EXPECT_STREQ(asked, row.asked) << "DISPLAY=" << (row.display ? row.display : "(unset)")
                                   << " VESK_WINDOW_BACKEND=" << (row.backend ? row.backend : "(unset)")
                                   << " terminal=" << row.terminal;
  }
}

}  // namespace
