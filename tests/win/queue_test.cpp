// The message queue and its timers, under the manual clock.
#include <thread>

#include "win_fixture.h"

using win::MessageKind;

namespace {

// Drives the message queue directly, with no form or class library above it, and checks which
// message comes next and at what time. The tests set timers or post messages, move the manual
// clock, and then take messages with PeekMessage, which returns at once, or GetMessage, which
// waits. Waiting on the manual clock means jumping to the next timer, so the tests can name exact
// times. One test switches to the real clock because it needs a second thread, and another
// compares the two clocks.
class QueueTest : public WinTest {};

TEST_F(QueueTest, TimerTicksAtItsIntervalAndNeverPilesUp) {
  win::HWND window = Make("timer", 0, 0, false);
  uint64_t start = win::TickCount();
  ASSERT_TRUE(win::SetTimer(window, 7, 1000));
  win::Message message;
  // Stopping at 999 and then adding 1 pins the tick to exactly 1000 ms; a tick one millisecond
  // early would fail here.
  win::AdvanceClock(999);
  EXPECT_FALSE(win::PeekMessage(message));
  win::AdvanceClock(1);
  ASSERT_TRUE(win::PeekMessage(message));
  EXPECT_EQ(message.kind, MessageKind::kTimer);
  EXPECT_EQ(message.window, window);
  EXPECT_EQ(message.wparam, 7u);
  EXPECT_EQ(win::TickCount(), start + 1000);

  // Five intervals late: one tick, and the next one a whole interval after it was taken.
  win::AdvanceClock(5000);
  EXPECT_EQ(TakeAll(), std::vector<MessageKind>{MessageKind::kTimer});
  win::AdvanceClock(999);
  EXPECT_FALSE(win::PeekMessage(message));
  win::AdvanceClock(1);
  EXPECT_EQ(TakeAll(), std::vector<MessageKind>{MessageKind::kTimer});
}

// The second call comes at 600, so the tick moves from 1000 to 1600. The queue is still empty at
// 1599, which shows that the first count was dropped.
TEST_F(QueueTest, SettingATimerAgainRestartsItsCount) {
  win::HWND window = Make("timer", 0, 0, false);
  ASSERT_TRUE(win::SetTimer(window, 1, 1000));
  win::AdvanceClock(600);
  ASSERT_TRUE(win::SetTimer(window, 1, 1000));
  win::AdvanceClock(999);
  EXPECT_TRUE(TakeAll().empty());
  win::AdvanceClock(1);
  EXPECT_EQ(TakeAll(), std::vector<MessageKind>{MessageKind::kTimer});
  EXPECT_TRUE(win::KillTimer(window, 1));
  // The timer is already gone, and the false result reports that there was nothing to stop.
  EXPECT_FALSE(win::KillTimer(window, 1));
  win::AdvanceClock(5000);
  EXPECT_TRUE(TakeAll().empty());
}

// The messages are made ready in nearly the reverse of the order they are taken in: the timer is
// due first and the quit is posted before the two ordinary messages. The order taken must depend
// on the kind, with posted messages keeping their own order among themselves.
TEST_F(QueueTest, PostedThenQuitThenPaintThenTimer) {
  win::HWND window = Make("order", 0, 0, false);
  ASSERT_TRUE(win::SetTimer(window, 1, 10));
  win::AdvanceClock(10);
  win::ShowWindow(window, true);  // queues a paint
  win::PostQuitMessage(3);
  ASSERT_TRUE(win::PostMessage(window, MessageKind::kUser, 1, 2));
  ASSERT_TRUE(win::PostMessage(window, MessageKind::kClose));
  EXPECT_EQ(TakeAll(), (std::vector<MessageKind>{MessageKind::kUser, MessageKind::kClose, MessageKind::kQuit,
                                                 MessageKind::kPaint, MessageKind::kTimer}));
}

// With a limit of one, timer 2 is refused while timer 1 lives. Setting timer 1 again replaces it
// and needs no new place, and killing it frees the place for timer 2.
TEST_F(QueueTest, TimerLimitRefusesNewTimersButNotRestarts) {
  win::HWND window = Make("limit", 0, 0, false);
  win::SetTimerLimit(1);
  EXPECT_TRUE(win::SetTimer(window, 1, 100));
  EXPECT_FALSE(win::SetTimer(window, 2, 100));
  EXPECT_TRUE(win::SetTimer(window, 1, 200));
  EXPECT_TRUE(win::KillTimer(window, 1));
  EXPECT_TRUE(win::SetTimer(window, 2, 100));
  win::SetTimerLimit(0);
  EXPECT_FALSE(win::SetTimer(0, 9, 100));
}

// The first wait jumps to the nearer timer, at 250. The second ends at 1000 from the start and not
// at 1250, because taking one timer's tick leaves the other's count alone.
TEST_F(QueueTest, GetMessageJumpsTheManualClockToTheNextTimer) {
  win::HWND window = Make("wait", 0, 0, false);
  uint64_t start = win::TickCount();
  ASSERT_TRUE(win::SetTimer(window, 1, 1000));
  ASSERT_TRUE(win::SetTimer(window, 2, 250));
  win::Message message;
  ASSERT_TRUE(win::GetMessage(message));
  EXPECT_EQ(message.wparam, 2u);
  EXPECT_EQ(win::TickCount(), start + 250);
  // Left running, this timer would be due again at 500 and come before the other one.
  win::KillTimer(window, 2);
  ASSERT_TRUE(win::GetMessage(message));
  EXPECT_EQ(message.wparam, 1u);
  EXPECT_EQ(win::TickCount(), start + 1000);
}

// The hook gets a chance to supply work before each wait. Its first call posts a message, so no
// time passes; its second posts nothing, so the clock goes on to the timer. That makes two calls
// for two waits.
TEST_F(QueueTest, IdleHookRunsBeforeWaitingAndMayPost) {
  win::HWND window = Make("idle", 0, 0, false);
  ASSERT_TRUE(win::SetTimer(window, 1, 1000));
  uint64_t start = win::TickCount();
  int calls = 0;
  win::SetIdleHook([&] {
    if (++calls == 1) win::PostMessage(window, MessageKind::kClose);
  });
  win::Message message;
  ASSERT_TRUE(win::GetMessage(message));
  EXPECT_EQ(message.kind, MessageKind::kClose);
  EXPECT_EQ(win::TickCount(), start);  // the post came first; the clock did not move
  ASSERT_TRUE(win::GetMessage(message));
  EXPECT_EQ(message.kind, MessageKind::kTimer);
  EXPECT_EQ(calls, 2);
}

// False means quit and not failure: the message is still filled in, and its wparam carries the
// exit code.
TEST_F(QueueTest, GetMessageReturnsFalseForQuit) {
  win::PostQuitMessage(5);
  win::Message message;
  EXPECT_FALSE(win::GetMessage(message));
  EXPECT_EQ(message.kind, MessageKind::kQuit);
  EXPECT_EQ(message.wparam, 5u);
}

// On the manual clock, a wait with no message and no timer could never end, and a loop that takes
// nothing but ticks could run forever. Both must abort with a message. EXPECT_DEATH runs each
// block in a child process, so this test goes on after the abort.
TEST_F(QueueTest, WaitingForWhatCanNeverArriveAbortsInsteadOfHanging) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        win::Message message;
        win::GetMessage(message);
      },
      "would wait forever");
  win::HWND window = Make("runaway", 0, 0, false);
  ASSERT_TRUE(win::SetTimer(window, 1, 1000));
  EXPECT_DEATH(
      {
        win::Message message;
        for (;;) win::GetMessage(message);
      },
      "nothing but timer ticks");
}

