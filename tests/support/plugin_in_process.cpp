/*
 * Starts the plug-in's code inside the test program and shuts it down with the class library last;
 * the memory manager, module handle and manual clock stay as SetUp left them.
 */
#include "plugin_in_process.h"

#include "DealWithSqlServerCopy.h"
#include "UntMorlintAPI.h"
#include "ado/register.h"
#include "oleaut/oleaut.h"
#include "rtl/memory.h"
#include "sharemm.h"
#include "vcl/forms.h"
#include "win/clock.h"
#include "win/module.h"

namespace vesk_test {

void PluginInProcess::SetUp() {
  if (shared_memory_manager_) {
    // Comes before the other start-up steps, so blocks they allocate are not later freed by a
    // different manager.
    rtl::SetMemoryManager(rtl::MemoryManager{SharemmGetMem, SharemmFreeMem, SharemmReallocMem});
  }
  // The test program is the module that holds the plug-in's code here.
  SetHInstance(win::ModuleOfAddress(reinterpret_cast<const void*>(&SqlConnectionString)));
  vcl::InitializeClassLibrary();
  DealWithSqlServerCopy_Initialize();
  CoInitialize(nullptr);
  win::UseManualClock(true);
}

void PluginInProcess::TearDown() {
  CoUninitialize();
  DealWithSqlServerCopy_Finalize();
  ado::FinalizeDataAccess();
  vcl::FinalizeClassLibrary();
}

}  // namespace vesk_test
