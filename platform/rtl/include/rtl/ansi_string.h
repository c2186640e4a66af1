// The reference-counted 8-bit string that crosses module boundaries.
//
// A variable holds null (the empty string) or the address of the characters of one block:
//   offset 0  int32  reference count (-1: a constant, never counted or freed)
//   offset 4  uint32 length in bytes, without the terminating zero
//   offset 8  the characters, in the ANSI code page, then one zero byte
// Blocks come from the module's memory manager (rtl/memory.h). Counts change only atomically, so a
// block shared with another module is released exactly once. Assigning a constant copies it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

class AnsiString {
 public:
  AnsiString() noexcept = default;
  // Copies up to the first zero byte; null is the empty text.
  AnsiString(const char* zstr);  // NOLINT(google-explicit-constructor): text literals read naturally
  AnsiString(const char* data, size_t length);
  explicit AnsiString(std::string_view text);
  // A copy shares the block and counts one more reference; a constant block is copied into a new
  // block instead (so the copy may raise EOutOfMemory).
  AnsiString(const AnsiString& other);
  AnsiString(AnsiString&& other) noexcept;
  AnsiString& operator=(const AnsiString& other);
  AnsiString& operator=(AnsiString&& other) noexcept;
  ~AnsiString();

  size_t length() const noexcept;
  bool empty() const noexcept { return chars_ == nullptr; }
  // Always zero-terminated; "" for the empty string.
  const char* c_str() const noexcept { return chars_ != nullptr ? chars_ : ""; }
  std::string_view view() const noexcept { return {c_str(), length()}; }
  std::string str() const { return std::string(view()); }

  AnsiString& operator+=(const AnsiString& tail);
  friend AnsiString operator+(const AnsiString& head, const AnsiString& tail);
  friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept { return a.view() == b.view(); }

  // The variable itself, for a function of another module that stores a block in it (the variable
  // must hold null, or a block this call may release). What it stores is owned by this string.
  char** variable() noexcept { return &chars_; }
  // Empties the variable without touching the block's count: the caller takes the reference.
  char* release() noexcept;
  // The counterpart of release(): a variable that takes over one reference to the block whose
  // characters are at `chars` (null: the empty string), without counting. A constant block is held
  // as it stands, as code holds its own literals.
  static AnsiString Adopt(char* chars) noexcept;
  // The block's reference count; 0 for the empty string.
  int32_t ref_count() const noexcept;

 private:
  char* chars_ = nullptr;
};

// A constant block, as a compiler places a string literal: count -1, never freed. Assigning it to
// an AnsiString copies it into a new block.
struct AnsiConstant {
  int32_t ref_count;
  uint32_t length;
  char chars[1];  // flexible: the block continues past this struct
};

// A constant block laid out at compile time, `constinit AnsiLiteral kName("text");`, for ASCII text
// (it reads the same in every ANSI code page). Declared without const: its count is read atomically
// like any block's. str() refers to it without a copy; copying that string copies the text.
template <size_t N>
struct AnsiLiteral {
  int32_t ref_count = -1;
  uint32_t length = N - 1;
  char chars[N];

  consteval AnsiLiteral(const char (&text)[N]) {  // NOLINT(google-explicit-constructor)
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  AnsiString str() noexcept { return AnsiString::Adopt(chars); }
};

}  // namespace rtl
