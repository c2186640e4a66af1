// The command line of vesk-host.
#pragma once

#include <string>

namespace vesk_host {

struct Options {
  std::string plugin;       // default: vesk_W7_Sqlserver_Copy.so beside the executable
  std::string log_file;     // default: WORK_FOLDER/vesk-host.log
  std::string work_folder;  // always ends with '/'
  std::string source_file;
};

enum class ParseResult { kRun, kHelp, kError };

// Reads `vesk-host [--plugin PATH] [--log FILE] [--help] WORK_FOLDER SOURCE_FILE`; on kError,
// `error` says what is wrong.
ParseResult ParseOptions(int argc, const char* const* argv, const std::string& executable_path,
                         Options& options, std::string& error);
// The help text, with the instance library's folder of the executable at `executable_path`.
std::string UsageText(const std::string& executable_path);
// The folder, with its trailing '/', in which the plug-in looks for the instance library of the
// host program at `executable_path`.
std::string InstanceFolder(const std::string& executable_path);

// The window-system back-end that the host asks for (VESK_WINDOW_BACKEND), given the values of
// DISPLAY and VESK_WINDOW_BACKEND (nullptr: unset) and whether standard error is a terminal: when
// no back-end is named, "x11" when a display is, else "terminal" on a terminal, else nullptr (leave
// the variable as it is: headless).
const char* WindowBackendToAsk(const char* display, const char* window_backend, bool stderr_is_terminal);

}  // namespace vesk_host
