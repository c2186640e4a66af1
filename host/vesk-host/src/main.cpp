// vesk-host: the host program. Loads the plug-in, calls DoIt once on a work folder and a data file
// from its application window, prints the log entries of the run and then the result string.
//
// Exit status: 0 when DoIt handed back a connection string, 1 when it handed back "0" (or its call
// raised an error), 2 for a usage error or when the plug-in cannot be loaded. Before the job it says
// on standard error when the instance library has no connection string to give.
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "MorlintDLL.h"
#include "host_options.h"
#include "instance_library_check.h"
#include "log_lines.h"
#include "oleaut/oleaut.h"
#include "rtl/codepage.h"
#include "rtl/memory.h"
#include "sharemm.h"
#include "shown_result.h"
#include "win/module.h"
#include "win/window.h"

namespace {

using DoItFunction = void(VESK_STDCALL*)(BSTR*, uintptr_t, const char*, const char*, uintptr_t);

// COM on this thread for as long as the host runs, as the plug-in's data access expects.
class ComScope {
 public:
  ComScope() : result_(CoInitialize(nullptr)) {}
  ~ComScope() {
    if (result_ == kS_OK || result_ == kS_FALSE) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

std::string BstrToUtf8(BSTR text) { return rtl::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))); }

void PrintLog() {
  const int32_t count = MorlintLogCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t level = 0;
    const char16_t* text = nullptr;
    if (!MorlintLogEntry(i, nullptr, &level, &text)) continue;
    // A line break inside the text continues the entry on an indented line, as in the log file.
    std::printf("log [%d] %s\n", level, morlint::ContinuedLines(rtl::Utf16ToUtf8(text)).c_str());
  }
}

int Run(const vesk_host::Options& options) {
  ComScope com;
  const win::HWND window = win::CreateWindow("TApplication", "vesk-host", 0, 0, 0, 0, 0, 0);
  if (window == 0) {
    std::fprintf(stderr, "vesk-host: cannot create the application window\n");
    return 2;
  }
  win::HMODULE plugin = win::LoadLibrary(options.plugin.c_str());
  if (plugin == nullptr) {
    std::fprintf(stderr, "vesk-host: cannot load the plug-in \"%s\": %s\n", options.plugin.c_str(),
                 win::LastLoadError().c_str());
    win::DestroyWindow(window);
    return 2;
  }
  auto do_it = reinterpret_cast<DoItFunction>(win::GetProcAddress(plugin, "DoIt"));
  if (do_it == nullptr) {
    std::fprintf(stderr, "vesk-host: the plug-in \"%s\" exports no DoIt\n", options.plugin.c_str());
    win::FreeLibrary(plugin);
    win::DestroyWindow(window);
    return 2;
  }

  // Said before the job, which runs all the same: without a string every connection fails.
  const std::string warning =
      vesk_host::MissingConnectionWarning(vesk_host::InstanceFolder(win::ExecutablePath()));
  if (!warning.empty()) {
    std::fputs(warning.c_str(), stderr);
    std::fflush(stderr);
  }

  MorlintSetLogFile(options.log_file.c_str());
  BSTR result = nullptr;
  try {
    do_it(&result, static_cast<uintptr_t>(window), options.work_folder.c_str(), options.source_file.c_str(),
          0);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vesk-host: DoIt raised an error: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "vesk-host: DoIt raised an error of an unknown kind\n");
  }
  PrintLog();
  const std::string text = BstrToUtf8(result);
  std::printf("%s\n", vesk_host::ShownResult(text).c_str());
  std::fflush(stdout);
  SysFreeString(result);
  win::FreeLibrary(plugin);
  win::DestroyWindow(window);
  return text.empty() || text == "0" ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Strings of the instance library come from the shared memory manager; the host releases them
  // there. Installed before the host takes any block.
  rtl::SetMemoryManager(rtl::MemoryManager{SharemmGetMem, SharemmFreeMem, SharemmReallocMem});
  // Texts handed to the plug-in are in the user's locale, which is then the ANSI code page.
  setlocale(LC_ALL, "");
  // A host with a display shows its windows there, one on a terminal its progress line; the window
  // system reads the variable when it is first used, which is later than this.
  if (const char* backend = vesk_host::WindowBackendToAsk(
          std::getenv("DISPLAY"), std::getenv("VESK_WINDOW_BACKEND"), isatty(STDERR_FILENO) == 1))
    setenv("VESK_WINDOW_BACKEND", backend, 0);
  vesk_host::Options options;
  std::string error;
  switch (vesk_host::ParseOptions(argc, argv, win::ExecutablePath(), options, error)) {
    case vesk_host::ParseResult::kHelp:
      std::fputs(vesk_host::UsageText(win::ExecutablePath()).c_str(), stdout);
      return 0;
    case vesk_host::ParseResult::kError:
      std::fprintf(stderr, "vesk-host: %s\n%s", error.c_str(),
                   vesk_host::UsageText(win::ExecutablePath()).c_str());
      return 2;
    case vesk_host::ParseResult::kRun:
      break;
  }
  return Run(options);
}
