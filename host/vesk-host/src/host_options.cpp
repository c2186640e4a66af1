/*
 * Turns the command line into a filled-in Options and supplies the texts and defaults that go with
 * it. ParseOptions walks the arguments once, then checks the two positional paths and derives the
 * defaults that depend on them; on help or an error the host prints UsageText instead of running.
 * Default locations are worked out purely as text from the executable's path or the work folder,
 * so nothing here checks that a file or folder exists. The functions share no state, and the
 * back-end choice is independent of the parsing.
 */
#include "host_options.h"

#include <string_view>
#include <vector>

namespace vesk_host {

// Keeps everything up to the last slash: "/opt/v/vesk-host" gives "/opt/v/trumk/app/". Without a
// slash, rfind returns npos, and npos + 1 wraps to 0, which leaves the relative "trumk/app/".
std::string InstanceFolder(const std::string& executable_path) {
  return executable_path.substr(0, executable_path.rfind('/') + 1) + "trumk/app/";
}

std::string UsageText(const std::string& executable_path) {
  const std::string instance = InstanceFolder(executable_path);
  return "usage: vesk-host [options] WORK_FOLDER SOURCE_FILE\n"
         "Loads the plug-in and runs its job on SOURCE_FILE, with WORK_FOLDER as the work folder\n"
         "(its TempLateTemp/ folder must exist). Prints the log entries of the run, then the result:\n"
         "the connection string of the restored database, or 0.\n"
         "  --plugin PATH  the plug-in to load (default: vesk_W7_Sqlserver_Copy.so beside vesk-host)\n"
         "  --log FILE     the host log file (default: WORK_FOLDER/vesk-host.log); it is made with the\n"
         "                 first entry, one line per entry: date, time, [level] (always [3]), text\n"
         "  --help         shows this text\n"
         "\n"
         "The server comes from the instance library " +
         instance +
         "Vandrel.dll:\n"
         "  VANDREL_CONNECTION           the connection string of the server; it names the database\n"
         "                               master, e.g. for the embedded server, a folder:\n"
         "                               Provider=EmbeddedSqlServer;Data Source=/path/to/server-folder;"
         "Initial Catalog=master\n"
         "  VANDREL_FALLBACK_CONNECTION  the string tried when the first one does not connect\n"
         "                               (unset: the first one again)\n"
         "  Vandrel.conf                 looked for beside the instance library, as " +
         instance +
         "Vandrel.conf:\n"
         "                               its first line stands in for VANDREL_CONNECTION and its\n"
         "                               second for VANDREL_FALLBACK_CONNECTION when they are unset\n"
         "The window system:\n"
         "  VESK_WINDOW_BACKEND          x11 (the default when DISPLAY is set: the windows show on that\n"
         "                               display), terminal (the default when standard error is a\n"
         "                               terminal: the job window as one line of progress there) or\n"
         "                               headless (no window; a message box's text goes to standard error)\n"
         "\n"
         "Exit status: 0 a connection string was handed back (the log lines say what failed on the\n"
         "way), 1 the result was 0, or DoIt raised an error, 2 a usage error or the plug-in cannot be\n"
         "loaded.\n";
}

const char* WindowBackendToAsk(const char* display, const char* window_backend, bool stderr_is_terminal) {
  if (window_backend != nullptr) return nullptr;  // the user's choice, even an empty one, stands
  // An empty DISPLAY counts as unset, unlike an empty VESK_WINDOW_BACKEND above.
  if (display != nullptr && *display != '\0') return "x11";
  return stderr_is_terminal ? "terminal" : nullptr;
}

// Fields of `options` are written as their arguments are met, so they may be partly filled unless
// the answer is kRun.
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
      // Returns at once: later arguments go unchecked, but a mistake before this one has already
      // been reported.
      return ParseResult::kHelp;
    } else if (arg == "--plugin" || arg == "--log") {
      // The next argument is taken as the value whatever it looks like: "--log --help" names a log
      // file "--help". A repeated option overwrites the earlier value.
      if (i + 1 >= argc) {
        error = "option " + std::string(arg) + " needs a value";
        return ParseResult::kError;
      }
      (arg == "--plugin" ? options.plugin : options.log_file) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + std::string(arg);
      return ParseResult::kError;
    } else {
      // A lone "-" and an empty argument also land here, because the option test above needs more
      // than one character.
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) {
    error = "expected WORK_FOLDER and SOURCE_FILE";
    return ParseResult::kError;
  }
  options.work_folder = positional[0];
  // Must precede the back() call below, which is undefined on an empty string.
  if (options.work_folder.empty()) {
    error = "the work folder is empty";
    return ParseResult::kError;
  }
  if (options.work_folder.back() != '/') options.work_folder += '/';
  options.source_file = positional[1];
  if (options.plugin.empty()) {
    options.plugin = executable_path.substr(0, executable_path.rfind('/') + 1) + "vesk_W7_Sqlserver_Copy.so";
  }
  // Relies on the slash added above: "/w" became "/w/", giving "/w/vesk-host.log". An explicitly
  // empty value also gets the default.
  if (options.log_file.empty()) options.log_file = options.work_folder + "vesk-host.log";
  return ParseResult::kRun;
}

}  // namespace vesk_host
