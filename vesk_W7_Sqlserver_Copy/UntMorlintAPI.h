// The host's log function, imported at load time from the host library.
#pragma once

#include <cstdint>

#include "oleaut/oleaut.h"
#include "rtl/ansi_string.h"

extern "C" void VESK_STDCALL WriteLog(void* module, int32_t level, const OLECHAR* text);

// This library's module instance handle, recorded at load.
void* HInstance();
void SetHInstance(void* module);

// Writes one 8-bit message (ANSI code page) to the host's log with level 3 and this library's
// handle; the text goes as an OLE string that this call frees after WriteLog returns.
void LogToHost(const rtl::AnsiString& message);
