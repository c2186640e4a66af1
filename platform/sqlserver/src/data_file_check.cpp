#include "data_file_check.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "file_holds.h"
#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

constexpr size_t kHeaderSize = 100;

[[noreturn]] void BadHeader(const std::string& shown_path, const char* property) {
  throw ServerError(5172, "The header for file '" + shown_path +
                              "' is not a valid database file header. The " + property +
                              " property is incorrect.");
}

uint32_t BigEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

void CheckDataFile(const std::string& os_path, const std::string& shown_path) {
  std::error_code error;
  if (!std::filesystem::exists(os_path, error))
    throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 2));
  if (!std::filesystem::is_regular_file(os_path, error))
    throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 5));
  std::ifstream in(os_path, std::ios::binary);
  if (!in) throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 5));
  unsigned char header[kHeaderSize];
  in.read(reinterpret_cast<char*>(header), kHeaderSize);
  if (in.gcount() != static_cast<std::streamsize>(kHeaderSize) ||
      std::memcmp(header, "SQLite format 3", 16) != 0) {
    BadHeader(shown_path, "FILE ID");
  }
  const uint32_t page_size_field = BigEndian(header + 16, 2);
  const uint64_t page_size = page_size_field == 1 ? 65536 : page_size_field;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) BadHeader(shown_path, "PAGE SIZE");
  const uint64_t file_size = std::filesystem::file_size(os_path, error);
  // The page count in the header is valid when its change counter matches "version valid for".
  const bool count_valid = BigEndian(header + 24, 4) == BigEndian(header + 92, 4);
  const uint64_t page_count = BigEndian(header + 28, 4);
  if (error || file_size % page_size != 0 || (count_valid && file_size < page_count * page_size)) {
    BadHeader(shown_path, "FILE SIZE");
  }

  sqlite3* db = nullptr;
  std::string problem;
  if (sqlite3_open_v2(os_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problem = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  } else {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK) {
      problem = sqlite3_errmsg(db);
    } else {
      const int rc = sqlite3_step(statement);
      if (rc != SQLITE_ROW) {
        problem = sqlite3_errmsg(db);
      } else if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok") != 0) {
        problem = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  if (!problem.empty()) BadHeader(shown_path, "PageAudit");
}

}  // namespace sqlserver::detail
