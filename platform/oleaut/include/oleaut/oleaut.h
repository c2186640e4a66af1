// OLE strings and per-thread COM state: one shared object for the whole process, so that a string
// one module allocates can be freed by another.
//
// An OLE string (BSTR) points at UTF-16 characters preceded by a 32-bit byte length and followed by
// a zero character; null stands for the empty string.
#pragma once

#include <cstdint>

#define VESK_STDCALL  // the platform's C calling convention stands for the standard one

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using HRESULT = int32_t;

extern "C" {

// A new string holding `length` characters of `text` (uninitialised when text is null); null when
// out of memory.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
// Replaces *target with a new string of `length` characters of `text`, freeing the old one; 0 when
// out of memory (then *target is unchanged), else non-zero.
int32_t SysReAllocStringLen(BSTR* target, const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

// COM on the calling thread. CoInitialize answers S_OK (0) the first time, S_FALSE (1) when the
// thread already has it; every successful call needs one CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize(void);
// Non-zero when the calling thread has COM initialised.
int32_t OleThreadHasCom(void);

// For tests: the number of OLE strings allocated and not yet freed, process-wide.
int64_t OleLiveStringCount(void);
}

// HRESULT values used by the class library.
constexpr HRESULT kS_OK = 0;
constexpr HRESULT kS_FALSE = 1;
constexpr HRESULT kCO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
