/*
 * Opens connections to a server folder and runs batches of statements on them. Execute splits a
 * batch, translates each statement against the current schema and passes the outcome to
 * StatementRunner, which runs SQLite text or carries out an engine command. Connections share one
 * EngineState, and Open and Execute hold its mutex for their whole run, so batches of different
 * connections run one after another. SQLite's failures become numbered server errors on their way
 * to the client.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "catalogue.h"
#include "collation.h"
#include "connection_impl.h"
#include "file_holds.h"
#include "lexer.h"
#include "rtl/first_use.h"
#include "storage_errors.h"
#include "translator.h"
#include "tsql_functions.h"
#include "win/clock.h"

namespace sqlserver {
namespace detail {

namespace {
// Created on first use and freed by FinalizeEngine, so that the module has no global object with a
// constructor at load or a destructor at unload.
std::atomic<EngineState*> g_engine{nullptr};
}  // namespace

EngineState& Engine() { return rtl::CreatedOnFirstUse(g_engine); }

// The pointer leads into the engine's own string, so it must be used before UseStorageVfs changes
// the name. Null makes SQLite take its default VFS.
const char* StorageVfs() {
  const std::string& name = Engine().storage_vfs;
  return name.empty() ? nullptr : name.c_str();
}

namespace {

// Running a translated statement on one connection.
struct StatementRunner {
  Connection::Impl& self;
  const std::string& original;  // the client's text of the statement, for messages
  BatchResult& result;
  std::optional<uint64_t> deadline;  // the batch's time limit as a tick of win::TickCount

  void operator()(const AttachDatabase& attach) const { Attach(self, attach.name, attach.file); }
  void operator()(const SetDatabaseState& state) const { SetState(self, state.name, state.offline); }
  void operator()(const DropDatabases& drop) const {
    for (const std::string& name : drop.names) Drop(self, name);
  }
  void operator()(const SqliteStatement& statement) const {
    if (self.server.case_sensitive) CheckNamesExactly(statement);
    int64_t rows_affected = -1;
    std::optional<ResultSet> rows = statement.create_first.empty()
                                        ? self.Database().Run(statement.text, rows_affected, deadline)
                                        : RunAfterCreate(statement, rows_affected);
    if (statement.reports_rows_affected) {
      // The total starts at -1, meaning that nothing was reported, and the first report lifts it
      // to 0 before adding: -1 and 3 rows give 3, then 2 more give 5.
      result.rows_affected = std::max<int64_t>(result.rows_affected, 0) + rows_affected;
    }
    if (rows && !result.result_set) result.result_set = std::move(rows);
  }

  // SELECT ... INTO: the new table and its rows in one savepoint, so that a failed conversion leaves
  // no table behind (a failed Run leaves the whole transaction, this savepoint with it).
  std::optional<ResultSet> RunAfterCreate(const SqliteStatement& statement, int64_t& rows_affected) const {
    SqliteDatabase& database = self.Database();
    database.Exec("SAVEPOINT vesk_select_into");
    try {
      // The count of the CREATE is dropped, so that rows_affected comes from the statement that
      // fills the table.
      int64_t ignored = 0;
      database.Run(statement.create_first, ignored, deadline);
      std::optional<ResultSet> rows = database.Run(statement.text, rows_affected, deadline);
      database.Exec("RELEASE vesk_select_into");
      return rows;
    } catch (...) {
      try {
        // ROLLBACK TO undoes the work but leaves the savepoint open; the RELEASE is what ends it.
        database.Exec("ROLLBACK TO vesk_select_into; RELEASE vesk_select_into");
      } catch (const ServerError&) {
        // The failed statement has rolled the whole transaction back already.
      }
      throw;
    }
  }

  // In a case-sensitive database a table is found only by its exact name.
  void CheckNamesExactly(const SqliteStatement& statement) const {
    for (const std::string& name : statement.read_tables) {
      // With a stored name Orders, a statement that reads orders fails with 208. An empty result
      // means that no such object was found, and the statement is then left to fail or succeed
      // when it runs.
      const std::string stored = self.Database().StoredObjectName(name);
      if (!stored.empty() && stored != name) throw ServerError(208, "Invalid object name '" + name + "'.");
    }
  }
};

std::string SourceOf(const std::vector<Token>& statement) {
  std::string text;
  for (const Token& token : statement) text += token.source;
  return text;
}

// At the first connection to a server in this process the server starts: it holds the files of
// its online databases. A file it cannot hold leaves that database unusable until it can.
void StartServer(Connection::Impl& self) {
  EngineState& engine = Engine();
  if (std::find(engine.started_servers.begin(), engine.started_servers.end(), self.server.folder) !=
      engine.started_servers.end()) {
    return;
  }
  for (const DatabaseEntry& entry : ListDatabases(*self.master)) {
    // The row with dbid 1 is master, which Open has already opened as self.master.
    if (entry.dbid == 1 || entry.offline) continue;
    try {
      HoldFile(OsPath(entry.filename), entry.filename, HoldOwner{self.server.folder, entry.name});
    } catch (const ServerError&) {
    }
  }
  // Noted only after the loop, so that if reading the catalogue fails, the next connection tries
  // the start again.
  engine.started_servers.push_back(self.server.folder);
}

[[noreturn]] void CannotOpen(const std::string& database) {
  throw ServerError(4060,
                    "Cannot open database \"" + database + "\" requested by the login. The login failed.");
}

}  // namespace
}  // namespace detail

const char* Connection::Impl::Collation() const {
  return server.case_sensitive ? detail::kCaseSensitiveCollation : detail::kCaseInsensitiveCollation;
}

// The Impl itself stays alive and listed, because the client still owns its Connection. The flag
// then makes Execute raise an error and CountParameters return 0.
void Connection::Impl::Cut() noexcept {
  data.reset();
  master.reset();
  cut = true;
}

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Connection::~Connection() {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  // Taken off the list under the lock before the Impl is destroyed, so that ShutdownEngine never
  // reaches a freed connection.
  std::erase(engine.connections, impl_.get());
  impl_.reset();
}

std::unique_ptr<Connection> Connection::Open(std::string_view server_folder, std::string_view database) {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  auto impl = std::make_unique<Impl>();
  impl->server = detail::FindServer(std::string(server_folder));
  try {
    impl->master = std::make_unique<detail::SqliteDatabase>(
        impl->server.master_path, impl->server.is_new, true,
        detail::StorageSite{"master", 1, detail::AbsoluteUtf8(impl->server.master_path)});
    detail::EnsureCatalogue(*impl->master, detail::AbsoluteUtf8(impl->server.master_path));
  } catch (const ServerError& error) {
    throw ServerError(17,
                      "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. " +
                          std::string(error.what()));
  }
  // Needs impl->server and impl->master, so it can only follow the opening of the catalogue.
  detail::StartServer(*impl);
  const std::string name(database);
  std::optional<detail::DatabaseEntry> entry =
      detail::FindDatabase(*impl->master, name, impl->server.case_sensitive);
  if (!entry) detail::CannotOpen(name);
  // Keeps the catalogue's spelling of the name, which may differ from the client's in letter case
  // or trailing blanks.
  impl->database = entry->name;
  impl->dbid = entry->dbid;
  // A connection to master opens no second file, and data stays null.
  if (entry->dbid != 1) {
    if (entry->offline) {
      throw ServerError(942, "Database '" + entry->name + "' cannot be opened because it is offline.");
    }
    const std::string os_path = detail::OsPath(entry->filename);
    // Asked for again here because StartServer passes over files it could not hold. It stands
    // outside the try, so its own error reaches the client, while a failed opening below becomes
    // 4060.
    detail::HoldFile(os_path, entry->filename, detail::HoldOwner{impl->server.folder, entry->name});
    try {
      impl->data = std::make_unique<detail::SqliteDatabase>(
          os_path, false, false, detail::StorageSite{entry->name, entry->dbid, entry->filename});
    } catch (const ServerError&) {
      detail::CannotOpen(name);
    }
  }
  // LIKE follows the server's collation.
  detail::RegisterCaseRules(impl->Database().Handle(), impl->server.case_sensitive);
  // Listed only after the steps above have succeeded, so that a failed Open leaves no pointer to a
  // destroyed Impl.
  engine.connections.push_back(impl.get());
  return std::unique_ptr<Connection>(new Connection(std::move(impl)));
}

BatchResult Connection::Execute(std::string_view batch, int timeout_seconds) {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  if (impl_->cut) {
    throw ServerError(
        11, "[DBNETLIB][ConnectionWrite (send()).]General network error. Check your network documentation.");
  }
  std::optional<uint64_t> deadline;
  // The cast comes before the multiplication, since in int anything above 2147483 seconds would
  // overflow. A limit of 30 puts the deadline 30000 ticks ahead.
  if (timeout_seconds > 0) deadline = win::TickCount() + static_cast<uint64_t>(timeout_seconds) * 1000;
  BatchResult result;
  // The whole batch is split before its first statement runs, so a failure in Tokenize or
  // SplitStatements leaves nothing executed.
  for (const std::vector<detail::Token>& statement : detail::SplitStatements(detail::Tokenize(batch))) {
    if (deadline && win::TickCount() >= *deadline) throw QueryTimeoutExpired();
    const std::string original = detail::SourceOf(statement);
    try {
      // Built anew for each statement, because an earlier one in the batch may have created,
      // altered or dropped tables.
      const detail::Schema schema(impl_->Database());
      std::visit(detail::StatementRunner{*impl_, original, result, deadline},
                 detail::Translate(statement, impl_->Collation(), schema));
    } catch (const detail::SqliteFailure& failure) {
      throw detail::ServerErrorOf(failure, original);
    }
  }
  return result;
}

int Connection::CountParameters(std::string_view batch) {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  if (impl_->cut) return 0;
  int count = 0;
  for (const std::vector<detail::Token>& statement : detail::SplitStatements(detail::Tokenize(batch))) {
    try {
      const detail::TranslatedStatement translated =
          detail::Translate(statement, impl_->Collation(), detail::Schema(impl_->Database()));
      // Engine commands such as ALTER DATABASE add nothing to the count.
      if (const auto* sqlite = std::get_if<detail::SqliteStatement>(&translated)) {
        // A SELECT ... INTO's rows are counted on its query, as its table is not there yet.
        count +=
            impl_->Database().CountParameters(sqlite->create_first.empty() ? sqlite->text : sqlite->query);
      }
    } catch (const detail::SqliteFailure& failure) {
      throw detail::ServerErrorOf(failure, detail::SourceOf(statement));
    }
  }
  return count;
}

void UseStorageVfs(std::string_view vfs_name) {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  engine.storage_vfs = vfs_name;
}

void ShutdownEngine() noexcept {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  // Connections are cut before the files are released, so that none still has a database open when
  // its hold goes. Clearing started_servers makes the next Open take the holds again.
  for (Connection::Impl* connection : engine.connections) connection->Cut();
  detail::ReleaseAllFiles();
  engine.started_servers.clear();
}

void FinalizeEngine() noexcept {
  // Testing the pointer avoids creating an engine just to free it. ShutdownEngine has to return
  // before FreeCreated, since the mutex it locks is part of the engine. The calls after this block
  // run even when no engine was ever made.
  if (detail::g_engine.load(std::memory_order_acquire) != nullptr) {
    ShutdownEngine();
    rtl::FreeCreated(detail::g_engine);
  }
  detail::FreeHoldList();
  detail::FreeErrorPatterns();
  detail::FreeFoldingLocale();
}

}  // namespace sqlserver
