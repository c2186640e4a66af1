// Fixtures shared by the restore, conversion-table and whole-job tests: scratch folders, sample
// accounting databases, embedded-server folders, host installations with a chosen variant of the
// instance library, the host log as text, and a SQLite reader for the data files a job leaves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sample_db.h"

struct sqlite3;

namespace job_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name_part = "vesk-job");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The variants of the instance library that the tests' build puts side by side.
enum class Vandrel { kBoth, kGetOnly, kShowOnly, kNeither };

// A host installation in `folder`: the host program's path (the file need not exist) and, unless
// `variant` is empty, the instance library at trumk/app/Vandrel.dll.
struct HostInstallation {
  HostInstallation(const fs::path& folder, std::optional<Vandrel> variant);
  fs::path program;
  fs::path library;  // empty without a library
  // Writes Vandrel.conf beside the library.
  void WriteConf(const std::vector<std::string>& lines) const;
};

// The instance library's settings in the environment; nullopt unsets one.
void SetInstanceSettings(const std::optional<std::string>& connection,
                         const std::optional<std::string>& fallback);

// "Provider=EmbeddedSqlServer;Data Source=<folder>;Initial Catalog=<catalog>"
std::string ServerConnection(const fs::path& server_folder, const std::string& catalog = "master");

// The host log's entries since the last clear, as UTF-8.
std::vector<std::string> HostLog();
// Zero-terminated UTF-16 (null: empty) as UTF-8.
std::string Utf8FromUtf16(const char16_t* text);

// The bytes of a file.
std::string ReadBytes(const fs::path& path);

// Whether a module of this path is mapped into the process.
bool IsMapped(const fs::path& library);

// A read-only view of a SQLite data file that does not take the file's locks, so that a file the
// embedded server still holds can be read back.
class DataFile {
 public:
  explicit DataFile(const fs::path& path);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  bool HasTable(const std::string& name) const;
  int64_t Count(const std::string& sql) const;
  // Every row as texts; NULL as "<null>".
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const;
  std::vector<std::string> Columns(const std::string& table) const;

 private:
  ::sqlite3* db_ = nullptr;
};

// Runs `sql` on a SQLite file (to shape a fixture); throws on failure.
void ExecOnFile(const fs::path& path, const std::string& sql);

}  // namespace job_test
