/*
 * Decides what a T-SQL statement asks for and turns it into a command for the engine or into
 * SQLite's text, running nothing itself. Translate first checks all significant tokens for marks
 * that SQLite would read differently, then chooses by the first one or two. The database commands
 * are parsed here into small structs, while statements on rows and objects go to RewriteStatement,
 * a CREATE by way of RewriteCreate. Whatever is refused leaves as a ServerError. The parsers share
 * a list of pointers into the caller's tokens.
 */
#include "translator.h"

#include "error_numbers.h"
#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

// The significant tokens, which the statement forms below are recognised by.
std::vector<const Token*> SignificantTokens(const std::vector<Token>& statement) {
  // The pointers refer to the caller's vector, so the list is good only while that vector lives
  // unchanged.
  std::vector<const Token*> tokens;
  for (const Token& token : statement) {
    if (token.Significant()) tokens.push_back(&token);
  }
  return tokens;
}

// Does not return, so callers may use a token after the check that led here. A null token gives
// empty quotes in the message.
[[noreturn]] void SyntaxErrorNear(const Token* token) {
  throw ServerError(kIncorrectSyntax,
                    "Incorrect syntax near '" + (token != nullptr ? token->source : std::string()) + "'.");
}

bool IsOneOf(const Token* t, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (t->Is(word)) return true;
  }
  return false;
}

// Gives null past the end, which lets the parsers look ahead without testing the size first.
const Token* At(const std::vector<const Token*>& tokens, size_t i) {
  return i < tokens.size() ? tokens[i] : nullptr;
}

// A database name: a word or a quoted name.
std::string DatabaseName(const std::vector<const Token*>& tokens, size_t i) {
  const Token* token = At(tokens, i);
  // When the statement ends too early the error names the token before the gap: DROP DATABASE
  // alone fails near 'DATABASE'.
  if (token == nullptr || !token->IsName()) SyntaxErrorNear(token != nullptr ? token : At(tokens, i - 1));
  return token->value;
}

// sp_attach_db's arguments: @dbname and @filename1 by name or by position.
AttachDatabase ParseAttach(const std::vector<const Token*>& tokens, size_t i) {
  AttachDatabase attach;
  bool have_name = false, have_file = false;
  // Counts named arguments as well as unnamed ones, so in "@dbname = 'a', 'f'" the second value
  // has position 1 and becomes @filename1.
  size_t position = 0;
  while (i < tokens.size()) {
    std::string parameter;
    if (tokens[i]->kind == Token::Kind::Variable) {
      parameter = tokens[i]->value;
      // A variable is accepted only as a parameter's name, so it needs = after it; a variable
      // passed as a value ends here.
      if (!At(tokens, i + 1) || !tokens[i + 1]->IsSymbol('=')) SyntaxErrorNear(tokens[i]);
      i += 2;
    } else {
      parameter = position == 0 ? "@dbname" : "@filename" + std::to_string(position);
    }
    const Token* value = At(tokens, i);
    // The value must be a string or a bare word; a number is a syntax error. If the value is
    // missing, the error names the last token.
    if (value == nullptr || (value->kind != Token::Kind::String && value->kind != Token::Kind::Word)) {
      SyntaxErrorNear(value != nullptr ? value : tokens.back());
    }
    if (SameTextAscii(parameter, "@dbname")) {
      attach.name = value->value;
      have_name = true;
    } else if (SameTextAscii(parameter, "@filename1")) {
      attach.file = value->value;
      // "@filename" is 9 characters long, so this takes only names with something after it. A
      // third unnamed value becomes @filename2 and is refused here, while a bare @filename falls
      // through to error 8145.
      have_file = true;
    } else if (parameter.size() > 9 && SameTextAscii(parameter.substr(0, 9), "@filename")) {
      throw ServerError(1802, "CREATE DATABASE failed. This server keeps a database in one file; " +
                                  parameter + " names a second one.");
    } else {
      throw ServerError(8145, parameter + " is not a parameter for procedure sp_attach_db.");
    }
    ++position;
    ++i;
    if (i < tokens.size()) {
      if (!tokens[i]->IsSymbol(',')) SyntaxErrorNear(tokens[i]);
      ++i;
    }
  }
  // Checked after the loop because named arguments may come in either order. A call with no
  // arguments skips the loop and fails here, on @dbname.
  if (!have_name) {
    throw ServerError(
        201, "Procedure or function 'sp_attach_db' expects parameter '@dbname', which was not supplied.");
  }
  if (!have_file) {
    throw ServerError(
        201, "Procedure or function 'sp_attach_db' expects parameter '@filename1', which was not supplied.");
  }
  return attach;
}

