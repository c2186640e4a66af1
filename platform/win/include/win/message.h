// The per-thread message queue and timers (libvesk_win.so). Every thread has its own queue; any
// thread may post to a window, and the message goes to the queue of the window's thread.
//
// Timer messages are not queued: like the window system's, a due timer produces one tick when the
// queue is otherwise empty, and a timer that falls behind does not pile up ticks. Waiting for a
// message sleeps until the next timer is due or something is posted; with the manual clock
// (win/clock.h) the wait jumps the clock to the next due timer instead.
#pragma once

#include <cstdint>
#include <functional>

#include "win/window.h"

namespace win {

enum class MessageKind : uint32_t {
  kNone = 0,
  kTimer,  // wparam: the timer's id
  kClose,  // a request to close the window (close button, system menu, Alt+F4)
  kQuit,   // ends the thread's message loops; wparam: exit code
  kPaint,
  kUser,  // wparam, lparam: the poster's own
};

struct Message {
  HWND window = 0;
  MessageKind kind = MessageKind::kNone;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
};

// Queues a message for the window's thread (window 0: the calling thread's own queue); false when
// there is no such window. A paint is not posted here: ShowWindow queues it.
bool PostMessage(HWND window, MessageKind kind, uint64_t wparam = 0, uint64_t lparam = 0);
// Posts the quit message to the calling thread's queue.
void PostQuitMessage(int exit_code);
// Takes the next message of the calling thread, if any (a due timer included); false when none.
// The caller hands a window's message to its procedure (win/window.h, GetWindowProc).
bool PeekMessage(Message& message);
// Takes the next message, waiting for one; false when it is the quit message. When nothing can
// arrive (no timer, nothing posted, and the idle hook posts nothing) under the manual clock, the
// wait would never end: that aborts the process with a message instead of hanging a test. So does a
// loop that, under the manual clock, takes nothing but timer ticks for 100000 waits in a row.
bool GetMessage(Message& message);

// Starts or restarts a timer of `window` (0: of the calling thread) with id `id`: its first tick is
// due `interval_ms` from now (at least 10 ms). False when no timer is granted; restarting a running
// timer takes no new one.
bool SetTimer(HWND window, uint64_t id, uint32_t interval_ms);
bool KillTimer(HWND window, uint64_t id);

// For tests. The idle hook runs on a thread whenever its queue is empty and it is about to wait;
// it may post messages or advance the clock. The timer limit makes SetTimer refuse once `limit`
// timers are running in the process (-1: no limit).
void SetIdleHook(std::function<void()> hook);
void SetTimerLimit(int limit);

}  // namespace win
