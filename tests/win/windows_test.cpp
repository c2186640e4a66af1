// The window registry and the message dialog.
#include "win_fixture.h"

namespace {

class WindowsTest : public WinTest {};

TEST_F(WindowsTest, RegistryKeepsOwnerParentAndThreadsTopLevelWindows) {
  win::HWND host = Make("host");
  win::HWND hidden = Make("hidden", 0, 0, false);
  win::HWND owned = Make("owned", host);
  win::HWND child = Make("child", 0, owned);
  // Called directly because Make() expects a non-zero handle and would keep this one for teardown;
  // a parent that is no window makes creation return 0.
  EXPECT_EQ(win::CreateWindow("Test", "orphan", 0, 0xDEAD, 0, 0, 1, 1), 0u);

  win::WindowInfo info;
  ASSERT_TRUE(win::GetWindowInfo(owned, info));
  EXPECT_EQ(info.owner, host);
  EXPECT_EQ(info.thread, win::ThreadId());
  ASSERT_TRUE(win::GetWindowInfo(child, info));
  EXPECT_EQ(info.parent, owned);
  EXPECT_EQ(info.owner, 0u);
  // hidden is left out as invisible and child because it has a parent, while owned stays in
  // although it has an owner.
  EXPECT_EQ(win::ThreadTopLevelWindows(), (std::vector<win::HWND>{host, owned}));
  EXPECT_EQ(win::FindWindowByCaption("hidden"), hidden);
  EXPECT_EQ(win::FindWindowByCaption("nobody"), 0u);

  ASSERT_TRUE(win::SetWindowCaption(owned, "renamed"));
  EXPECT_EQ(win::FindWindowByCaption("renamed"), owned);
}

TEST_F(WindowsTest, DestroyTakesChildrenPendingMessagesAndTimers) {
  win::HWND top = Make("top", 0, 0, false);
  win::HWND child = Make("child", 0, top, false);
  win::HWND other = Make("other", 0, 0, false);
  ASSERT_TRUE(win::SetTimer(child, 1, 10));
  ASSERT_TRUE(win::PostMessage(top, win::MessageKind::kClose));
  ASSERT_TRUE(win::PostMessage(other, win::MessageKind::kUser));
  win::SetTimerLimit(1);  // the child's timer is the one running
  ASSERT_TRUE(win::DestroyWindow(top));
  EXPECT_FALSE(win::IsWindow(child));
  // The handle is dead after the first call; TearDown() destroys it once more and ignores this
  // result.
  EXPECT_FALSE(win::DestroyWindow(top));
  // Ten times the timer's interval of 10, so a timer that outlived its window would add its kind
  // to the list below, as top's kClose would.
  win::AdvanceClock(100);
  EXPECT_EQ(TakeAll(), std::vector<win::MessageKind>{win::MessageKind::kUser});
  EXPECT_TRUE(win::SetTimer(other, 1, 10));  // the destroyed window's timer gave its slot back
}

TEST_F(WindowsTest, ShowingQueuesOnePaintPerWindowAndItsVisibleChildren) {
  win::HWND top = Make("top", 0, 0, false);
  win::HWND shown_child = Make("a", 0, top, true);
  Make("b", 0, top, false);
  // Empties the queue of whatever making the windows posted, so that the list below holds just
  // what showing top queues.
  DrainQueue();
  win::ShowWindow(top, true);
  win::ShowWindow(top, true);  // already visible: no second paint
  std::vector<win::HWND> painted;
  win::Message message;
  while (win::PeekMessage(message)) painted.push_back(message.window);
  EXPECT_EQ(painted, (std::vector<win::HWND>{top, shown_child}));
  // Taking the paint message did not count as a paint: the count reaches 1 through this call
  // alone.
  win::NotePaint(top);
  EXPECT_EQ(win::PaintCount(top), 1);
}

TEST_F(WindowsTest, MessageBoxDisablesTheOwnersThreadWindowsWhileItShows) {
  win::HWND host = Make("host");
  win::HWND job = Make("job", host);
  win::HWND off = Make("already off");
  // Turned off before the box opens, so the box's recorded list must name host and job without it.
  win::EnableWindow(off, false);
  testing::internal::CaptureStderr();
  win::MessageBox(host, "调用失败！", "title");
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("调用失败！"), std::string::npos);

  auto shown = win::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text_utf8, "调用失败！");
  EXPECT_EQ(shown[0].caption_utf8, "title");
  EXPECT_EQ(shown[0].owner, host);
  EXPECT_EQ(shown[0].disabled, (std::vector<win::HWND>{host, job}));
  win::WindowInfo info;
  ASSERT_TRUE(win::GetWindowInfo(job, info));
  EXPECT_TRUE(info.enabled);
  ASSERT_TRUE(win::GetWindowInfo(off, info));
  EXPECT_FALSE(info.enabled);  // it was off before; the box leaves it so
}

}  // namespace
