// The process-wide state of the window system: the window registry and the threads' message
// queues, guarded by one mutex. Internal to libvesk_win.so.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "win/message.h"
#include "win/window.h"

namespace win::detail {

struct WindowRecord {
  WindowInfo info;
  int paint_count = 0;
  WindowProc proc = nullptr;
  void* proc_context = nullptr;
};

struct TimerRecord {
  HWND window = 0;
  uint64_t id = 0;
  uint32_t interval_ms = 0;
  uint64_t due = 0;  // TickCount() at which the next tick is due
};

struct ThreadQueue {
  std::deque<Message> posted;
  std::deque<HWND> paints;  // windows with a pending paint, each at most once
  bool quit_pending = false;
  int quit_code = 0;
  std::vector<TimerRecord> timers;
  std::condition_variable wake;
};

struct State {
  std::mutex mutex;
  std::map<HWND, WindowRecord> windows;  // ordered by handle: oldest first
  std::map<uint64_t, ThreadQueue> queues;
  HWND next_handle = 0x10000;
  size_t timer_count = 0;  // timers running in the process
  int timer_limit = -1;
  std::function<void()> idle_hook;
};

// Created on first use and never destroyed, so windows can still be torn down at process exit.
State& GetState() noexcept;
// The queue of a thread, created on first use. Call with the mutex held.
ThreadQueue& QueueOf(State& state, uint64_t thread);
// Wakes every waiting thread so that it looks at the clock and its queue again.
void WakeAllLocked(State& state) noexcept;
// Moves the manual clock forward to `tick` (never back). Safe with the mutex held.
void JumpManualClockTo(uint64_t tick) noexcept;
// Forgets the window's pending messages and timers. Call with the mutex held.
void DropWindowMessagesLocked(State& state, HWND window) noexcept;

}  // namespace win::detail
