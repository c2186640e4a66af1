// Modules: loading a shared object by path, finding its functions by exact name, releasing it,
// and the paths of the process's executable and of a loaded module. Part of the process-wide win
// layer (libvesk_win.so); nothing here throws, failures are reported by value.
#pragma once

#include <string>

namespace win {

using HMODULE = void*;

// Loads the shared object at `path` (a full path; no search) and counts one more load of it;
// null when it cannot, with the reason in LastLoadError().
HMODULE LoadLibrary(const char* path);
// The exported symbol `name`, matched with letter case; null when the module lacks it.
void* GetProcAddress(HMODULE module, const char* name);
// Counts one load less; the module is unloaded when the count reaches 0.
bool FreeLibrary(HMODULE module);
// The loader's text for the last failure of LoadLibrary on this thread.
std::string LastLoadError();

// The full path of the process's executable file (not of any library).
std::string ExecutablePath();
// The loaded module that holds `address`, and the full path of a loaded module's file.
HMODULE ModuleOfAddress(const void* address);
std::string ModuleFileName(HMODULE module);

// For tests: make ExecutablePath() answer `path` instead (empty: the real executable again), so
// that a test can stand in for a host program in another folder.
void SetExecutablePathForTesting(const std::string& path);

}  // namespace win
