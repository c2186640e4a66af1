// The window registry. Every change is made under the state's mutex; the back-end hears of it after
// the mutex is released, with a copy of the window's record.
#include <algorithm>
#include <atomic>

#include "state.h"
#include "win/backend.h"

namespace win {
namespace detail {

State& GetState() noexcept {
  // The initialisation of a local static is thread-safe, so threads that race for the first call
  // still get the same State.
  static State* state = new State();
  return *state;
}

// A std::map keeps its elements in place when others are added, so the reference stays good while
// further threads get their queues.
ThreadQueue& QueueOf(State& state, uint64_t thread) { return state.queues[thread]; }

void WakeAllLocked(State& state) noexcept {
  for (auto& [thread, queue] : state.queues) queue.wake.notify_all();
}

void DropWindowMessagesLocked(State& state, HWND window) noexcept {
  // Goes through the queues of all threads, not just that of the window's own thread.
  for (auto& [thread, queue] : state.queues) {
    std::erase_if(queue.posted, [window](const Message& m) { return m.window == window; });
    std::erase(queue.paints, window);
    size_t before = queue.timers.size();
    std::erase_if(queue.timers, [window](const TimerRecord& t) { return t.window == window; });
    // The process-wide count falls by the number of timers erased from this queue: 3 before and 1
    // after takes 2 off.
    state.timer_count -= before - queue.timers.size();
  }
}

}  // namespace detail

using detail::GetState;
using detail::State;

namespace {

// The pointer leads into the map itself, so use it only while the mutex is held and the record has
// not been erased.
WindowInfo* FindLocked(State& state, HWND window) {
  auto it = state.windows.find(window);
  return it == state.windows.end() ? nullptr : &it->second.info;
}

// Applies `change` to the window's record and tells the back-end; false if there is no such window.
template <class Change>
bool Modify(HWND window, Change change) noexcept {
  State& state = GetState();
  WindowInfo copy;
  {
    std::lock_guard lock(state.mutex);
    WindowInfo* info = FindLocked(state, window);
    if (info == nullptr) return false;
    try {
      // `change` runs with the mutex held. The mutex is not recursive, so a change must work on
      // the `state` it is given and must not call a public function here that locks again.
      change(state, *info);
      copy = *info;
    } catch (...) {
      return false;  // out of memory: the change may be partial, but nothing leaves the library
    }
  }
  Backend().WindowChanged(window, copy);
  return true;
}

// Queues a paint for the window and, by recursion, for its visible children, each in the queue of
// its own thread. A hidden child ends the descent, so its visible children are not queued either.
// The window's own visibility is not looked at. Call with the mutex held.
void QueuePaintLocked(State& state, HWND window) {
  auto it = state.windows.find(window);
  if (it == state.windows.end()) return;
  detail::ThreadQueue& queue = detail::QueueOf(state, it->second.info.thread);
  // Keeps a window at most once in the queue. One that is already waiting is not added again, but
  // its children are still visited below.
  if (std::find(queue.paints.begin(), queue.paints.end(), window) == queue.paints.end()) {
    queue.paints.push_back(window);
    queue.wake.notify_all();
  }
  for (auto& [handle, record] : state.windows) {
    if (record.info.parent == window && record.info.visible) QueuePaintLocked(state, handle);
  }
}

}  // namespace

uint64_t ThreadId() {
  // Numbers start at 1 because 0 has two other meanings: not numbered yet here, and the calling
  // thread in ThreadTopLevelWindows.
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t id = 0;
  if (id == 0) id = next.fetch_add(1);
  return id;
}

HWND CreateWindow(const std::string& class_name, const std::string& caption_utf8, HWND owner, HWND parent,
                  int left, int top, int width, int height) {
  try {
    State& state = GetState();
    HWND handle = 0;
    WindowInfo copy;
    {
      std::lock_guard lock(state.mutex);
      // The parent takes precedence: when one is given, the owner is neither checked nor kept, and
      // the record gets owner 0.
      if (parent != 0 && FindLocked(state, parent) == nullptr) return 0;
      if (parent == 0 && owner != 0 && FindLocked(state, owner) == nullptr) return 0;
      WindowInfo info;
      info.class_name = class_name;
      info.caption = caption_utf8;
      info.owner = parent != 0 ? 0 : owner;
      info.parent = parent;
      info.left = left;
      info.top = top;
      info.width = width;
      info.height = height;
      // The window belongs to the thread that creates it, and its paints go to that thread's
      // queue.
      info.thread = ThreadId();
      handle = state.next_handle++;
      state.windows[handle].info = info;
      // Called for its side effect: the thread's queue exists as soon as the thread has a window.
      detail::QueueOf(state, info.thread);
      copy = info;
    }
    Backend().WindowCreated(handle, copy);
    return handle;
  } catch (...) {
    return 0;  // out of memory: no window
  }
}

bool DestroyWindow(HWND window) {
  State& state = GetState();
  std::vector<HWND> destroyed;
  {
    std::lock_guard lock(state.mutex);
    if (FindLocked(state, window) == nullptr) return false;
    // The window and its descendants, parents before children; removed in reverse order.
    try {
      destroyed.push_back(window);
      // The list grows while it is walked, hence the index instead of an iterator, which push_back
      // could invalidate. With B a child of A and C a child of B it becomes A, B, C, and the
      // removal runs C, B, A. Only parent links are followed, so windows that merely have this one
      // as owner stay.
      for (size_t i = 0; i < destroyed.size(); ++i) {
        for (auto& [handle, record] : state.windows) {
          if (record.info.parent == destroyed[i]) destroyed.push_back(handle);
        }
      }
    } catch (...) {
      return false;  // out of memory before anything was removed
    }
    for (auto it = destroyed.rbegin(); it != destroyed.rend(); ++it) {
      detail::DropWindowMessagesLocked(state, *it);
      state.windows.erase(*it);
    }
  }
  // The records are already gone here, so the back-end hears of windows for which IsWindow answers
  // false.
  for (auto it = destroyed.rbegin(); it != destroyed.rend(); ++it) Backend().WindowDestroyed(*it);
  return true;
}

bool IsWindow(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return FindLocked(state, window) != nullptr;
}

// Hands out a copy, which does not follow later changes. For an unknown window `info` is left as
// it was.
bool GetWindowInfo(HWND window, WindowInfo& info) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  WindowInfo* found = FindLocked(state, window);
  if (found == nullptr) return false;
  try {
    info = *found;
  } catch (...) {
    return false;
  }
  return true;
}

