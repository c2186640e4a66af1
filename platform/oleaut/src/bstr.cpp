// OLE strings: one allocator (the C heap of this shared object) for every module of the process.
// Block: uint32 byte length, the characters, one zero character; a BSTR points at the characters.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "oleaut/oleaut.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
// The byte length must fit the 32-bit prefix, with room for the prefix and the terminator.
constexpr uint32_t kMaxLength = (UINT32_MAX - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR);

constinit std::atomic<int64_t> g_live_strings{0};

char* BlockOf(BSTR text) { return reinterpret_cast<char*>(text) - kPrefix; }

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  if (length > kMaxLength) return nullptr;
  const uint32_t bytes = length * static_cast<uint32_t>(sizeof(OLECHAR));
  auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, kPrefix);
  auto* chars = reinterpret_cast<BSTR>(block + kPrefix);
  if (text != nullptr) std::memcpy(chars, text, bytes);
  chars[length] = u'\0';
  g_live_strings.fetch_add(1, std::memory_order_relaxed);
  return chars;
}

int32_t SysReAllocStringLen(BSTR* target, const OLECHAR* text, uint32_t length) {
  if (target == nullptr) return 0;
  // The new string is made first: `text` may point into the old one.
  BSTR fresh = SysAllocStringLen(text, length);
  if (fresh == nullptr) return 0;
  SysFreeString(*target);
  *target = fresh;
  return 1;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(BlockOf(text));
  g_live_strings.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, BlockOf(text), kPrefix);
  return bytes / static_cast<uint32_t>(sizeof(OLECHAR));
}

int64_t OleLiveStringCount(void) { return g_live_strings.load(std::memory_order_relaxed); }

}  // extern "C"
