// The embedded SQL Server stand-in: SQL Server's behaviour for the statements a client of one
// server sends, on SQLite underneath.
//
// A server is a folder. It holds its master catalogue, master.db (a SQLite file with the table
// sysdatabases: name, dbid, status, crdate, cmptlevel, filename, version; status bit 512 marks a
// database offline), and optionally server.conf, whose line "collation = case-sensitive" makes
// the server and its databases tell letter case apart ("case-insensitive" is the default), and
// ERRORLOG, the server's error log, where it notes what it did on its own (a leftover file it set
// aside). An existing folder that holds nothing but server.conf and ERRORLOG becomes a new server at
// its first connection. A database is a SQLite file anywhere on disk, attached by sp_attach_db and
// listed in master.db.
//
// What it accepts (everything else is refused, see below):
//   - the catalogue: sysdatabases (in master), sysobjects (every database; id, name, xtype, type, uid,
//     crdate) and OBJECTPROPERTY(id, 'IsUserTable' | 'IsView' | 'IsTable' | 'IsSystemTable');
//   - ALTER DATABASE x SET OFFLINE | ONLINE [WITH ROLLBACK IMMEDIATE | NO_WAIT]: offline cuts the
//     other connections to it and releases its file;
//   - DROP DATABASE x: an online database's file is deleted, an offline one's stays;
//   - [EXEC[UTE]] sp_attach_db @dbname = N'x', @filename1 = N'path' (or by position): the file
//     must be a whole SQLite file that no other database or process uses. As SQL Server, the
//     attach checks the header and metadata, not every page: the header, the page size and count
//     against the file's size, the schema readable, the file opening cleanly (5172 otherwise). The
//     file attaches alone: a -journal, -wal or -shm left beside it by an earlier writer is renamed
//     to "<name>.set-aside-N" and kept, and ERRORLOG says so. A file in write-ahead-log mode is
//     refused (1813), since its log did not come with it; the message says to checkpoint the
//     source into rollback-journal mode (PRAGMA journal_mode=DELETE);
//   - SELECT [DISTINCT] [TOP n | TOP (n)] ... [INTO t] FROM ... [JOIN ... ON ...] [WHERE] [GROUP
//     BY] [HAVING] [ORDER BY], subqueries, UNION [ALL], EXCEPT, INTERSECT, WITH common table
//     expressions before SELECT, INSERT, UPDATE or DELETE; INSERT [INTO] t [(columns)] SELECT ... |
//     VALUES (...), ...; UPDATE, DELETE; CREATE and DROP of TABLE, VIEW and INDEX (a view's query
//     is rewritten as any query, so reading it follows the same rules); ALTER TABLE;
//   - N'...' literals, [bracketed]]names], "quoted names", dbo. prefixes, CASE, IS [NOT] NULL,
//     [NOT] IN, [NOT] LIKE ([] sets, ESCAPE), BETWEEN, EXISTS, the arithmetic operators;
//   - the functions left, right, len, ltrim, rtrim, upper, lower, substring, isnull, coalesce,
//     nullif, abs, getdate, CAST(x AS type), count, sum, min, max, avg.
// With SQL Server's meaning:
//   - Column types: a data file's declared type is read as SQL Server's type of that name with its
//     size (varchar(n), char(n), nvarchar(n), nchar(n), int, bigint, smallint, tinyint, bit,
//     numeric(p,s), decimal(p,s), money, smallmoney, float, real, datetime, smalldatetime, date).
//     SQLite's loose names keep what a SQLite file means by them: TEXT is varchar(max); VARCHAR,
//     CHAR, NVARCHAR and NCHAR without a length are varchar(max) or nvarchar(max); NUMERIC and
//     DECIMAL without a precision keep the stored digits; INTEGER is bigint; REAL and DOUBLE are
//     float. No type, BLOB and names SQL Server lacks keep SQLite's values untouched. varchar(n)
//     counts UTF-8 bytes (as under SQL Server's UTF-8 collations), nvarchar(n) UTF-16 units.
//   - INSERT and UPDATE convert every value into its column's type and SELECT ... INTO first makes its table
//     with SQL Server's types of the selected columns (a column keeps its type, a literal is
//     varchar of its length or int or numeric(p,s), CAST gives its type, a UNION column the type of
//     highest precedence among its branches, a NULL branch counting for nothing, an all-NULL column
//     int). A value that does not fit fails the statement whole: 8152 "String or binary data would
//     be truncated." (blanks beyond the length are cut silently), 8114 "Error converting data type
//     varchar to numeric.", 245 "Conversion failed when converting the varchar value '...' to data
//     type int.", 248 past int's range, 8115 for a number past its type's range or precision, 241
//     "Conversion failed when converting date and/or time from character string." and 242 for a
//     date out of range. char(n) is padded with blanks; numeric(p,s) rounds to its scale.
//   - A column compared with a string literal takes the literal in its own type: '' is 0 for an
//     integer column, an error (8114) for a numeric one, a date for a datetime column.
//   - Text compares under the database's collation (blind to trailing blanks and, unless the server
//     is case-sensitive, to letter case): with literals and with other columns, in UNION, EXCEPT,
//     INTERSECT, DISTINCT, GROUP BY, ORDER BY, IN and NOT IN lists and LIKE. A UNION's branches
//     convert into the union's column types before duplicates merge ('1001' and 1001 in an int
//     column are one row).
//   - Arithmetic: * / % before + and -; int arithmetic fails past int's range and bigint's past its
//     own (8115); + joins texts, and a text meeting a number converts into the number's type
//     first (245 when it is no number); - * / % on texts are 8117.
//   - Division or modulo by zero is 8134 "Divide by zero error encountered."; CAST of a value that
//     does not convert fails as on insert, but CAST of a text into a shorter text cuts it (an insert
//     or update fails with 8152); substring counts a start before the text as positions
//     that hold nothing and refuses a negative length (537); AVG of integers is an integer; SUM of
//     an int column is an int (8115 past its range); MIN and MAX of a text column order under the
//     collation.
//   - Each statement is atomic: it commits, or it fails, leaves nothing half-made and leaves the
//     connection outside any transaction, so that every later statement commits or fails on its
//     own. A failure of the storage fails the statement that meets it, at its run or its commit,
//     and is never swallowed: a full disk as 1105 ("Could not allocate space for object ..."), an
//     I/O error as 823, a damaged page as 824 (found by the statement that reads the page), a lock
//     not granted as 1222.
//   - A batch may carry a time limit, as a client's command time-out: a statement still running
//     when the limit passes is cancelled and rolled back, and the batch fails with
//     QueryTimeoutExpired. Time is the process clock (win/clock.h), so a manual clock drives it.
//   - While a database is attached and online, this process holds its file with an exclusive
//     open-file-description lock, so an exclusive open of it elsewhere fails.
//
// What it refuses: SQLite's own statements and words (PRAGMA, ATTACH, DETACH, VACUUM, LIMIT, GLOB,
// ||, ...) with SQL Server's 102 "Incorrect syntax near '...'."; functions T-SQL lacks with 195
// "'x' is not a recognized built-in function name."; T-SQL that this server does not give (TOP
// PERCENT or WITH TIES, TOP in a UNION's branch, transactions, variables, procedures but
// sp_attach_db, T-SQL functions not listed above, datetime arithmetic, SELECT ... INTO of a
// computed column without CAST) with 40517 "... is not supported by this server.".
//
// Where it still differs from SQL Server:
//   - Numbers are held as SQLite's: numeric values beyond 15 significant digits lose digits (they
//     are binary doubles), and a numeric shows without trailing zeros (10.5, not 10.50).
//   - An operand whose type the server cannot tell (a function's result other than len and count,
//     a subquery, CASE) is typed by its value: integers as bigint, so int arithmetic on it
//     overflows at bigint's range only.
//   - A value copied between columns of one declared type is copied as stored: a data file's
//     datetime text stays as it is written, and a text longer than its own column's declared
//     varchar(n) stays whole.
//   - The type of a column compared with a literal is found by its name among the statement's
//     tables; a column of a subquery or one whose name several tables hold with different types
//     compares as SQLite does.
//   - Recursive common table expressions have no limit of 100 levels.
//   - SUM, MIN and MAX over an expression rather than a plain column are SQLite's: a 64-bit sum,
//     texts ordered byte by byte.
//   - Table names in a case-sensitive database must match exactly when read or appended to, but a
//     database cannot hold two tables whose names differ only in letter case; column names are
//     matched without regard to case (ASCII) everywhere.
//   - sysdatabases answers in master only; there are no logins, users or schemas but dbo. A
//     database keeps the collation of its server.
//   - The lock on a data file spares the 512 bytes at 1 GiB that SQLite itself locks on, since
//     open-file-description locks conflict with SQLite's own locks even in one process.
//   - A full log is reported as a full data file (1105, never 9002): SQLite does not say which of
//     its files the disk refused. 823 and 824 name the file but no page or offset, and a page is
//     known damaged only when its structure is broken: SQLite keeps no page checksums, so a value
//     changed inside a sound page goes unnoticed.
//
// Texts are UTF-8: statements, names, values and messages; file paths are converted to the ANSI
// code page before they reach the file system. A Connection is used by one thread at a time; the
// engine's process-wide state (file locks, the list of connections) is guarded for several.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sqlserver {

