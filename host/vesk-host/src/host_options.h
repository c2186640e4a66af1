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
const char* UsageText();

// The window-system back-end that the host asks for (VESK_WINDOW_BACKEND), given the values of
// DISPLAY and VESK_WINDOW_BACKEND (nullptr: unset): "x11" when a display is named and no back-end
// is, else nullptr (leave the variable as it is).
const char* WindowBackendToAsk(const char* display, const char* window_backend);

}  // namespace vesk_host
