// The clock of the process: milliseconds of a monotonic clock, or of a manual clock that tests
// switch on. With the manual clock, Sleep advances it at once instead of waiting, and the message
// queue's idle wait jumps it to the next due timer, so waits in tests are exact and instant.
#pragma once

#include <cstdint>

namespace win {

// Milliseconds since an arbitrary start, never going back.
uint64_t TickCount();
// Suspends the calling thread for `ms`; handles no messages. With the manual clock it advances
// the clock by `ms` and returns at once.
void Sleep(uint32_t ms);

// Manual clock, process-wide. Switching it on freezes the time at the current tick.
void UseManualClock(bool on);
bool ManualClockOn();
// Moves the manual clock forward by `ms` and wakes waiting threads; does nothing while it is off.
void AdvanceClock(uint64_t ms);

}  // namespace win
