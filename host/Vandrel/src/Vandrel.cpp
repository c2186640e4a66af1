// The instance library of the host installation: tells the plug-in which SQL Server to restore on.
//
// GetSqlHinstance stores the main connection string, ShowSqlinstance the fallback one, each in the
// caller's reference-counted 8-bit string variable (rtl/ansi_string.h). The strings come from the
// environment (VANDREL_CONNECTION, VANDREL_FALLBACK_CONNECTION) when set, else from the first and
// second line of Vandrel.conf beside this library. When no fallback is configured (absent or empty),
// ShowSqlinstance hands back the main string again, so that the caller's second attempt fails with
// the main string's own cause. A string that is absent, or empty, leaves the variable null (the empty
// text). The blocks come from the host's shared memory manager, which this
// library binds at load, so that the caller can keep and release them. What the variable held
// before is released. Nothing is asked of the user, and nothing is cached between calls.
//
// The test variants that lack one or both functions are built with VANDREL_WITH_GET=0 or
// VANDREL_WITH_SHOW=0.
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "oleaut/oleaut.h"
#include "rtl/ansi_string.h"
#include "rtl/memory.h"
#include "sharemm.h"

#ifndef VANDREL_WITH_GET
#define VANDREL_WITH_GET 1
#endif
#ifndef VANDREL_WITH_SHOW
#define VANDREL_WITH_SHOW 1
#endif

#define VANDREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((constructor(101))) void BindSharedMemoryManager() {
  rtl::SetMemoryManager(rtl::MemoryManager{SharemmGetMem, SharemmFreeMem, SharemmReallocMem});
}

// The folder of this library's own file, with its trailing '/'.
std::string LibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
    return "";
  std::string path = info.dli_fname;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Line `index` (0-based) of Vandrel.conf, without its line end; empty when there is none.
std::string ConfLine(int index) {
  std::ifstream conf(LibraryFolder() + "Vandrel.conf", std::ios::binary);
  std::string line;
  for (int i = 0; i <= index; ++i) {
    if (!std::getline(conf, line)) return "";
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

[[maybe_unused]] std::string Setting(const char* variable, int conf_line) {
  if (const char* value = std::getenv(variable)) return value;
  return ConfLine(conf_line);
}

// Stores `text` in the caller's variable and releases what it held.
[[maybe_unused]] void Store(char** variable, const std::string& text) {
  if (variable == nullptr) return;
  rtl::AnsiString previous;
  *previous.variable() = *variable;
  rtl::AnsiString fresh(text);
  *variable = fresh.release();
}

}  // namespace

#if VANDREL_WITH_GET
VANDREL_EXPORT void VESK_STDCALL GetSqlHinstance(char** connection_string) {
  Store(connection_string, Setting("VANDREL_CONNECTION", 0));
}
#endif

#if VANDREL_WITH_SHOW
VANDREL_EXPORT void VESK_STDCALL ShowSqlinstance(char** connection_string) {
  std::string fallback = Setting("VANDREL_FALLBACK_CONNECTION", 1);
  Store(connection_string, fallback.empty() ? Setting("VANDREL_CONNECTION", 0) : fallback);
}
#endif