// A failure as SQL Server reports it: its error number and text.
class ServerError : public std::runtime_error {
 public:
  ServerError(int number, std::string message) : std::runtime_error(message), number_(number) {}
  int Number() const noexcept { return number_; }

 private:
  int number_;
};

// The failure of a batch that ran past its time limit. SQL Server has no error number for it (its
// client cancels the statement), so it carries -2, the number its clients report for a time-out.
class QueryTimeoutExpired : public ServerError {
 public:
  static constexpr int kNumber = -2;
  QueryTimeoutExpired() : ServerError(kNumber, "Query timeout expired") {}
};

struct Cell {
  bool is_null = true;
  std::string text;  // integers and reals in decimal, text as stored, blobs as their bytes
};

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

struct BatchResult {
  std::optional<ResultSet> result_set;  // the first result set of the batch, if any statement gave one
  int64_t rows_affected = -1;           // summed over the statements that report it; -1 if none did
};

class Connection {
 public:
  // Connects to `database` of the server in `server_folder`. Fails with ServerError: a folder that
  // is missing or holds no server, a database the catalogue lacks (4060), one that is offline (942).
  static std::unique_ptr<Connection> Open(std::string_view server_folder, std::string_view database);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a batch: statements separated by semicolons, each atomic. The first failure ends the batch.
  // With `timeout_seconds` > 0 the batch may run that long, counted from the call: the statement
  // that is running when the limit passes is cancelled and rolled back (the statements before it
  // keep their effect), a statement not yet begun does not run, and QueryTimeoutExpired is raised;
  // the connection stays usable. 0 or less: no limit. The engine's own commands (sp_attach_db,
  // ALTER DATABASE, DROP DATABASE) are not cancelled once begun.
  BatchResult Execute(std::string_view batch, int timeout_seconds = 0);
  // The number of parameter markers of a batch, found by preparing it without running it; raises
  // ServerError when the batch does not prepare.
  int CountParameters(std::string_view batch);

  class Impl;

 private:
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The SQLite VFS, by the name it is registered under, through which the engine opens its files from
// now on (connections opened before keep theirs); empty: SQLite's default. Process-wide: tests
// place a fault-injecting VFS under the engine with it.
void UseStorageVfs(std::string_view vfs_name);

// Releases every file the engine holds and cuts every connection; for tests and process end.
void ShutdownEngine() noexcept;
// ShutdownEngine, then frees the engine's own state; the module's unload runs it. The next use
// starts a fresh engine.
void FinalizeEngine() noexcept;

}  // namespace sqlserver
