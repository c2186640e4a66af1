#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "catalogue.h"
#include "collation.h"
#include "connection_impl.h"
#include "file_holds.h"
#include "lexer.h"
#include "translator.h"
#include "win/clock.h"

namespace sqlserver {
namespace detail {

namespace {
// Created on first use and freed by FinalizeEngine, so that the module has no global object with a
// constructor at load or a destructor at unload.
std::atomic<EngineState*> g_engine{nullptr};
}  // namespace

EngineState& Engine() {
  EngineState* engine = g_engine.load(std::memory_order_acquire);
  if (engine != nullptr) return *engine;
  auto* fresh = new EngineState;
  if (g_engine.compare_exchange_strong(engine, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;
  return *engine;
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
    std::optional<ResultSet> rows;
    try {
      rows = self.Database().Run(statement.text, rows_affected, deadline);
    } catch (const ServerError& error) {
      if (error.Number() != 0) throw;
      throw MapSqliteError(error.what(), original);
    }
    if (statement.reports_rows_affected) {
      result.rows_affected = std::max<int64_t>(result.rows_affected, 0) + rows_affected;
    }
    if (rows && !result.result_set) result.result_set = std::move(rows);
  }

  // In a case-sensitive database a table is found only by its exact name.
  void CheckNamesExactly(const SqliteStatement& statement) const {
    for (const std::string& name : statement.read_tables) {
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
    if (entry.dbid == 1 || entry.offline) continue;
    try {
      HoldFile(OsPath(entry.filename), entry.filename, HoldOwner{self.server.folder, entry.name});
    } catch (const ServerError&) {
    }
  }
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

void Connection::Impl::Cut() noexcept {
  data.reset();
  master.reset();
  cut = true;
}

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Connection::~Connection() {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  std::erase(engine.connections, impl_.get());
  impl_.reset();
}

std::unique_ptr<Connection> Connection::Open(std::string_view server_folder, std::string_view database) {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  auto impl = std::make_unique<Impl>();
  impl->server = detail::FindServer(std::string(server_folder));
  try {
    impl->master =
        std::make_unique<detail::SqliteDatabase>(impl->server.master_path, impl->server.is_new, true);
    detail::EnsureCatalogue(*impl->master, detail::AbsoluteUtf8(impl->server.master_path));
  } catch (const ServerError& error) {
    throw ServerError(17,
                      "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. " +
                          std::string(error.what()));
  }
  detail::StartServer(*impl);
  const std::string name(database);
  std::optional<detail::DatabaseEntry> entry =
      detail::FindDatabase(*impl->master, name, impl->server.case_sensitive);
  if (!entry) detail::CannotOpen(name);
  impl->database = entry->name;
  if (entry->dbid != 1) {
    if (entry->offline) {
      throw ServerError(942, "Database '" + entry->name + "' cannot be opened because it is offline.");
    }
    const std::string os_path = detail::OsPath(entry->filename);
    detail::HoldFile(os_path, entry->filename, detail::HoldOwner{impl->server.folder, entry->name});
    try {
      impl->data = std::make_unique<detail::SqliteDatabase>(os_path, false, false);
    } catch (const ServerError&) {
      detail::CannotOpen(name);
    }
  }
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
  if (timeout_seconds > 0) deadline = win::TickCount() + static_cast<uint64_t>(timeout_seconds) * 1000;
  BatchResult result;
  for (const std::vector<detail::Token>& statement : detail::SplitStatements(detail::Tokenize(batch))) {
    if (deadline && win::TickCount() >= *deadline) throw QueryTimeoutExpired();
    const std::string original = detail::SourceOf(statement);
    std::visit(detail::StatementRunner{*impl_, original, result, deadline},
               detail::Translate(statement, impl_->Collation()));
  }
  return result;
}

int Connection::CountParameters(std::string_view batch) {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  if (impl_->cut) return 0;
  int count = 0;
  for (const std::vector<detail::Token>& statement : detail::SplitStatements(detail::Tokenize(batch))) {
    const detail::TranslatedStatement translated = detail::Translate(statement, impl_->Collation());
    if (const auto* sqlite = std::get_if<detail::SqliteStatement>(&translated)) {
      try {
        count += impl_->Database().CountParameters(sqlite->text);
      } catch (const ServerError& error) {
        if (error.Number() != 0) throw;
        throw detail::MapSqliteError(error.what(), detail::SourceOf(statement));
      }
    }
  }
  return count;
}

void ShutdownEngine() noexcept {
  detail::EngineState& engine = detail::Engine();
  std::lock_guard lock(engine.mutex);
  for (Connection::Impl* connection : engine.connections) connection->Cut();
  detail::ReleaseAllFiles();
  engine.started_servers.clear();
}

void FinalizeEngine() noexcept {
  if (detail::g_engine.load(std::memory_order_acquire) != nullptr) {
    ShutdownEngine();
    delete detail::g_engine.exchange(nullptr, std::memory_order_acq_rel);
  }
  detail::FreeHoldList();
  detail::FreeFoldingLocale();
  detail::FreeErrorPatterns();
}

}  // namespace sqlserver
