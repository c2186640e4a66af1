// Process clock: the monotonic clock plus an offset, or a manual clock frozen at the moment it was
// switched on. Switching the manual clock off carries its lead over into the offset, so the time
// never goes back.
#include "win/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "state.h"

namespace win {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_now{0};
std::atomic<uint64_t> g_offset{0};

uint64_t MonotonicMs() noexcept {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WakeWaiters() noexcept {
  detail::State& state = detail::GetState();
  std::lock_guard lock(state.mutex);
  detail::WakeAllLocked(state);
}

}  // namespace

uint64_t TickCount() {
  if (g_manual.load(std::memory_order_acquire)) return g_manual_now.load(std::memory_order_acquire);
  return MonotonicMs() + g_offset.load(std::memory_order_relaxed);
}

void Sleep(uint32_t ms) {
  if (g_manual.load(std::memory_order_acquire)) {
    AdvanceClock(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseManualClock(bool on) {
  if (on == g_manual.load(std::memory_order_acquire)) return;
  if (on) {
    g_manual_now.store(TickCount(), std::memory_order_release);
    g_manual.store(true, std::memory_order_release);
  } else {
    uint64_t manual = g_manual_now.load(std::memory_order_acquire);
    uint64_t real = MonotonicMs();
    if (manual > real + g_offset.load()) g_offset.store(manual - real);
    g_manual.store(false, std::memory_order_release);
  }
  WakeWaiters();
}

bool ManualClockOn() { return g_manual.load(std::memory_order_acquire); }

void AdvanceClock(uint64_t ms) {
  if (!g_manual.load(std::memory_order_acquire) || ms == 0) return;
  g_manual_now.fetch_add(ms, std::memory_order_acq_rel);
  WakeWaiters();
}

namespace detail {
void JumpManualClockTo(uint64_t tick) noexcept {
  uint64_t now = g_manual_now.load(std::memory_order_acquire);
  while (now < tick && !g_manual_now.compare_exchange_weak(now, tick, std::memory_order_acq_rel)) {
  }
}
}  // namespace detail

}  // namespace win
