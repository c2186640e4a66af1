/*
 * Sets up what a job test needs and reads back what the job left behind. A test's scratch folder
 * holds the host installation, and the environment settings tell the instance library where to
 * connect. After the job, the log, the raw bytes and the SQLite contents are turned into plain
 * strings and numbers for comparison. Setup and SQLite errors that are detected surface as
 * exceptions. The environment and the host log belong to the whole process, so tests sharing them
 * must reset them.
 */
#include "job_fixtures.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "MorlintDLL.h"
#include "rtl/codepage.h"

namespace job_test {

ScratchFolder::ScratchFolder(const std::string& name_part) {
  // mkdtemp needs the six X's at the very end and overwrites them in place, so afterwards the
  // pattern itself is the folder's real name.
  std::string pattern = (fs::temp_directory_path() / (name_part + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

namespace {
fs::path VariantLibrary(Vandrel variant) {
  const char* name = "both";
  switch (variant) {
    case Vandrel::kBoth:
      name = "both";
      break;
    case Vandrel::kGetOnly:
      name = "get";
      break;
    case Vandrel::kShowOnly:
      name = "show";
      break;
    case Vandrel::kNeither:
      name = "neither";
      break;
  }
  return fs::path(VESK_VANDREL_VARIANTS) / name / "Vandrel.dll";
}
}  // namespace

HostInstallation::HostInstallation(const fs::path& folder, std::optional<Vandrel> variant)
    : program(folder / "vesk-host") {
  fs::create_directories(folder);
  // Without a variant, library stays empty and only the host folder exists.
  if (!variant) return;
  library = folder / "trumk" / "app" / "Vandrel.dll";
  fs::create_directories(library.parent_path());
  fs::copy_file(VariantLibrary(*variant), library, fs::copy_options::overwrite_existing);
}

// Takes the folder from library, so the installation must have been built with a variant. Each
// call replaces the earlier contents.
void HostInstallation::WriteConf(const std::vector<std::string>& lines) const {
  std::ofstream conf(library.parent_path() / "Vandrel.conf", std::ios::binary);
  for (const std::string& line : lines) conf << line << "\n";
}

void SetInstanceSettings(const std::optional<std::string>& connection,
                         const std::optional<std::string>& fallback) {
  auto set = [](const char* name, const std::optional<std::string>& value) {
    // An empty string still sets the variable; only nullopt removes it.
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  set("VANDREL_CONNECTION", connection);
  set("VANDREL_FALLBACK_CONNECTION", fallback);
}

std::string ServerConnection(const fs::path& server_folder, const std::string& catalog) {
  return "Provider=EmbeddedSqlServer;Data Source=" + server_folder.string() + ";Initial Catalog=" + catalog;
}

std::string Utf8FromUtf16(const char16_t* text) {
  return text == nullptr ? std::string() : rtl::Utf16ToUtf8(text);
}

std::vector<std::string> HostLog() {
  std::vector<std::string> entries;
  for (int32_t i = 0; i < MorlintLogCount(); ++i) {
    void* module = nullptr;
    int32_t level = 0;
    const char16_t* text = nullptr;
    // Skipped entries make the result shorter than the log's count, so positions here can differ
    // from the log's own indexes.
    if (!MorlintLogEntry(i, &module, &level, &text) || text == nullptr) continue;
    entries.push_back(Utf8FromUtf16(text));
  }
  return entries;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool IsMapped(const fs::path& library) {
  std::ifstream maps("/proc/self/maps");
  // The kernel lists resolved paths, so symbolic links must be resolved before comparing. The weak
  // form also accepts a path that does not exist.
  const std::string wanted = fs::weakly_canonical(library).string();
  std::string line;
  while (std::getline(maps, line)) {
    // The path ends its line: for a 30-character path and a 100-character line, the comparison
    // starts at 70. The size check keeps that subtraction from wrapping.
    if (line.size() >= wanted.size() &&
        line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0) {
      return true;
    }
  }
  return false;
}

DataFile::DataFile(const fs::path& path) {
  // immutable=1: no locks and no journal, which suits reading a finished job's file.
  const std::string uri = "file:" + path.string() + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    // The message lives in the handle, so it is copied before the close. The handle is closed here
    // because a throwing constructor never reaches the destructor.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(path.string() + ": " + message);
  }
}

DataFile::~DataFile() { sqlite3_close(db_); }

std::vector<std::vector<std::string>> DataFile::Rows(const std::string& sql) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  }
  std::vector<std::vector<std::string>> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::string> row;
    // SQLite converts numbers to text here, which Count relies on.
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  // Checked after finalize, so the statement is released on failure too.
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  return rows;
}

// Reads only the first column of the first row; no rows or a NULL there throws.
int64_t DataFile::Count(const std::string& sql) const { return std::stoll(Rows(sql).at(0).at(0)); }

// Ignores ASCII case, so PZ finds pz. A missing table counts as 0 rather than failing.
bool DataFile::HasTable(const std::string& name) const {
  return Count("select count(*) from sqlite_master where type='table' and name='" + name +
               "' collate nocase") > 0;
}

// An unknown table gives an empty list, not an exception.
std::vector<std::string> DataFile::Columns(const std::string& table) const {
  std::vector<std::string> names;
  for (const auto& row : Rows("select name from pragma_table_info('" + table + "')"))
    names.push_back(row.at(0));
  return names;
}

// Creates the file if it is missing. Several statements may be passed, separated by semicolons;
// without an explicit transaction, those before a failing one stay committed.
void ExecOnFile(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(path.string() + ": " + message + " in: " + sql);
  }
  sqlite3_close(db);
}

}  // namespace job_test
