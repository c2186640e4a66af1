// Process-wide objects that are made at their first use and freed at the module's unload, so that
// the module has no global object with a constructor at load or a destructor at unload.
#pragma once

#include <atomic>

namespace rtl {

// The object in `slot`, made there by the first caller; safe for several threads at once.
template <typename T>
T& CreatedOnFirstUse(std::atomic<T*>& slot) {
  T* object = slot.load(std::memory_order_acquire);
  if (object != nullptr) return *object;
  auto* fresh = new T;
  if (slot.compare_exchange_strong(object, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;
  return *object;
}

// Frees the object in `slot`, if one was made; the next use makes a fresh one.
template <typename T>
void FreeCreated(std::atomic<T*>& slot) noexcept {
  delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace rtl