TranslatedStatement ParseProcedureCall(const std::vector<const Token*>& tokens, size_t i) {
  // The procedure's name may be qualified: master.dbo.sp_attach_db, master..sp_attach_db.
  size_t last = i;
  // Advances while a dot is next or the current token is a dot. master..sp_attach_db goes from
  // master to the first dot, the second dot and the name, and stops there because neither the name
  // nor the token after it is a dot.
  while (At(tokens, last + 1) != nullptr && (tokens[last + 1]->IsSymbol('.') || tokens[last]->IsSymbol('.')))
    ++last;
  const Token* name = At(tokens, last);
  // A name that ends in a dot fails near that dot; EXEC with nothing after it fails near EXEC.
  if (name == nullptr || !name->IsName()) SyntaxErrorNear(name != nullptr ? name : At(tokens, i - 1));
  if (!SameTextAscii(name->value, "sp_attach_db")) {
    throw ServerError(2812, "Could not find stored procedure '" + name->value + "'.");
  }
  return ParseAttach(tokens, last + 1);
}

// ALTER DATABASE x SET OFFLINE | ONLINE [WITH ROLLBACK IMMEDIATE | WITH ROLLBACK AFTER n [SECONDS] | WITH
// NO_WAIT]
SetDatabaseState ParseAlterDatabase(const std::vector<const Token*>& tokens) {
  // Translate has already matched ALTER DATABASE as tokens 0 and 1, so the name is token 2, SET
  // token 3 and the option token 4.
  SetDatabaseState state{DatabaseName(tokens, 2), false};
  const Token* set = At(tokens, 3);
  if (set == nullptr || !set->Is("SET")) SyntaxErrorNear(set != nullptr ? set : tokens.back());
  const Token* option = At(tokens, 4);
  if (option == nullptr || !(option->Is("OFFLINE") || option->Is("ONLINE"))) {
    throw ServerError(5058, "Option '" + (option != nullptr ? option->source : std::string()) +
                                "' is not supported by this server; only OFFLINE and ONLINE are.");
  }
  state.offline = option->Is("OFFLINE");
  size_t i = 5;
  // The WITH clause is checked for its form only; none of it goes into the result. Each branch
  // moves `i` past what it recognised: for WITH ROLLBACK AFTER 30 SECONDS it goes from 5 to 9,
  // then to 10 for the optional SECONDS.
  if (i < tokens.size()) {
    if (!tokens[i]->Is("WITH")) SyntaxErrorNear(tokens[i]);
    const Token* how = At(tokens, i + 1);
    if (how != nullptr && how->Is("NO_WAIT")) {
      i += 2;
    } else if (how != nullptr && how->Is("ROLLBACK") && At(tokens, i + 2) && tokens[i + 2]->Is("IMMEDIATE")) {
      i += 3;
    } else if (how != nullptr && how->Is("ROLLBACK") && At(tokens, i + 2) && tokens[i + 2]->Is("AFTER") &&
               At(tokens, i + 3) && tokens[i + 3]->kind == Token::Kind::Number) {
      i += 4;
      if (At(tokens, i) && tokens[i]->Is("SECONDS")) ++i;
    } else {
      SyntaxErrorNear(how != nullptr ? how : tokens[i]);
    }
  }
  // `i` must have reached the end by now; anything left over is an error rather than being
  // ignored.
  if (i < tokens.size()) SyntaxErrorNear(tokens[i]);
  return state;
}

