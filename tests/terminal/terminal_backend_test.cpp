// The terminal back-end on a pseudo-terminal. Each case runs this program once more as a child whose
// standard error (and, where the case says so, standard input) is the pseudo-terminal, since the
// back-end is chosen once per process, at its first use. The child runs a scenario under the manual
// clock; the test reads what it drew from the terminal's other side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DealWithSqlServerCopy.h"
#include "plugin_in_process.h"
#include "rtl/codepage.h"
#include "vcl/forms.h"
#include "win/clock.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

constexpr const char* kFirstCaption = "数据源预处理请稍候...";
constexpr const char* kRestoreCaption = "还原数据库文件......";
constexpr const char* kMessage = "调用Vandrel.dll文件失败！";
constexpr const char* kPrompt = "Press Enter to close the message box. ";

// The job window, shown without its job: the test drives the label and the bar itself.
std::unique_ptr<TForm_DealWithDAZ> ShowJobWindow() {
  auto form = std::make_unique<TForm_DealWithDAZ>(vcl::Application);
  form->StartTimer->SetEnabled(false);
  form->Handle();
  form->SetVisible(true);
  vcl::Application->ProcessMessages();  // the first paint
  return form;
}

void Say(const char* text) { [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text, std::strlen(text)); }

// One second of the copy's progress: a thousand steps of one millisecond each, then the restore's
// caption, then the window closes.
void ProgressScenario() {
  std::unique_ptr<TForm_DealWithDAZ> form = ShowJobWindow();
  form->Progress_Step->SetTotalParts(1000);
  for (uint32_t i = 1; i <= 1000; ++i) {
    form->Progress_Step->SetPartsComplete(i);
    win::AdvanceClock(1);
  }
  form->RzLabel_ShowInfo->SetCaption(rtl::Ansi(kRestoreCaption));
  form->SetVisible(false);
  Say("hidden\n");
}

void MessageBoxScenario() {
  std::unique_ptr<TForm_DealWithDAZ> form = ShowJobWindow();
  win::MessageBox(form->Handle(), kMessage, "");
  Say("closed\n");
}

int RunScenario(const std::string& name) {
  vesk_test::PluginInProcess plugin(/*shared_memory_manager=*/true);
  plugin.SetUp();
  const win::HWND host = win::CreateWindow("TApplication", "terminal test host", 0, 0, 0, 0, 0, 0);
  vcl::Application->SetHandle(host);
  if (name == "progress") ProgressScenario();
  if (name == "message-box") MessageBoxScenario();
  vcl::Application->SetHandle(0);
  win::DestroyWindow(host);
  plugin.TearDown();
  return 0;
}

struct Child {
  pid_t pid = -1;
  int terminal = -1;  // the pseudo-terminal's other side
};

