// The reference-counted 8-bit string: block management and the operations on variables.
#include "rtl/ansi_string.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "rtl/exceptions.h"
#include "rtl/memory.h"

namespace rtl {
namespace {

constexpr size_t kHeaderSize = 8;
static_assert(offsetof(AnsiConstant, chars) == kHeaderSize);
static_assert(offsetof(AnsiLiteral<4>, chars) == kHeaderSize);

int32_t* CountOf(char* chars) noexcept { return reinterpret_cast<int32_t*>(chars - kHeaderSize); }
uint32_t LengthOf(const char* chars) noexcept {
  uint32_t length;
  std::memcpy(&length, chars - 4, sizeof length);
  return length;
}
int32_t LoadCount(char* chars) noexcept {
  return std::atomic_ref<int32_t>(*CountOf(chars)).load(std::memory_order_acquire);
}

// A new block with count 1 and room for `length` characters, zero-terminated; null for length 0.
char* NewBlock(size_t length) {
  if (length == 0) return nullptr;
  if (length > static_cast<size_t>(INT32_MAX) - kHeaderSize - 1) throw EOutOfMemory();
  auto* block = static_cast<char*>(GetMem(kHeaderSize + length + 1));
  const int32_t count = 1;
  const auto stored_length = static_cast<uint32_t>(length);
  std::memcpy(block, &count, sizeof count);
  std::memcpy(block + 4, &stored_length, sizeof stored_length);
  block[kHeaderSize + length] = '\0';
  return block + kHeaderSize;
}

char* NewBlockWith(const char* data, size_t length) {
  char* chars = NewBlock(length);
  if (chars != nullptr) std::memcpy(chars, data, length);
  return chars;
}

// One more reference for a new holder: a counted block is shared, a constant is copied.
char* Acquire(char* chars) {
  if (chars == nullptr) return nullptr;
  if (LoadCount(chars) < 0) return NewBlockWith(chars, LengthOf(chars));
  std::atomic_ref<int32_t>(*CountOf(chars)).fetch_add(1, std::memory_order_relaxed);
  return chars;
}

// Drops one reference; the last one returns the block to the memory manager. A manager that refuses
// its own block means a corrupted heap: from a destructor that ends the process.
void Release(char* chars) {
  if (chars == nullptr || LoadCount(chars) < 0) return;
  if (std::atomic_ref<int32_t>(*CountOf(chars)).fetch_sub(1, std::memory_order_acq_rel) == 1) {
    FreeMem(chars - kHeaderSize);
  }
}

}  // namespace

AnsiString::AnsiString(const char* zstr)
    : chars_(zstr != nullptr ? NewBlockWith(zstr, std::strlen(zstr)) : nullptr) {}
AnsiString::AnsiString(const char* data, size_t length) : chars_(NewBlockWith(data, length)) {}
AnsiString::AnsiString(std::string_view text) : chars_(NewBlockWith(text.data(), text.size())) {}
AnsiString::AnsiString(const AnsiString& other) : chars_(Acquire(other.chars_)) {}
AnsiString::AnsiString(AnsiString&& other) noexcept : chars_(other.release()) {}

AnsiString& AnsiString::operator=(const AnsiString& other) {
  char* acquired = Acquire(other.chars_);  // before the release: other may be this very variable
  Release(chars_);
  chars_ = acquired;
  return *this;
}

AnsiString& AnsiString::operator=(AnsiString&& other) noexcept {
  if (this != &other) {
    Release(chars_);
    chars_ = other.release();
  }
  return *this;
}

AnsiString::~AnsiString() { Release(chars_); }

AnsiString AnsiString::Adopt(char* chars) noexcept {
  AnsiString adopted;
  adopted.chars_ = chars;
  return adopted;
}

size_t AnsiString::length() const noexcept { return chars_ != nullptr ? LengthOf(chars_) : 0; }

char* AnsiString::release() noexcept {
  char* chars = chars_;
  chars_ = nullptr;
  return chars;
}

int32_t AnsiString::ref_count() const noexcept { return chars_ != nullptr ? LoadCount(chars_) : 0; }

AnsiString& AnsiString::operator+=(const AnsiString& tail) {
  if (tail.empty()) return *this;
  if (empty()) return *this = tail;
  *this = *this + tail;
  return *this;
}

AnsiString operator+(const AnsiString& head, const AnsiString& tail) {
  const size_t head_length = head.length();
  const size_t tail_length = tail.length();
  if (head_length > static_cast<size_t>(INT32_MAX) - tail_length) throw EOutOfMemory();
  char* chars = NewBlock(head_length + tail_length);
  if (chars != nullptr) {
    std::memcpy(chars, head.c_str(), head_length);
    std::memcpy(chars + head_length, tail.c_str(), tail_length);
  }
  return AnsiString::Adopt(chars);
}

}  // namespace rtl
