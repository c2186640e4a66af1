// sp_attach_db, ALTER DATABASE ... SET OFFLINE | ONLINE and DROP DATABASE.
#include <filesystem>

#include "catalogue.h"
#include "connection_impl.h"
#include "data_file_check.h"
#include "file_holds.h"
#include "leftover_files.h"

namespace sqlserver::detail {
namespace {

HoldOwner OwnerOf(const Connection::Impl& self, const std::string& name) {
  return {self.server.folder, name};
}

// Whether a connection of this server (`self` among them) works in that database.
bool InUse(const Connection::Impl& self, const std::string& name) {
  for (const Connection::Impl* other : Engine().connections) {
    if (!other->cut && other->server.folder == self.server.folder && other->data != nullptr &&
        other->database == name) {
      return true;
    }
  }
  return false;
}

DatabaseEntry ExistingDatabase(Connection::Impl& self, const std::string& name, int number,
                               const std::string& text) {
  std::optional<DatabaseEntry> entry = FindDatabase(*self.master, name, self.server.case_sensitive);
  if (!entry) throw ServerError(number, text);
  return std::move(*entry);
}

}  // namespace

void Attach(Connection::Impl& self, const std::string& name, const std::string& file) {
  if (name.empty() || name.find('\0') != std::string::npos || file.find('\0') != std::string::npos) {
    throw ServerError(1802, "CREATE DATABASE failed. The database name or the file name is not valid.");
  }
  if (FindDatabase(*self.master, name, self.server.case_sensitive)) {
    throw ServerError(1801, "Database '" + name + "' already exists. Choose a different database name.");
  }
  const std::string os_path = OsPath(file);
  CheckDataFileHeader(os_path, file, name);
  // Held first, so that nothing beside a file that another database or process uses is touched.
  HoldFile(os_path, file, OwnerOf(self, name));
  try {
    // One data file attaches alone: a journal or log beside it came from an earlier writer.
    for (const SetAsideFile& moved : SetAsideLeftovers(os_path, file)) {
      AppendToErrorLog(self.server, "Attach of database '" + name + "': '" + moved.from +
                                        "' does not belong to the attached file '" + file +
                                        "'; it was set aside as '" + moved.to + "'.");
    }
    CheckDataFileOpens(os_path, file);
    AddDatabase(*self.master, name, AbsoluteUtf8(file));
  } catch (...) {
    ReleaseFile(OwnerOf(self, name));
    throw;
  }
}

void SetState(Connection::Impl& self, const std::string& name, bool offline) {
  const DatabaseEntry entry = ExistingDatabase(
      self, name, 5011,
      "User does not have permission to alter database '" + name +
          "', the database does not exist, or the database is not in a state that allows access checks.");
  if (entry.dbid == 1) {
    throw ServerError(5058, std::string("Option '") + (offline ? "OFFLINE" : "ONLINE") +
                                "' cannot be set in database 'master'.");
  }
  if (entry.offline == offline) return;
  if (offline) {
    if (self.data != nullptr && self.database == entry.name) {
      throw ServerError(5070, "Database state cannot be changed while other users are using the database '" +
                                  entry.name + "'");
    }
    // WITH ROLLBACK IMMEDIATE: the other connections are cut and their open work rolled back.
    for (Connection::Impl* other : Engine().connections) {
      if (other != &self && other->server.folder == self.server.folder && other->database == entry.name)
        other->Cut();
    }
    ReleaseFile(OwnerOf(self, entry.name));
    SetDatabaseOffline(*self.master, entry.dbid, true);
    return;
  }
  // A journal beside the file of a database going online again is its own, rolled back at its open.
  const std::string os_path = OsPath(entry.filename);
  CheckDataFileHeader(os_path, entry.filename, entry.name);
  CheckDataFileOpens(os_path, entry.filename);
  HoldFile(os_path, entry.filename, OwnerOf(self, entry.name));
  SetDatabaseOffline(*self.master, entry.dbid, false);
}

void Drop(Connection::Impl& self, const std::string& name) {
  const DatabaseEntry entry = ExistingDatabase(
      self, name, 3701,
      "Cannot drop the database '" + name + "', because it does not exist or you do not have permission.");
  if (entry.dbid == 1)
    throw ServerError(3708, "Cannot drop the database 'master' because it is a system database.");
  if (!entry.offline && InUse(self, entry.name)) {
    throw ServerError(3702, "Cannot drop database \"" + entry.name + "\" because it is currently in use.");
  }
  RemoveDatabase(*self.master, entry.dbid);
  if (entry.offline) return;  // an offline database's file stays on disk
  ReleaseFile(OwnerOf(self, entry.name));
  const std::string os_path = OsPath(entry.filename);
  std::error_code ignored;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    std::filesystem::remove(os_path + suffix, ignored);
}

}  // namespace sqlserver::detail