TEST_F(QueueTest, PostFromAnotherThreadWakesTheWaitingThread) {
  // The real clock is needed here: on the manual clock a wait with nothing pending aborts, which
  // would happen whenever this thread got there before the post.
  win::UseManualClock(false);
  win::HWND window = Make("cross-thread", 0, 0, false);
  std::thread poster([window] { win::PostMessage(window, MessageKind::kUser, 42); });
  win::Message message;
  ASSERT_TRUE(win::GetMessage(message));  // blocks until the post, however the threads interleave
  poster.join();
  EXPECT_EQ(message.kind, MessageKind::kUser);
  EXPECT_EQ(message.wparam, 42u);
  win::UseManualClock(true);
}

// The manual clock is pushed a million ms ahead so that a real clock with its own count would fall
// behind it. The switch in each direction must carry on from the latest time, or timers already
// set would be measured against an earlier one.
TEST_F(QueueTest, ClockNeverGoesBackAndSleepAdvancesTheManualClock) {
  uint64_t before = win::TickCount();
  win::Sleep(2000);
  EXPECT_EQ(win::TickCount(), before + 2000);
  win::AdvanceClock(1'000'000);
  uint64_t manual = win::TickCount();
  win::UseManualClock(false);
  EXPECT_GE(win::TickCount(), manual);
  win::UseManualClock(true);
  EXPECT_GE(win::TickCount(), manual);
}

}  // namespace
