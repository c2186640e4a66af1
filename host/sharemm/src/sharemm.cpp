// The shared memory manager: blocks of the C heap, with a registry of the live ones so that a
// pointer that is no live block (freed twice, foreign, or an inner address) is refused instead of
// corrupting the heap. One mutex guards the registry; the counters are for tests.
#include "sharemm.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_set<void*> live;
};

// Made on first use and never destroyed: modules may still free blocks while the process exits.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

constinit std::atomic<int64_t> g_frees{0};

}  // namespace

extern "C" {

void* SharemmGetMem(int32_t size) {
  if (size <= 0) return nullptr;
  void* block = std::malloc(static_cast<size_t>(size));
  if (block == nullptr) return nullptr;
  Registry& registry = TheRegistry();
  try {
    std::lock_guard lock(registry.mutex);
    registry.live.insert(block);
  } catch (...) {  // the registry itself ran out of memory
    std::free(block);
    return nullptr;
  }
  return block;
}

int32_t SharemmFreeMem(void* block) {
  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    if (block == nullptr || registry.live.erase(block) == 0) return 1;
  }
  std::free(block);
  g_frees.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void* SharemmReallocMem(void* block, int32_t size) {
  if (size <= 0) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.live.find(block);
  if (it == registry.live.end()) return nullptr;
  void* moved = std::realloc(block, static_cast<size_t>(size));
  if (moved == nullptr) return nullptr;
  if (moved != block) {
    // The node of the old address is reused for the new one, so this cannot run out of memory.
    auto node = registry.live.extract(it);
    node.value() = moved;
    registry.live.insert(std::move(node));
  }
  return moved;
}

int64_t SharemmLiveBlockCount(void) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return static_cast<int64_t>(registry.live.size());
}

int64_t SharemmFreeCount(void) { return g_frees.load(std::memory_order_relaxed); }

}  // extern "C"
