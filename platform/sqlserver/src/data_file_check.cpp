/*
 * Vets a candidate data file in two stages, first with plain file reads and then through SQLite.
 * The header stage works out the page size, holds the page count against the real file size and
 * refuses a write-ahead-log file before SQLite has opened it. The second stage runs a query,
 * because opening a database does not yet show that its schema reads.
 */
#include "data_file_check.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "file_holds.h"
#include "sqlite_database.h"
#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

constexpr size_t kHeaderSize = 100;
// Bytes 18 and 19 of the header, the file format's write and read versions: 2 in write-ahead-log mode.
constexpr unsigned char kWalFormat = 2;

[[noreturn]] void BadHeader(const std::string& shown_path, const char* property) {
  throw ServerError(5172, "The header for file '" + shown_path +
                              "' is not a valid database file header. The " + property +
                              " property is incorrect.");
}

// Takes the first byte as the highest, the order of the integers in a SQLite header: 0x10 0x00
// gives 4096. The result has room for four bytes at most.
uint32_t BigEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

void CheckDataFileHeader(const std::string& os_path, const std::string& shown_path,
                         const std::string& database) {
  std::error_code error;
  if (!std::filesystem::exists(os_path, error))
    throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 2));
  if (!std::filesystem::is_regular_file(os_path, error))
    throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 5));
  std::ifstream in(os_path, std::ios::binary);
  if (!in) throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 5));
  unsigned char header[kHeaderSize];
  in.read(reinterpret_cast<char*>(header), kHeaderSize);
  // The 16 bytes compared include the literal's closing zero byte, which belongs to SQLite's
  // signature.
  if (in.gcount() != static_cast<std::streamsize>(kHeaderSize) ||
      std::memcmp(header, "SQLite format 3", 16) != 0) {
    BadHeader(shown_path, "FILE ID");
  }
  const uint32_t page_size_field = BigEndian(header + 16, 2);
  // 65536 does not fit in two bytes, so the format writes it as 1.
  const uint64_t page_size = page_size_field == 1 ? 65536 : page_size_field;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, 4608 & 4607 is not.
  // The lower bound also stops a zero, which the modulo below could not divide by.
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) BadHeader(shown_path, "PAGE SIZE");
  const uint64_t file_size = std::filesystem::file_size(os_path, error);
  // The page count in the header is valid when its change counter matches "version valid for".
  const bool count_valid = BigEndian(header + 24, 4) == BigEndian(header + 92, 4);
  const uint64_t page_count = BigEndian(header + 28, 4);
  // A file longer than its page count passes, a shorter one fails: 10 pages of 4096 need 40960
  // bytes, so 36864 is refused.
  if (error || file_size == 0 || file_size % page_size != 0 ||
      (count_valid && file_size < page_count * page_size)) {
    BadHeader(shown_path, "FILE SIZE");
  }
  if (header[18] == kWalFormat || header[19] == kWalFormat) {
    throw ServerError(1813,
                      "Could not open new database '" + database +
                          "'. CREATE DATABASE is aborted. The log cannot be rebuilt because the database "
                          "was not cleanly shut down: the file '" +
                          shown_path +
                          "' is in write-ahead-log mode, and its log did not come with it. Checkpoint "
                          "the source into a rollback-journal file (PRAGMA journal_mode=DELETE) and copy "
                          "it again.");
  }
}

void CheckDataFileOpens(const std::string& os_path, const std::string& shown_path) {
  sqlite3* db = nullptr;
  bool sound = sqlite3_open_v2(os_path.c_str(), &db, SQLITE_OPEN_READWRITE, StorageVfs()) == SQLITE_OK;
  // Reading the schema reads its own pages and no others.
  if (sound)
    sound =
        sqlite3_exec(db, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Runs after a failed open too, which can still leave a handle to free; closing a null one does
  // nothing.
  sqlite3_close(db);
  if (!sound) BadHeader(shown_path, "PageAudit");
}

}  // namespace sqlserver::detail