bool SetWindowCaption(HWND window, const std::string& caption_utf8) {
  return Modify(window, [&](State&, WindowInfo& info) { info.caption = caption_utf8; });
}

bool SetWindowBounds(HWND window, int left, int top, int width, int height) {
  return Modify(window, [&](State&, WindowInfo& info) {
    info.left = left;
    info.top = top;
    info.width = width;
    info.height = height;
  });
}

bool ShowWindow(HWND window, bool visible) {
  return Modify(window, [&](State& state, WindowInfo& info) {
    bool was = info.visible;
    info.visible = visible;
    // Only the change from hidden to visible queues a paint. Showing a visible window again queues
    // nothing, and hiding one leaves a paint that is already pending in the queue.
    if (visible && !was) QueuePaintLocked(state, window);
  });
}

bool EnableWindow(HWND window, bool enabled) {
  return Modify(window, [&](State&, WindowInfo& info) { info.enabled = enabled; });
}

std::vector<HWND> ThreadTopLevelWindows(uint64_t thread) {
  if (thread == 0) thread = ThreadId();
  State& state = GetState();
  std::vector<HWND> result;
  std::lock_guard lock(state.mutex);
  try {
    for (auto& [handle, record] : state.windows) {
      const WindowInfo& info = record.info;
      // Windows with an owner but no parent count as top-level too. The map's order puts the
      // lowest handle first.
      if (info.thread == thread && info.parent == 0 && info.visible) result.push_back(handle);
    }
  } catch (...) {
    result.clear();  // out of memory: no list rather than an error across the library's boundary
  }
  return result;
}

HWND FindWindowByCaption(const std::string& caption_utf8) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  for (auto& [handle, record] : state.windows) {
    // The caption must match byte for byte. Child and hidden windows are searched as well, and
    // among equal captions the lowest handle wins.
    if (record.info.caption == caption_utf8) return handle;
  }
  return 0;
}

bool SetWindowProc(HWND window, WindowProc proc, void* context) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(window);
  if (it == state.windows.end()) return false;
  // A null `proc` takes the procedure away: GetWindowProc then answers false, as for an unknown
  // window.
  it->second.proc = proc;
  it->second.proc_context = context;
  return true;
}

bool GetWindowProc(HWND window, WindowProc& proc, void*& context) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(window);
  if (it == state.windows.end() || it->second.proc == nullptr) return false;
  // The procedure is handed out rather than called here, so the caller can run it without the
  // mutex. On false both outputs keep their old values.
  proc = it->second.proc;
  context = it->second.proc_context;
  return true;
}

int PaintCount(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(window);
  // 0 stands both for an unknown window and for one that has not been painted yet.
  return it == state.windows.end() ? 0 : it->second.paint_count;
}

void NotePaint(HWND window) {
  State& state = GetState();
  {
    std::lock_guard lock(state.mutex);
    auto it = state.windows.find(window);
    if (it == state.windows.end()) return;
    // Counted before the back-end paints, so a PaintCount call made from within Paint already
    // includes this one. An unknown window is neither counted nor painted.
    ++it->second.paint_count;
  }
  Backend().Paint(window);
}

}  // namespace win