DropDatabases ParseDropDatabase(const std::vector<const Token*>& tokens) {
  DropDatabases drop;
  size_t i = 2;
  // Reads a name before looking for a comma, so at least one name is required and a comma at the
  // end fails in DatabaseName. Names keep the order in which they were written.
  for (;;) {
    drop.names.push_back(DatabaseName(tokens, i));
    ++i;
    if (i >= tokens.size()) break;
    if (!tokens[i]->IsSymbol(',')) SyntaxErrorNear(tokens[i]);
    ++i;
  }
  return drop;
}

// Where the statement's first AS outside parentheses stands among its tokens, or its size.
size_t TopLevelAs(const std::vector<Token>& statement) {
  // Counts over the full token list, not the significant one, so that the result can cut the
  // statement itself. In CREATE TABLE t (a AS b) the AS stands at depth 1 and is passed over; in
  // CREATE VIEW v AS SELECT x AS y the first AS is the one returned.
  int depth = 0;
  for (size_t i = 0; i < statement.size(); ++i) {
    const Token& token = statement[i];
    if (token.IsSymbol('(')) ++depth;
    if (token.IsSymbol(')')) --depth;
    if (depth == 0 && token.Is("AS")) return i;
  }
  return statement.size();
}

// CREATE TABLE and CREATE VIEW. SQLite's CREATE TABLE ... AS SELECT is no T-SQL. A view's query
// is rewritten as any query is, so that reading the view gives SQL Server's results too.
SqliteStatement RewriteCreate(const std::vector<Token>& statement, const Token* second,
                              const std::string& collation, const Schema& schema) {
  const size_t as = TopLevelAs(statement);
  if (as == statement.size()) return RewriteStatement(statement, collation, schema);
  if (second->Is("TABLE")) SyntaxErrorNear(&statement[as]);
  if (!second->Is("VIEW")) return RewriteStatement(statement, collation, schema);
  // The AS belongs to neither half. Each half is rewritten alone and the word is put back between
  // the two texts.
  const std::vector<Token> head(statement.begin(), statement.begin() + static_cast<std::ptrdiff_t>(as));
  const std::vector<Token> query(statement.begin() + static_cast<std::ptrdiff_t>(as) + 1, statement.end());
  // A view with nothing significant after AS is refused here, before an empty query reaches
  // RewriteStatement.
  if (SignificantTokens(query).empty()) SyntaxErrorNear(&statement[as]);
  SqliteStatement view = RewriteStatement(head, collation, schema);
  SqliteStatement body = RewriteStatement(query, collation, schema);
  view.text += " AS " + body.text;
  // The tables that the query reads are added to the head's, so the one statement returned lists
  // both.
  view.read_tables.insert(view.read_tables.end(), body.read_tables.begin(), body.read_tables.end());
  return view;
}

}  // namespace

