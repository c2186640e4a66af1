#include "host_options.h"

#include <string_view>
#include <vector>

namespace vesk_host {

const char* UsageText() {
  return "usage: vesk-host [options] WORK_FOLDER SOURCE_FILE\n"
         "Loads the plug-in and runs its job on SOURCE_FILE, with WORK_FOLDER as the work folder\n"
         "(its TempLateTemp/ folder must exist). Prints the log entries of the run, then the result:\n"
         "the connection string of the restored database, or 0.\n"
         "  --plugin PATH  the plug-in to load (default: vesk_W7_Sqlserver_Copy.so beside vesk-host)\n"
         "  --log FILE     the host log file (default: WORK_FOLDER/vesk-host.log)\n"
         "  --help         shows this text\n"
         "Display: the job window and the message box show on the X display that DISPLAY names;\n"
         "VESK_WINDOW_BACKEND chooses the window system: x11 (the default when DISPLAY is set) or\n"
         "headless (no window; the message box's text goes to standard error).\n"
         "Exit status: 0 connection string, 1 \"0\", 2 usage or load error.\n";
}

const char* WindowBackendToAsk(const char* display, const char* window_backend) {
  if (window_backend != nullptr) return nullptr;  // the user's choice, even an empty one, stands
  return display != nullptr && *display != '\0' ? "x11" : nullptr;
}

ParseResult ParseOptions(int argc, const char* const* argv, const std::string& executable_path,
                         Options& options, std::string& error) {
  std::vector<std::string> positional;
  bool options_ended = false;  // after "--" every argument is a path
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended) {
      positional.emplace_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      return ParseResult::kHelp;
    } else if (arg == "--plugin" || arg == "--log") {
      if (i + 1 >= argc) {
        error = "option " + std::string(arg) + " needs a value";
        return ParseResult::kError;
      }
      (arg == "--plugin" ? options.plugin : options.log_file) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + std::string(arg);
      return ParseResult::kError;
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) {
    error = "expected WORK_FOLDER and SOURCE_FILE";
    return ParseResult::kError;
  }
  options.work_folder = positional[0];
  if (options.work_folder.empty()) {
    error = "the work folder is empty";
    return ParseResult::kError;
  }
  if (options.work_folder.back() != '/') options.work_folder += '/';
  options.source_file = positional[1];
  if (options.plugin.empty()) {
    options.plugin = executable_path.substr(0, executable_path.rfind('/') + 1) + "vesk_W7_Sqlserver_Copy.so";
  }
  if (options.log_file.empty()) options.log_file = options.work_folder + "vesk-host.log";
  return ParseResult::kRun;
}

}  // namespace vesk_host
