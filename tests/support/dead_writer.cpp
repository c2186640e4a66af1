/*
 * Forks a child that does the SQLite work, then judges the outcome from the child's exit status
 * alone.
 */
#include "dead_writer.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk_test {

bool CommitInWalModeAndDie(const std::filesystem::path& file, const std::string& sql) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open(file.c_str(), &db) == SQLITE_OK
            ? sqlite3_exec(db, ("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;" + sql).c_str(),
                           nullptr, nullptr, nullptr)
            : SQLITE_CANTOPEN;
    // Leaves the connection open, as closing the last one would checkpoint and delete the log.
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vesk_test
