// Drives the manual clock while a call runs, so that a statement's time limit passes without real
// waiting. Header-only: the ado tests use it as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <thread>

#include "win/clock.h"

namespace vesk::testing {

// Runs `call` on a second thread and moves the manual clock forward by `step_ms` at a time until
// the call returns; rethrows what the call threw. The answer is the manual time that passed while
// the call ran. A call still running after `max_steps` steps is one the clock does not end: the
// process aborts with a message rather than hang.
inline uint64_t RunWhileClockAdvances(const std::function<void()>& call, uint64_t step_ms,
                                      uint64_t max_steps = 10'000'000) {
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    started.store(true);
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
  });
  while (!started.load()) std::this_thread::yield();
  uint64_t steps = 0;
  while (!done.load()) {
    if (steps == max_steps) {
      std::fprintf(stderr, "the call still runs after %llu ms of manual time\n",
                   static_cast<unsigned long long>(steps * step_ms));
      std::abort();
    }
    win::AdvanceClock(step_ms);
    ++steps;
    std::this_thread::yield();
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return steps * step_ms;
}

}  // namespace vesk::testing