Child Start(const char* scenario, bool input_is_terminal) {
  Child child;
  int slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  if (openpty(&child.terminal, &slave, nullptr, nullptr, &size) != 0) return child;
  // Bytes as written: no line-end translation, no echo of what the test types.
  termios mode{};
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  child.pid = fork();
  if (child.pid == 0) {
    dup2(slave, STDERR_FILENO);
    const int input = input_is_terminal ? slave : open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    close(child.terminal);
    setenv("VESK_WINDOW_BACKEND", "terminal", 1);
    execl("/proc/self/exe", "terminal_tests", "--scenario", scenario, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  return child;
}

// Reads until `until` has arrived (empty: until the child has closed the terminal); waits at most
// ten seconds.
std::string Read(Child& child, std::string& seen, const std::string& until = "") {
  for (;;) {
    if (!until.empty() && seen.find(until) != std::string::npos) return seen;
    pollfd watched{child.terminal, POLLIN, 0};
    if (poll(&watched, 1, 10000) <= 0) return seen;
    char buffer[4096];
    const ssize_t got = read(child.terminal, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return seen;  // EIO: every copy of the other side is closed
    seen.append(buffer, static_cast<size_t>(got));
  }
}

int Finish(Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.terminal);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Line(const char* caption, int percent) {
  const int filled = percent / 5;
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", percent);
  return std::string(caption) + "  [" + std::string(filled, '#') + std::string(20 - filled, '-') + "] " +
         figure;
}

TEST(TerminalBackendTest, DrawsTheJobWindowAsOneLineRedrawnInPlaceAtMostTenTimesASecond) {
  Child child = Start("progress", /*input_is_terminal=*/false);
  ASSERT_GT(child.pid, 0);
  std::string seen;
  Read(child, seen);
  EXPECT_EQ(Finish(child), 0) << seen;

  // Every drawing starts at the line's beginning and clears what is left of the older one; the line
  // ends when the window hides.
  const size_t end = seen.find("\x1b[K\nhidden\n");
  ASSERT_NE(end, std::string::npos) << seen;
  std::vector<std::string> frames;
  for (size_t at = seen.find('\r'); at != std::string::npos && at < end;) {
    const size_t next = seen.find('\r', at + 1);
    std::string frame = seen.substr(at + 1, std::min(next, end) - at - 1);
    if (frame.size() >= 3 && frame.compare(frame.size() - 3, 3, "\x1b[K") == 0)
      frame.resize(frame.size() - 3);
    frames.push_back(frame);
    at = next;
  }
  // The bottom panel paints before the client panel, so the bar shows a moment before the caption.
  // Then the percent changes every ten milliseconds and the bar is drawn when a hundred have passed
  // since the last drawing: at 105 ms (11 %), 205 ms (21 %), ... The last change came too soon after
  // the one before; it shows with the new caption, which is drawn at once.
  std::vector<std::string> expected = {"[--------------------]   0%", Line(kFirstCaption, 0)};
  for (int percent = 11; percent <= 91; percent += 10) expected.push_back(Line(kFirstCaption, percent));
  expected.push_back(Line(kRestoreCaption, 100));
  EXPECT_EQ(frames, expected);
}

TEST(TerminalBackendTest, AMessageBoxEndsTheLineAndWaitsForEnterOnATerminal) {
  Child child = Start("message-box", /*input_is_terminal=*/true);
  ASSERT_GT(child.pid, 0);
  std::string seen;
  Read(child, seen, kPrompt);
  EXPECT_NE(seen.find(Line(kFirstCaption, 0) + "\x1b[K\n[message box] " + kMessage + "\n" + kPrompt),
            std::string::npos)
      << seen;
  EXPECT_EQ(seen.find("closed"), std::string::npos) << "closed before Enter";
  int status = 0;
  EXPECT_EQ(waitpid(child.pid, &status, WNOHANG), 0) << "the child did not wait for Enter";
  ASSERT_EQ(write(child.terminal, "\n", 1), 1);
  Read(child, seen);
  EXPECT_EQ(Finish(child), 0);
  // Once the box is closed, the job window's line is drawn afresh.
  EXPECT_NE(seen.find(std::string(kPrompt) + "\r" + Line(kFirstCaption, 0) + "\x1b[Kclosed\n"),
            std::string::npos)
      << seen;
}

TEST(TerminalBackendTest, AMessageBoxCountsAsAnsweredWithoutATerminalOnStandardInput) {
  Child child = Start("message-box", /*input_is_terminal=*/false);
  ASSERT_GT(child.pid, 0);
  std::string seen;
  Read(child, seen);
  EXPECT_EQ(Finish(child), 0);
  // Written as the headless back-end writes it, between the line's two drawings.
  EXPECT_NE(seen.find(Line(kFirstCaption, 0) + "\x1b[K\n[message box] " + kMessage + "\n\r" +
                      Line(kFirstCaption, 0) + "\x1b[Kclosed\n"),
            std::string::npos)
      << seen;
  EXPECT_EQ(seen.find(kPrompt), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--scenario") == 0) return RunScenario(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