TranslatedStatement Translate(const std::vector<Token>& statement, const std::string& collation,
                              const Schema& schema) {
  const std::vector<const Token*> tokens = SignificantTokens(statement);
  // SQLite reads a statement only up to a NUL: one outside a quoted part would run the statement
  // cut short there, without what follows it.
  // A backtick quotes a name in SQLite and is no T-SQL character; IS compares only with NULL in T-SQL,
  // while SQLite takes it for = with anything.
  for (size_t i = 0; i < tokens.size(); ++i) {
    // The token with the NUL is not quoted in the message; the one before it is, or nothing if it
    // comes first.
    if (tokens[i]->kind == Token::Kind::Symbol && tokens[i]->source.find('\0') != std::string::npos)
      SyntaxErrorNear(i > 0 ? tokens[i - 1] : nullptr);
    if (tokens[i]->kind == Token::Kind::Symbol && tokens[i]->source.find('`') != std::string::npos)
      SyntaxErrorNear(tokens[i]);
    // Lets through IS NULL and IS NOT NULL only. "a IS 5" fails near '5', and a statement that
    // ends after IS or IS NOT fails near 'IS'.
    if (tokens[i]->Is("IS")) {
      const Token* next = At(tokens, i + 1);
      if (next != nullptr && next->Is("NOT")) next = At(tokens, i + 2);
      if (next == nullptr || !next->Is("NULL")) SyntaxErrorNear(next != nullptr ? next : tokens[i]);
    }
  }
  // The caller must pass at least one significant token, as front() on an empty list is undefined.
  const Token* first = tokens.front();
  if (first->Is("EXEC") || first->Is("EXECUTE")) return ParseProcedureCall(tokens, 1);
  // The procedure may also be called without EXEC, in which case its arguments start at token 1.
  if (first->IsName() && SameTextAscii(first->value, "sp_attach_db")) return ParseAttach(tokens, 1);
  const Token* second = At(tokens, 1);
  const bool on_database = second != nullptr && second->Is("DATABASE");
  if (first->Is("ALTER") && on_database) return ParseAlterDatabase(tokens);
  if (first->Is("DROP") && on_database) return ParseDropDatabase(tokens);
  // Has to come before the general refusal of CREATE below, which would give a different error
  // number and not mention sp_attach_db.
  if (first->Is("CREATE") && on_database) {
    throw ServerError(1802, "CREATE DATABASE failed. This server makes databases by sp_attach_db only.");
  }
  // UNIQUE is listed because it is the second word of CREATE UNIQUE INDEX.
  const bool on_object = second != nullptr && IsOneOf(second, {"TABLE", "VIEW", "INDEX", "UNIQUE"});
  if (first->Is("CREATE") && on_object) return RewriteCreate(statement, second, collation, schema);
  if (IsOneOf(first, {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"}) || (first->Is("DROP") && on_object) ||
      (first->Is("ALTER") && second != nullptr && second->Is("TABLE"))) {
    return RewriteStatement(statement, collation, schema);
  }
  // SQLite's own statements are no T-SQL at all; T-SQL's others this server does not give.
  if (IsOneOf(first, {"CREATE", "DROP", "ALTER"}) && second != nullptr) {
    throw ServerError(kNotSupported,
                      first->source + " " + second->source + " is not supported by this server.");
  }
  // Separates words that T-SQL has from text that it does not know, so the client gets "not
  // supported" instead of a syntax error. BEGIN, COMMIT and ROLLBACK are SQLite statements too;
  // stopping them here keeps them from disturbing the savepoint that a statement runs in.
  if (IsOneOf(
          first,
          {"BEGIN",   "COMMIT", "ROLLBACK",   "SAVE",      "DECLARE",    "SET",    "PRINT",    "IF",
           "WHILE",   "MERGE",  "TRUNCATE",   "GRANT",     "REVOKE",     "DENY",   "USE",      "BACKUP",
           "RESTORE", "DBCC",   "RAISERROR",  "THROW",     "GO",         "KILL",   "SHUTDOWN", "CHECKPOINT",
           "BULK",    "OPEN",   "CLOSE",      "FETCH",     "DEALLOCATE", "RETURN", "WAITFOR",  "RECONFIGURE",
           "DISABLE", "ENABLE", "UPDATETEXT", "WRITETEXT", "READTEXT"})) {
    throw ServerError(kNotSupported, "'" + first->source + "' is not supported by this server.");
  }
  // Anything else, SQLite's own statements among them (PRAGMA, ATTACH, DETACH, VACUUM), is no T-SQL.
  SyntaxErrorNear(first);
}

}  // namespace sqlserver::detail
