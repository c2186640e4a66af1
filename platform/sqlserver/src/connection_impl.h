// A connection's state and the engine's process-wide list of connections and started servers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server_folder.h"
#include "sqlite_database.h"
#include "sqlserver/server.h"

namespace sqlserver {

class Connection::Impl {
 public:
  detail::ServerFolder server;
  std::unique_ptr<detail::SqliteDatabase> master;
  std::unique_ptr<detail::SqliteDatabase> data;  // null on a connection to master
  std::string database;                          // as the catalogue stores it
  int64_t dbid = 1;
  bool cut = false;

  detail::SqliteDatabase& Database() { return data != nullptr ? *data : *master; }
  const char* Collation() const;
  // Ends the connection from outside: its files are closed and every later statement fails.
  void Cut() noexcept;
};

namespace detail {

// Everything the engine shares between connections, guarded by `mutex`, which every public
// operation takes for its whole run.
struct EngineState {
  std::recursive_mutex mutex;
  std::vector<Connection::Impl*> connections;
  std::vector<std::string> started_servers;  // canonical folders whose online files are held
  std::string storage_vfs;                   // the SQLite VFS of every open; empty: the default
};

EngineState& Engine();

// The engine's own statements, run on the connection `self`.
void Attach(Connection::Impl& self, const std::string& name, const std::string& file);
void SetState(Connection::Impl& self, const std::string& name, bool offline);
void Drop(Connection::Impl& self, const std::string& name);

}  // namespace detail
}  // namespace sqlserver
