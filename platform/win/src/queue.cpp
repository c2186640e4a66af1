// The threads' message queues and timers. A thread takes, in this order: posted messages, then its
// quit request, then pending paints, then the earliest due timer. A timer that is taken is next due
// one interval after the moment it was taken, so a thread that falls behind gets one tick, not a
// backlog.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "state.h"
#include "win/backend.h"
#include "win/clock.h"

namespace win {

using detail::GetState;
using detail::State;
using detail::ThreadQueue;
using detail::TimerRecord;

namespace {

// Windows' smallest timer interval; a shorter one is raised to it.
constexpr uint32_t kMinimumInterval = 10;

bool TakeLocked(ThreadQueue& queue, Message& message) {
  if (!queue.posted.empty()) {
    message = queue.posted.front();
    queue.posted.pop_front();
    return true;
  }
  if (queue.quit_pending) {
    queue.quit_pending = false;
    message = Message{0, MessageKind::kQuit, static_cast<uint64_t>(static_cast<int64_t>(queue.quit_code)), 0};
    return true;
  }
  if (!queue.paints.empty()) {
    message = Message{queue.paints.front(), MessageKind::kPaint, 0, 0};
    queue.paints.pop_front();
    return true;
  }
  if (queue.timers.empty()) return false;
  uint64_t now = TickCount();
  TimerRecord* due = nullptr;
  for (TimerRecord& timer : queue.timers) {
    if (timer.due <= now && (due == nullptr || timer.due < due->due)) due = &timer;
  }
  if (due == nullptr) return false;
  message = Message{due->window, MessageKind::kTimer, due->id, 0};
  due->due = now + due->interval_ms;
  return true;
}

// The thread that takes the window's messages; 0 if there is no such window.
uint64_t ThreadOfLocked(State& state, HWND window) {
  if (window == 0) return ThreadId();
  auto it = state.windows.find(window);
  return it == state.windows.end() ? 0 : it->second.info.thread;
}

void RunIdleHook() {
  thread_local bool in_hook = false;
  if (in_hook) return;  // a hook that waits for messages itself must not recurse into itself
  std::function<void()> hook;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    hook = state.idle_hook;
  }
  if (!hook) return;
  in_hook = true;
  try {
    hook();
  } catch (...) {
    in_hook = false;
    std::fputs("win: the idle hook raised an error; the process cannot go on\n", stderr);
    std::abort();
  }
  in_hook = false;
}

// Under the manual clock a loop that only ever waits for timer ticks would run forever at full
// speed; after this many jumps in a row with nothing else taken, the wait gives up.
constexpr int kMaxTimerOnlyJumps = 100000;
thread_local int t_timer_only_jumps = 0;

[[noreturn]] void AbortOnlyTimersForever() {
  std::fprintf(stderr,
               "win::GetMessage: under the manual clock the thread took nothing but timer ticks for %d waits "
               "in a row; its loop would never end\n",
               kMaxTimerOnlyJumps);
  std::abort();
}

[[noreturn]] void AbortNothingCanArrive() {
  std::fputs(
      "win::GetMessage: the thread waits for a message under the manual clock, but it has no timer, "
      "nothing is posted and the idle hook posted nothing; it would wait forever\n",
      stderr);
  std::abort();
}

}  // namespace

bool PostMessage(HWND window, MessageKind kind, uint64_t wparam, uint64_t lparam) {
  try {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    uint64_t thread = ThreadOfLocked(state, window);
    if (thread == 0) return false;
    ThreadQueue& queue = detail::QueueOf(state, thread);
    queue.posted.push_back(Message{window, kind, wparam, lparam});
    queue.wake.notify_all();
    Backend().Wake();
    return true;
  } catch (...) {
    return false;
  }
}

void PostQuitMessage(int exit_code) {
  try {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue& queue = detail::QueueOf(state, ThreadId());
    queue.quit_pending = true;
    queue.quit_code = exit_code;
    queue.wake.notify_all();
    Backend().Wake();
  } catch (...) {
    // No queue can be made without memory; the request is lost like any other failed post.
  }
}

