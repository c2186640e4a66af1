// The host library: the host's log. WriteLog keeps every entry in memory for the host program (and
// tests), its text as it came, and appends it to the log file the host program names, as a UTF-8
// line; a line break inside the text continues the entry on an indented line (log_lines.h).
#pragma once

#include <cstdint>
#include <string>

#include "oleaut/oleaut.h"

extern "C" {
// Writes one entry. `text` is a zero-terminated UTF-16 string owned by the caller; the host copies it.
void VESK_STDCALL WriteLog(void* module, int32_t level, const OLECHAR* text);

// The host program's side: the file that entries are appended to (null: none).
void MorlintSetLogFile(const char* path_utf8);
// Entries kept in memory since the last clear.
int32_t MorlintLogCount(void);
// Entry `index`: its module handle, level and text; false when out of range. The text pointer stays
// valid until the next clear.
bool MorlintLogEntry(int32_t index, void** module, int32_t* level, const char16_t** text);
void MorlintClearLog(void);
}
