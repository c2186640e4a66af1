/*
 * Turns a data source, which is the path of a folder, into a checked ServerFolder, and makes paths
 * absolute in either UTF-8 or the ANSI code page. FindServer converts the path with OsPath,
 * resolves it, decides whether the folder holds a catalogue or may become a new server, and reads
 * server.conf last. It creates nothing itself; is_new just reports that the catalogue is absent.
 */
#include "server_folder.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "lexer.h"
#include "rtl/codepage.h"
#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void NoServer() {
  throw ServerError(17, "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.");
}

std::string Trim(const std::string& text) {
  // The carriage return counts as blank, so settings saved with CRLF line ends read the same as
  // with LF.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// server.conf: lines "key = value"; blank lines and lines starting with '#' are skipped.
bool ReadCaseSensitive(const fs::path& settings, const std::string& shown) {
  std::ifstream in(settings);
  // A settings file that cannot be opened means names compare without regard to case, as when no
  // collation is given.
  if (!in) return false;
  bool case_sensitive = false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    // A line without '=' becomes a key with an empty value, so even a bare "collation" is refused
    // below.
    const std::string key = equals == std::string::npos ? line : Trim(line.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
    if (!SameTextAscii(key, "collation") ||
        !(SameTextAscii(value, "case-sensitive") || SameTextAscii(value, "case-insensitive"))) {
      throw ServerError(0, "Invalid server setting in " + shown + " line " + std::to_string(number) +
                               ": expected collation = case-sensitive | case-insensitive");
    }
    // When the setting is repeated, the last line wins.
    case_sensitive = SameTextAscii(value, "case-sensitive");
  }
  return case_sensitive;
}

}  // namespace

std::string OsPath(const std::string& utf8_path) {
  const std::string native = rtl::Ansi(utf8_path).str();
  std::error_code error;
  const fs::path absolute = fs::absolute(native, error);
  return error ? native : absolute.lexically_normal().string();
}

std::string AbsoluteUtf8(const std::string& utf8_path) {
  const fs::path path(utf8_path);
  if (path.is_absolute()) return path.lexically_normal().string();
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return utf8_path;
  // The current folder comes in the ANSI code page, so it is converted before the UTF-8 path joins
  // it: "a/../b" under /srv gives /srv/b.
  return (fs::path(rtl::AnsiToUtf8(current.string())) / path).lexically_normal().string();
}

void AppendToErrorLog(const ServerFolder& server, const std::string& line) noexcept {
  try {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S.00", &local);
    std::ofstream log(fs::path(server.folder) / kErrorLogFile, std::ios::app);
    log << stamp << " Server      " << line << '\n';
  } catch (...) {
  }
}

ServerFolder FindServer(const std::string& data_source) {
  if (data_source.empty()) NoServer();
  std::error_code error;
  const fs::path folder = fs::canonical(OsPath(data_source), error);
  if (error || !fs::is_directory(folder, error)) NoServer();
  ServerFolder server;
  server.folder = folder.string();
  server.master_path = (folder / kCatalogueFile).string();
  server.is_new = !fs::exists(server.master_path, error);
  if (server.is_new) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().filename() != kSettingsFile && entry.path().filename() != kErrorLogFile) NoServer();
    }
    // A folder that cannot be opened gives an empty loop, which would otherwise pass for an empty
    // folder.
    if (error) NoServer();
  }
  server.case_sensitive = ReadCaseSensitive(folder / kSettingsFile, data_source + "/" + kSettingsFile);
  return server;
}

}  // namespace sqlserver::detail