bool PeekMessage(Message& message) {
  // A display's events become posted messages before the queue is looked at.
  if (WindowBackend& backend = Backend(); backend.HasEventSource()) backend.PumpEvents();
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.queues.find(ThreadId());
  return it != state.queues.end() && TakeLocked(it->second, message);
}

bool GetMessage(Message& message) {
  State& state = GetState();
  for (;;) {
    if (PeekMessage(message)) {
      if (message.kind != MessageKind::kTimer) t_timer_only_jumps = 0;
      return message.kind != MessageKind::kQuit;
    }
    RunIdleHook();
    WindowBackend& backend = Backend();
    // Under the manual clock time moves only when nothing more can come from the display.
    if (backend.HasEventSource() && ManualClockOn() && backend.SyncEvents()) continue;
    std::unique_lock lock(state.mutex);
    ThreadQueue* queue = nullptr;
    try {
      queue = &detail::QueueOf(state, ThreadId());
    } catch (...) {
      std::fputs("win::GetMessage: out of memory for the thread's queue\n", stderr);
      std::abort();
    }
    if (TakeLocked(*queue, message)) {
      if (message.kind != MessageKind::kTimer) t_timer_only_jumps = 0;
      return message.kind != MessageKind::kQuit;
    }
    bool has_timer = !queue->timers.empty();
    uint64_t next_due = UINT64_MAX;
    for (const TimerRecord& timer : queue->timers) next_due = std::min(next_due, timer.due);
    if (ManualClockOn()) {
      if (!has_timer) AbortNothingCanArrive();
      if (++t_timer_only_jumps > kMaxTimerOnlyJumps) AbortOnlyTimersForever();
      detail::JumpManualClockTo(next_due);
      continue;
    }
    if (backend.HasEventSource()) {
      // The display's connection is watched too; posts from other threads wake the wait (Wake).
      uint64_t now = TickCount();
      uint64_t timeout = has_timer ? (next_due > now ? next_due - now : 0) : UINT64_MAX;
      lock.unlock();
      backend.WaitForEvents(timeout);
      continue;
    }
    if (has_timer) {
      uint64_t now = TickCount();
      auto wait = std::chrono::milliseconds(next_due > now ? next_due - now : 0);
      queue->wake.wait_for(lock, wait);
    } else {
      queue->wake.wait(lock);
    }
  }
}

bool SetTimer(HWND window, uint64_t id, uint32_t interval_ms) {
  try {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    uint64_t thread = ThreadOfLocked(state, window);
    if (thread == 0) return false;
    ThreadQueue& queue = detail::QueueOf(state, thread);
    interval_ms = std::max(interval_ms, kMinimumInterval);
    uint64_t due = TickCount() + interval_ms;
    for (TimerRecord& timer : queue.timers) {
      if (timer.window == window && timer.id == id) {
        timer.interval_ms = interval_ms;
        timer.due = due;
        queue.wake.notify_all();
        return true;
      }
    }
    if (state.timer_limit >= 0 && state.timer_count >= static_cast<size_t>(state.timer_limit)) return false;
    queue.timers.push_back(TimerRecord{window, id, interval_ms, due});
    ++state.timer_count;
    queue.wake.notify_all();
    return true;
  } catch (...) {
    return false;
  }
}

bool KillTimer(HWND window, uint64_t id) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  uint64_t thread = ThreadOfLocked(state, window);
  auto it = state.queues.find(thread);
  if (thread == 0 || it == state.queues.end()) return false;
  auto& timers = it->second.timers;
  auto found = std::find_if(timers.begin(), timers.end(),
                            [&](const TimerRecord& t) { return t.window == window && t.id == id; });
  if (found == timers.end()) return false;
  timers.erase(found);
  --state.timer_count;
  return true;
}

void SetIdleHook(std::function<void()> hook) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.idle_hook = std::move(hook);
}

void SetTimerLimit(int limit) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.timer_limit = limit;
}

}  // namespace win
