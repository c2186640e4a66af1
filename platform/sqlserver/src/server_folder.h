// A server's folder: where its catalogue lies and how it compares names.
#pragma once

#include <string>

namespace sqlserver::detail {

struct ServerFolder {
  std::string folder;       // canonical path in the file system's encoding
  std::string master_path;  // folder/master.db
  bool case_sensitive = false;
  bool is_new = false;  // no catalogue yet: the first connection makes one
};

inline constexpr const char* kCatalogueFile = "master.db";
inline constexpr const char* kSettingsFile = "server.conf";
inline constexpr const char* kErrorLogFile = "ERRORLOG";

// Finds the server of `data_source` (UTF-8). Raises ServerError when there is none there: a missing
// folder, or one that holds other files but no catalogue. Reads server.conf.
ServerFolder FindServer(const std::string& data_source);

// Appends a line, stamped with the local time, to the server's error log (ERRORLOG in its folder).
// The log is for people; a line it cannot take is lost rather than fail the work it reports on.
void AppendToErrorLog(const ServerFolder& server, const std::string& line) noexcept;

// A UTF-8 path as the file system spells it (the ANSI code page), made absolute.
std::string OsPath(const std::string& utf8_path);
// A UTF-8 path made absolute against the current folder, still in UTF-8.
std::string AbsoluteUtf8(const std::string& utf8_path);

}  // namespace sqlserver::detail
