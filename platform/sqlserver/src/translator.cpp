#include "translator.h"

#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string QuoteString(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + '\'';
}

// The significant tokens, which the statement forms below are recognised by.
std::vector<const Token*> SignificantTokens(const std::vector<Token>& statement) {
  std::vector<const Token*> tokens;
  for (const Token& token : statement) {
    if (token.Significant()) tokens.push_back(&token);
  }
  return tokens;
}

[[noreturn]] void SyntaxErrorNear(const Token* token) {
  throw ServerError(102,
                    "Incorrect syntax near '" + (token != nullptr ? token->source : std::string()) + "'.");
}

const Token* At(const std::vector<const Token*>& tokens, size_t i) {
  return i < tokens.size() ? tokens[i] : nullptr;
}

// A database name: a word or a quoted name.
std::string DatabaseName(const std::vector<const Token*>& tokens, size_t i) {
  const Token* token = At(tokens, i);
  if (token == nullptr || !token->IsName()) SyntaxErrorNear(token != nullptr ? token : At(tokens, i - 1));
  return token->value;
}

// sp_attach_db's arguments: @dbname and @filename1 by name or by position.
AttachDatabase ParseAttach(const std::vector<const Token*>& tokens, size_t i) {
  AttachDatabase attach;
  bool have_name = false, have_file = false;
  size_t position = 0;
  while (i < tokens.size()) {
    std::string parameter;
    if (tokens[i]->kind == Token::Kind::Variable) {
      parameter = tokens[i]->value;
      if (!At(tokens, i + 1) || !tokens[i + 1]->IsSymbol('=')) SyntaxErrorNear(tokens[i]);
      i += 2;
    } else {
      parameter = position == 0 ? "@dbname" : "@filename" + std::to_string(position);
    }
    const Token* value = At(tokens, i);
    if (value == nullptr || (value->kind != Token::Kind::String && value->kind != Token::Kind::Word)) {
      SyntaxErrorNear(value != nullptr ? value : tokens.back());
    }
    if (SameTextAscii(parameter, "@dbname")) {
      attach.name = value->value;
      have_name = true;
    } else if (SameTextAscii(parameter, "@filename1")) {
      attach.file = value->value;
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
  while (At(tokens, last + 1) != nullptr && (tokens[last + 1]->IsSymbol('.') || tokens[last]->IsSymbol('.')))
    ++last;
  const Token* name = At(tokens, last);
  if (name == nullptr || !name->IsName()) SyntaxErrorNear(name != nullptr ? name : At(tokens, i - 1));
  if (!SameTextAscii(name->value, "sp_attach_db")) {
    throw ServerError(2812, "Could not find stored procedure '" + name->value + "'.");
  }
  return ParseAttach(tokens, last + 1);
}

// ALTER DATABASE x SET OFFLINE | ONLINE [WITH ROLLBACK IMMEDIATE | WITH ROLLBACK AFTER n [SECONDS] | WITH
// NO_WAIT]
SetDatabaseState ParseAlterDatabase(const std::vector<const Token*>& tokens) {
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
  if (i < tokens.size()) SyntaxErrorNear(tokens[i]);
  return state;
}

DropDatabases ParseDropDatabase(const std::vector<const Token*>& tokens) {
  DropDatabases drop;
  size_t i = 2;
  for (;;) {
    drop.names.push_back(DatabaseName(tokens, i));
    ++i;
    if (i >= tokens.size()) break;
    if (!tokens[i]->IsSymbol(',')) SyntaxErrorNear(tokens[i]);
    ++i;
  }
  return drop;
}

bool EndsFromClause(const Token& token) {
  static constexpr std::string_view kWords[] = {"WHERE",     "GROUP", "ORDER",  "HAVING", "UNION",  "EXCEPT",
                                                "INTERSECT", "ON",    "SELECT", "SET",    "VALUES", "LIMIT"};
  for (std::string_view word : kWords) {
    if (token.Is(word)) return true;
  }
  return false;
}

SqliteStatement ToSqlite(const std::vector<Token>& statement, const std::string& collation) {
  const std::vector<const Token*> tokens = SignificantTokens(statement);
  SqliteStatement out;
  const Token* first = tokens.front();
  out.reports_rows_affected = first->Is("INSERT") || first->Is("UPDATE") || first->Is("DELETE");
  const bool is_ddl = first->Is("CREATE") || first->Is("ALTER") || first->Is("DROP") || first->Is("PRAGMA");

  // SELECT ... INTO t FROM ...: the INTO at the outer level before the first FROM there.
  size_t into_at = tokens.size(), into_end = tokens.size();
  if (first->Is("SELECT")) {
    int depth = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
      if (tokens[i]->IsSymbol('(')) ++depth;
      if (tokens[i]->IsSymbol(')')) --depth;
      if (depth != 0) continue;
      if (tokens[i]->Is("FROM")) break;
      if (tokens[i]->Is("INTO")) {
        into_at = i;
        into_end = i + 1;
        while (into_end < tokens.size() && (tokens[into_end]->IsName() || tokens[into_end]->IsSymbol('.')) &&
               !tokens[into_end]->Is("FROM")) {
          ++into_end;
        }
        if (into_end == i + 1) SyntaxErrorNear(tokens[i]);
        break;
      }
    }
  }

  // Write the statement back token by token.
  std::string target;  // the new table of SELECT ... INTO
  std::string body;
  int depth = 0;
  bool in_from = false;
  int from_depth = 0;
  bool insert_needs_into = first->Is("INSERT") && tokens.size() > 1 && !tokens[1]->Is("INTO");
  std::vector<size_t> significant_index(statement.size(), tokens.size());
  for (size_t k = 0, n = 0; k < statement.size(); ++k) {
    if (statement[k].Significant()) significant_index[k] = n++;
  }
  for (size_t k = 0; k < statement.size(); ++k) {
    const Token& token = statement[k];
    const size_t index = significant_index[k];
    const bool significant = index < tokens.size();
    const Token* next = significant ? At(tokens, index + 1) : nullptr;
    const Token* previous = significant && index > 0 ? tokens[index - 1] : nullptr;
    std::string& sink = significant && index >= into_at && index < into_end ? target : body;
    if (significant && index == into_at) continue;  // the INTO keyword itself

    if (token.IsSymbol('(')) ++depth;
    if (token.IsSymbol(')')) {
      --depth;
      if (in_from && depth < from_depth) in_from = false;
    }
    if (token.Is("FROM")) {
      in_from = true;
      from_depth = depth;
    } else if (in_from && depth == from_depth && EndsFromClause(token)) {
      in_from = false;
    }

    // dbo. before a name: the only schema there is.
    if (token.IsName() && SameTextAscii(token.value, "dbo") && next != nullptr && next->IsSymbol('.')) {
      ++k;
      while (k < statement.size() && !statement[k].IsSymbol('.')) ++k;
      continue;
    }
    if (token.kind == Token::Kind::Variable) {
      throw ServerError(137, "Must declare the scalar variable \"" + token.source + "\".");
    }
    if (token.IsName() && previous != nullptr && (next == nullptr || !next->IsSymbol('(')) &&
        (previous->Is("FROM") || previous->Is("JOIN") || previous->Is("INTO") || previous->Is("UPDATE") ||
         (in_from && depth == from_depth && previous->IsSymbol(','))) &&
        !(next != nullptr && next->IsSymbol('.'))) {
      out.read_tables.push_back(token.value);
    }

    if (token.kind == Token::Kind::QuotedName) {
      sink += QuoteName(token.value);
    } else if (token.kind == Token::Kind::String) {
      sink += QuoteString(token.value);
      // Comparisons with a literal follow the database's collation; an alias or a DDL default stays bare.
      if (!is_ddl && !(previous != nullptr && previous->Is("AS"))) sink += " COLLATE " + collation;
    } else if (token.kind == Token::Kind::Word && next != nullptr && next->IsSymbol('(') &&
               (token.Is("left") || token.Is("right"))) {
      sink += "vesk_" + token.value;
    } else if (token.kind == Token::Kind::Word && next != nullptr && next->IsSymbol('(') &&
               token.Is("isnull")) {
      sink += "ifnull";
    } else {
      sink += token.source;
    }
    if (significant && index == 0 && insert_needs_into) sink += " INTO";
  }
  // The target read while the INTO tokens were written lands in `target`; the INTO target is
  // created, so it is not checked as a table that must exist.
  if (into_at < tokens.size()) {
    if (!out.read_tables.empty()) {
      for (size_t i = into_at + 1; i < into_end; ++i) std::erase(out.read_tables, tokens[i]->value);
    }
    out.text = "CREATE TABLE " + target + " AS " + body;
  } else {
    out.text = std::move(body);
  }
  return out;
}

}  // namespace

TranslatedStatement Translate(const std::vector<Token>& statement, const std::string& collation) {
  const std::vector<const Token*> tokens = SignificantTokens(statement);
  const Token* first = tokens.front();
  if (first->Is("EXEC") || first->Is("EXECUTE")) return ParseProcedureCall(tokens, 1);
  if (first->IsName() && SameTextAscii(first->value, "sp_attach_db")) return ParseAttach(tokens, 1);
  const Token* second = At(tokens, 1);
  const bool on_database = second != nullptr && second->Is("DATABASE");
  if (first->Is("ALTER") && on_database) return ParseAlterDatabase(tokens);
  if (first->Is("DROP") && on_database) return ParseDropDatabase(tokens);
  if (first->Is("CREATE") && on_database) {
    throw ServerError(1802, "CREATE DATABASE failed. This server makes databases by sp_attach_db only.");
  }
  return ToSqlite(statement, collation);
}

}  // namespace sqlserver::detail
