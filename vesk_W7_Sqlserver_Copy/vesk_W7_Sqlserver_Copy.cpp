// The library's entry: what runs when the host loads and unloads it. The export list is the
// version script beside this file: DoIt alone.
//
// Load, before any other code of the library runs:
//   1. record this library's module handle, passed with every host log entry;
//   2. bind the host's shared memory manager (libsharemm.so), so that every heap block of the run
//      time, the class library and the plug-in comes from the heap the other modules share, and a
//      string block the instance library allocates can be released here;
//   3. initialise the class library, then the plug-in's unit.
// Unload runs the exact reverse; the memory manager stays bound to the end, so that every block
// released while finalising goes back to the shared heap.
//
// C++ objects: the class library's objects (vcl::TObject) take their blocks from the module's
// memory manager. The global operator new and delete are deliberately left alone: libstdc++'s
// prebuilt template instantiations (strings, streams) allocate and free with the global operators
// inside libstdc++.so, and replacing them here would mix blocks of two heaps.
//
// Nothing in the library may take a heap block before step 2: it has no global objects with
// dynamic initialisation or non-trivial destructors, and the entry runs at the first priority.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DealWithSqlServerCopy.h"
#include "UntMorlintAPI.h"
#include "ado/register.h"
#include "rtl/memory.h"
#include "sharemm.h"
#include "vcl/forms.h"
#include "win/module.h"

namespace {

// Looks up the shared memory manager's operations by name in the library that the loader has
// brought in for the import of SharemmGetMem. The library keeps its own load of it for the rest of
// the process: blocks of the shared heap outlive this library. The built-in manager stays in force
// unless all three operations are there, so that blocks of one heap never go back to another.
void BindSharedMemoryManager() {
  const std::string path =
      win::ModuleFileName(win::ModuleOfAddress(reinterpret_cast<const void*>(&SharemmGetMem)));
  win::HMODULE sharemm = win::LoadLibrary(path.c_str());
  auto get = reinterpret_cast<void* (*)(int32_t)>(win::GetProcAddress(sharemm, "SharemmGetMem"));
  auto release = reinterpret_cast<int32_t (*)(void*)>(win::GetProcAddress(sharemm, "SharemmFreeMem"));
  auto resize =
      reinterpret_cast<void* (*)(void*, int32_t)>(win::GetProcAddress(sharemm, "SharemmReallocMem"));
  if (get == nullptr || release == nullptr || resize == nullptr) {
    std::fprintf(stderr, "vesk_W7_Sqlserver_Copy: the shared memory manager %s lacks an operation\n",
                 path.c_str());
    return;
  }
  rtl::SetMemoryManager(rtl::MemoryManager{get, release, resize});
}

// A start-up that fails cannot refuse the load from here: the process ends with a run-time error
// rather than let DoIt run on a half-initialised library.
[[noreturn]] void StartupFailed(const char* what) {
  std::fprintf(stderr, "vesk_W7_Sqlserver_Copy: run-time error at load: %s\n", what);
  std::abort();
}

__attribute__((constructor(101))) void LoadLibraryModule() {
  SetHInstance(win::ModuleOfAddress(reinterpret_cast<const void*>(&LoadLibraryModule)));
  BindSharedMemoryManager();
  try {
    vcl::InitializeClassLibrary();
  } catch (const std::exception& error) {
    StartupFailed(error.what());
  }
  try {
    DealWithSqlServerCopy_Initialize();
  } catch (const std::exception& error) {
    vcl::FinalizeClassLibrary();
    StartupFailed(error.what());
  }
}

__attribute__((destructor(101))) void UnloadLibraryModule() {
  DealWithSqlServerCopy_Finalize();
  // The data-access units: the providers and the embedded server, which releases the data files
  // it holds for attached databases.
  ado::FinalizeDataAccess();
  vcl::FinalizeClassLibrary();
  // The shared memory manager stays bound: blocks released above went back to it.
}

}  // namespace
