// A statement of rows written as SQLite's with SQL Server's meaning:
//   - INSERT ... SELECT / VALUES converts every value into its target column's type (vesk_convert),
//     unless the source column has that type already;
//   - SELECT ... INTO makes the new table with SQL Server's types of the selected columns first;
//   - a UNION, EXCEPT, INTERSECT or DISTINCT is selected again from its branches, each column
//     converted into the type SQL Server's precedence gives it and compared under the collation;
//   - a column compared with a string literal takes the literal in the column's type ('' is 0 for
//     an int column, an error for a numeric one), a text column compares under the collation;
//   - T-SQL's functions map to ours; what SQLite alone knows is refused.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "error_numbers.h"
#include "sqlite_database.h"
#include "sqlserver/server.h"
#include "translator.h"

namespace sqlserver::detail {
namespace {

// Turns one tokenized T-SQL statement into text that SQLite can run. RewriteStatement builds a
// Rewriter, whose constructor pairs parentheses and gathers the column types of the tables named,
// and then Run picks a path by the statement's first word. Those paths end in Emit, which writes a
// range token by token and calls QueryOf for a nested SELECT, so the two recurse into each other.
// They share state by token index (skip_, literal_types_) and by alias (derived_), which an
// earlier step must fill before a later one reads it; a query's columns are thus typed after its
// text is emitted.
constexpr size_t kNoIndex = static_cast<size_t>(-1);

std::string QuoteName(const std::string& name) { return Quoted(name, '"'); }
std::string QuoteString(const std::string& text) { return Quoted(text, '\''); }

// vesk_convert of `sql` into `target` (its source's type, when known, names it in messages).
std::string ConvertCall(const std::string& sql, const SqlType& target, const SqlType* source = nullptr) {
  std::string call = "vesk_convert(" + sql + ", " + std::to_string(TypeCode(target));
  // Without a known source type the call has two arguments. The third is added just for wording
  // messages, so a caller may leave it out and get the same target type.
  if (source != nullptr) call += ", " + std::to_string(TypeCode(*source));
  return call + ")";
}

// The name of column j of a query selected again from a common table expression.
std::string ColumnAlias(size_t j) {
  // j counts from 0 and the name from 1, so j = 0 gives "c1" in double quotes. The numbered names
  // let an outer SELECT reach columns that have no name, or share one, in the inner query.
  std::string name = "c";
  name += std::to_string(j + 1);
  return QuoteName(name);
}

// Folds A to Z alone and leaves other bytes as they are, so the result depends on no locale and
// multi-byte characters survive. The maps keyed by name rely on both storing and looking up
// through this function.
std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Takes null so that callers can pass At(i) past the end of the statement unchecked.
bool IsComparison(const Token* t) {
  if (t == nullptr || t->kind != Token::Kind::Symbol) return false;
  for (std::string_view op : {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"}) {
    if (t->source == op) return true;
  }
  return false;
}

// Null matches nothing. Token::Is compares Words alone, so a bracketed or quoted name such as
// [select] is not mistaken for the keyword.
bool IsOneOf(const Token* t, std::initializer_list<std::string_view> words) {
  if (t == nullptr) return false;
  for (std::string_view word : words) {
    if (t->Is(word)) return true;
  }
  return false;
}

// Words of the language: never a column of ours.
bool IsKeyword(const Token* t) {
  // Reads t without a null test, unlike IsOneOf, so callers must pass a real token. LEFT and RIGHT
  // are in the list because of joins; code that also accepts them as functions has to make the
  // exception itself.
  return t->kind == Token::Kind::Word &&
         IsOneOf(t,
                 {"select", "from",  "where",  "and",    "or",     "not",     "null",   "is",        "in",
                  "like",   "as",    "on",     "join",   "inner",  "left",    "right",  "outer",     "cross",
                  "full",   "group", "order",  "by",     "having", "union",   "all",    "distinct",  "case",
                  "when",   "then",  "else",   "end",    "exists", "between", "asc",    "desc",      "into",
                  "values", "set",   "update", "delete", "insert", "escape",  "except", "intersect", "any",
                  "some",   "top",   "with",   "create", "drop",   "table",   "view",   "index"});
}

// Words that a parenthesis may follow without making them a function.
bool IsGrammarWord(const Token* t) { return IsKeyword(t) && !IsOneOf(t, {"left", "right"}); }

bool EndsClause(const Token* t) {
  // Words that close the comma list of a FROM. JOIN may close it too, since CollectTables knows a
  // joined table by the word JOIN before it and not by a comma.
  return IsOneOf(t, {"where", "group", "order", "having", "union", "except", "intersect", "on", "select",
                     "set", "values", "join", "inner", "left", "right", "outer", "cross", "full"});
}

// T-SQL functions this server gives with SQL Server's meaning, and the name they run under.
std::optional<std::string> SupportedFunction(const Token* t) {
  // Keys are in lower case because the lookup folds the name first. A function missing here makes
  // Emit refuse the statement, so an entry is what lets a call through to SQLite.
  static const std::map<std::string, std::string> kFunctions = {{"left", "vesk_left"},
                                                                {"right", "vesk_right"},
                                                                {"len", "len"},
                                                                {"ltrim", "ltrim"},
                                                                {"rtrim", "rtrim"},
                                                                {"upper", "vesk_upper"},
                                                                {"lower", "vesk_lower"},
                                                                {"isnull", "ifnull"},
                                                                {"coalesce", "coalesce"},
                                                                {"nullif", "nullif"},
                                                                {"getdate", "getdate"},
                                                                {"count", "count"},
                                                                {"sum", "sum"},
                                                                {"min", "min"},
                                                                {"max", "max"},
                                                                {"avg", "vesk_avg"},
                                                                {"abs", "abs"},
                                                                {"substring", "vesk_substring"},
                                                                {"objectproperty", "OBJECTPROPERTY"}};
  const auto found = kFunctions.find(LowerAscii(t->value));
  if (found == kFunctions.end()) return std::nullopt;
  return found->second;
}

// Decides between two errors for a function that has no entry in SupportedFunction: a name listed
// here is reported as not supported, any other as not recognized (195).
bool IsTsqlFunction(const Token* t) {
  return IsOneOf(
      t, {"replace",   "charindex",   "patindex",   "datalength",  "convert",    "round",     "floor",
          "ceiling",   "datepart",    "datename",   "dateadd",     "datediff",   "year",      "month",
          "day",       "str",         "space",      "replicate",   "reverse",    "stuff",     "newid",
          "isnumeric", "isdate",      "try_cast",   "try_convert", "char",       "nchar",     "ascii",
          "unicode",   "quotename",   "power",      "sqrt",        "sign",       "rand",      "stdev",
          "var",       "count_big",   "row_number", "rank",        "dense_rank", "object_id", "db_name",
          "user_name", "suser_sname", "format",     "concat",      "iif",        "choose",    "trim"});
}

// A null token gives empty quotes in the message. As the function does not return, callers can use
// a token right after the check that would have led here.
[[noreturn]] void SyntaxErrorNear(const Token* token) {
  throw ServerError(kIncorrectSyntax,
                    "Incorrect syntax near '" + (token != nullptr ? token->source : "") + "'.");
}

// Two forms pass through this type. With typed_here set, sql begins with "WITH " and columns holds
// the finished types; otherwise columns is empty and TypedColumns has to ask the schema about sql.
struct Query {
  Query() = default;
  explicit Query(std::string text) : sql(std::move(text)) {}
  std::string sql;
  std::vector<ColumnInfo> columns;  // filled when this server typed the columns itself
  bool typed_here = false;
};

// A half-open span of indexes into t_: begin is included, end is not. Equal ends mean an empty
// span.
struct Range {
  size_t begin;
  size_t end;
};

// Serves one statement and one Run, since its marks on tokens are not reset. It keeps pointers to
// the caller's tokens and a reference to the schema, so both must outlive it, and the statement
// needs at least one significant token because t_.front() is read.
class Rewriter {
 public:
  Rewriter(const std::vector<Token>& statement, const std::string& collation, const Schema& schema)
      : collation_(collation), schema_(schema) {
    // Whitespace and comments do not enter t_, so grammar checks can look at direct neighbours.
    // What remains of them is one flag on the next token, from which Sep writes a single space.
    bool space = false;
    for (const Token& token : statement) {
      original_ += token.source;
      if (!token.Significant()) {
        space = true;
        continue;
      }
      t_.push_back(&token);
      space_.push_back(space);
      space = false;
    }
    close_.assign(t_.size(), kNoIndex);
    skip_.assign(t_.size(), false);
    std::vector<size_t> open;
    // Pairs parentheses with a stack. In f ( a , ( b ) the tokens 1 and 4 are opened and the one
    // at 6 closes 4, leaving 1 on the stack. A closing parenthesis with nothing open is passed
    // over here.
    for (size_t i = 0; i < t_.size(); ++i) {
      if (t_[i]->IsSymbol('(')) open.push_back(i);
      if (t_[i]->IsSymbol(')') && !open.empty()) {
        close_[open.back()] = i;
        open.pop_back();
      }
    }
    // An unclosed parenthesis is given t_.size() as its end, one past the last token, so loops
    // that run up to close_ still stop. Code that reads the closing token must go through At or
    // clamp first.
    for (size_t i : open) close_[i] = t_.size();
    const Token* first = t_.front();
    // For these statements Emit leaves function names, arithmetic, column collation and the check
    // for SQLite's words aside, because a definition uses the same tokens with other meanings,
    // such as a type's length in parentheses.
    ddl_ = first->Is("CREATE") || first->Is("ALTER") || first->Is("DROP");
    CollectTables();
  }

  SqliteStatement Run() {
    SqliteStatement out;
    const Token* first = t_.front();
    out.reports_rows_affected = first->Is("INSERT") || first->Is("UPDATE") || first->Is("DELETE");
    // After WITH the deciding verb comes later. After(i) hops over each parenthesized body, so
    // just a word at the statement's own level counts.
    if (first->Is("WITH")) {
      for (size_t i = 0; i < t_.size(); i = After(i)) {
        if (IsOneOf(t_[i], {"INSERT", "UPDATE", "DELETE"})) out.reports_rows_affected = true;
      }
    }
    if (first->Is("WITH")) {
      out.text = With();
    } else if (first->Is("INSERT")) {
      out.text = Insert();
    } else if (first->Is("UPDATE")) {
      // UPDATE has its own path because each assigned value needs its column's type. DELETE
      // assigns nothing and goes through the plain Emit at the end of this chain.
      out.text = Update();
    } else if (first->Is("SELECT") && FindInto() != kNoIndex) {
      SelectInto(out);
    } else if (first->Is("SELECT")) {
      out.text = QueryOf(0, t_.size()).sql;
    } else {
      out.text = Emit(0, t_.size());
    }
    out.read_tables = read_tables_;
    // CollectTables records the name after INTO like the others. The target of SELECT ... INTO is
    // created by this statement, so it is taken out of the tables read; into_target_ is empty for
    // other statements.
    if (!into_target_.empty()) std::erase(out.read_tables, into_target_);
    return out;
  }

 private:
  // Gives null past the end, which lets look-ahead such as At(i + 2) be written without a bounds
  // test of its own.
  const Token* At(size_t i) const { return i < t_.size() ? t_[i] : nullptr; }
  // One space where the source had whitespace or a comment before the token, and nothing at the
  // start of a piece, so that callers add their own separator between pieces.
  std::string Sep(size_t i, const std::string& out) const { return space_[i] && !out.empty() ? " " : ""; }
  size_t After(size_t i) const {
    // Steps over a whole parenthesis, which is how the loops here stay at one nesting level. With
    // ( at 4 and its partner at 6 the result is 7; for an unclosed one close_ is t_.size(), and
    // the clamp makes the result t_.size() and no more.
    return t_[i]->IsSymbol('(') ? std::min(close_[i], t_.size() - 1) + 1 : i + 1;
  }

  // SQLite's failure while the statement is planned, worded as SQL Server's.
  // The columns of a query of this statement, its common table expressions before it.
  std::vector<ColumnInfo> ResultColumns(const std::string& sql) const {
    // SQL allows one WITH keyword per statement. When the query brings its own, the five
    // characters "WITH " are cut off and its expressions are appended to the list in with_ after a
    // comma.
    if (!with_.empty() && sql.rfind("WITH ", 0) == 0)
      return schema_.ResultColumns(with_ + ", " + sql.substr(5));
    return schema_.ResultColumns(with_.empty() ? sql : with_ + " " + sql);
  }

  // The tables the statement names, and the declared types of their columns by name.
  void CollectTables() {
    // from_depth remembers the nesting level of the current FROM. A comma names another table just
    // at that level, so commas inside a call in the FROM list do not count, and leaving that level
    // ends the list.
    bool in_from = false;
    int depth = 0, from_depth = 0;
    for (size_t i = 0; i < t_.size(); ++i) {
      const Token* token = t_[i];
      if (token->IsSymbol('(')) ++depth;
      if (token->IsSymbol(')')) {
        --depth;
        if (in_from && depth < from_depth) in_from = false;
      }
      if (token->Is("FROM")) {
        in_from = true;
        from_depth = depth;
      } else if (in_from && depth == from_depth && EndsClause(token)) {
        in_from = false;
      }
      if (!token->IsName() ||
          (At(i + 1) != nullptr && (At(i + 1)->IsSymbol('(') || At(i + 1)->IsSymbol('.'))))
        continue;
      // p moves back to the start of dbo.name so that the word before the whole name can be
      // tested. For FROM dbo.t the loop is at t, p lands on dbo and previous is FROM.
      size_t p = i;
      if (p >= 2 && t_[p - 1]->IsSymbol('.') && SameTextAscii(t_[p - 2]->value, "dbo")) p -= 2;
      if (p == 0) continue;
      const Token* previous = t_[p - 1];
      // In SELECT p, q FROM a, b the comma before q is ignored because no FROM has been seen, a
      // follows FROM, and b follows a comma inside the list. An alias follows a name and therefore
      // matches none of these tests.
      if (previous->Is("FROM") || previous->Is("JOIN") || previous->Is("INTO") || previous->Is("UPDATE") ||
          (in_from && depth == from_depth && previous->IsSymbol(','))) {
        read_tables_.push_back(token->value);
        // The target of INSERT INTO or SELECT ... INTO is no source of the columns compared.
        if (previous->Is("INTO")) continue;
        if (const auto columns = schema_.TableColumns(token->value)) {
          for (const ColumnInfo& column : *columns) {
            // Types are kept by column name alone, whatever the table. If one table has id as int
            // and another as bigint, the entry is emptied and stays empty even if a third table
            // has int again, so no comparison is given a type that may belong to the other table.
            const std::string key = LowerAscii(column.name);
            const auto known = column_types_.find(key);
            if (known == column_types_.end())
              column_types_[key] = column.type;
            else if (known->second && !(*known->second == column.type))
              known->second.reset();
          }
        }
      }
    }
  }

  std::optional<SqlType> ColumnType(const std::string& name) const {
    // No such column and a column whose tables disagree look the same to callers: no type, and so
    // no conversion based on it.
    const auto found = column_types_.find(LowerAscii(name));
    if (found == column_types_.end()) return std::nullopt;
    return found->second;
  }

  // The end of a column reference that starts at i (name, or qualified a.b), or kNoIndex.
  size_t ColumnSpan(size_t i) const {
    // For t.qty = 1 starting at t the result is the index of =. A start in the middle of a
    // qualified name, a name followed by a parenthesis (a call) or by a dot with no name after it
    // (t.*), and a name after AS, FROM or JOIN are no column references.
    const Token* t = t_[i];
    if (!t->IsName() || IsKeyword(t) || (i > 0 && t_[i - 1]->IsSymbol('.'))) return kNoIndex;
    size_t j = i;
    while (At(j + 2) != nullptr && t_[j + 1]->IsSymbol('.') && t_[j + 2]->IsName()) j += 2;
    if (At(j + 1) != nullptr && (t_[j + 1]->IsSymbol('(') || t_[j + 1]->IsSymbol('.'))) return kNoIndex;
    if (i > 0 && (t_[i - 1]->Is("AS") || t_[i - 1]->Is("FROM") || t_[i - 1]->Is("JOIN"))) return kNoIndex;
    return j + 1;
  }

  // The operand right of a division: a sign, then a literal, a column, a call or a parenthesis.
  size_t PrimaryEnd(size_t i) const {
    // Finds where one operand ends without checking what it is, so callers test IsPrimaryStart
    // first or clip the result to their own range. For - f ( x ) + 1 it skips the sign, then the
    // call, and returns the index of +.
    if (At(i) != nullptr && (t_[i]->IsSymbol('-') || t_[i]->IsSymbol('+'))) ++i;
    if (At(i) == nullptr) return i;
    if (t_[i]->IsSymbol('(')) return After(i);
    if (t_[i]->IsName() && At(i + 1) != nullptr && t_[i + 1]->IsSymbol('(')) return After(i + 1);
    size_t j = i;
    while (At(j + 2) != nullptr && t_[j + 1]->IsSymbol('.') && t_[j + 2]->IsName()) j += 2;
    return j + 1;
  }

  // Works from the unquoted value, so the N of N'...' is dropped and inner quotes are doubled
  // anew: N'it''s' becomes 'it''s'.
  std::string Literal(const Token* t) const { return QuoteString(t->value); }

  // Tokens [b, e) written as SQLite's.
  std::string Emit(size_t b, size_t e) {
    std::string out;
    int depth = 0;
    bool in_order_or_group = false;
    for (size_t i = b; i < e; ++i) {
      // Skipped tokens are written elsewhere in another form: TOP as LIMIT, DISTINCT in the outer
      // SELECT, the INTO target in its own statement. They stay in t_ because close_ and the other
      // tables are indexed by position.
      if (skip_[i]) continue;
      const Token* t = t_[i];
      const Token* next = At(i + 1);
      const std::string sep = Sep(i, out);
      if (t->IsSymbol('(')) ++depth;
      if (t->IsSymbol(')')) {
        --depth;
      }
      // The flag tells the column branch below that a reference is a sort or grouping key. Depth
      // is counted from b, so an ORDER BY inside a parenthesis does not set it for this range.
      if (depth == 0 && (t->Is("ORDER") || t->Is("GROUP")) && next != nullptr && next->Is("BY")) {
        in_order_or_group = true;
      } else if (depth == 0 && (t->Is("HAVING") || t->Is("UNION") || t->Is("EXCEPT") || t->Is("INTERSECT"))) {
        in_order_or_group = false;
      }

      if (t->IsSymbol('(') && next != nullptr && next->Is("SELECT")) {
        const size_t close = close_[i];
        // A nested SELECT is a query of its own, so QueryOf handles its set operators, DISTINCT
        // and TOP before the text is placed back between parentheses.
        Query q = QueryOf(i + 1, close);
        out += sep + "(" + q.sql + ")";
        const Token* previous = i > 0 ? t_[i - 1] : nullptr;
        // A query that was typed here is selected from common table expressions, so its column
        // types are stored under the alias that follows. Classify and DerivedColumnType read them
        // when the enclosing select list is typed, which is why the branch must be emitted before
        // that.
        if (q.typed_here &&
            (IsOneOf(previous, {"FROM", "JOIN"}) || (previous != nullptr && previous->IsSymbol(',')))) {
          size_t a = close + 1;
          if (At(a) != nullptr && t_[a]->Is("AS")) ++a;
          if (At(a) != nullptr && t_[a]->IsName()) derived_[LowerAscii(t_[a]->value)] = q.columns;
        }
        // The jump below goes past the closing parenthesis, so its decrement is made here. Without
        // it a later ORDER BY of this range would seem nested and lose its collation.
        depth--;
        i = std::min(close, t_.size());
        continue;
      }
      // SQLite reads @name as a parameter and takes an unbound one as NULL, which would give a
      // wrong result in silence; the statement is refused instead.
      if (t->kind == Token::Kind::Variable) {
        throw ServerError(137, "Must declare the scalar variable \"" + t->source + "\".");
      }
      // dbo. before a name: the only schema there is.
      if (t->IsName() && SameTextAscii(t->value, "dbo") && next != nullptr && next->IsSymbol('.')) {
        ++i;
        continue;
      }
      if (t->kind == Token::Kind::Word && !ddl_) RefuseSqliteOnly(i);
      // SQLite accepts these operators. The doubled equals sign is recognized as two neighbouring
      // = tokens.
      if (t->kind == Token::Kind::Symbol && (t->source == "||" || t->source == "::" ||
                                             (t->IsSymbol('=') && next != nullptr && next->IsSymbol('=')))) {
        SyntaxErrorNear(t);
      }
      // A whole run of arithmetic is taken at its first operand, since precedence and types need
      // all of it. Primary calls Emit again for single operands; there ArithmeticEnd finds no
      // operator inside the range and returns kNoIndex, which ends the recursion.
      if (!ddl_ && IsPrimaryStart(i)) {
        const size_t run_end = ArithmeticEnd(i, e);
        if (run_end != kNoIndex) {
          out += sep + Arithmetic(i, run_end).sql;
          i = run_end - 1;
          continue;
        }
      }
      // An aggregate's DISTINCT (COUNT(DISTINCT x)) tells values apart under the collation.
      if (t->Is("DISTINCT") && !ddl_ && i >= 2 && t_[i - 1]->IsSymbol('(') &&
          t_[i - 2]->kind == Token::Kind::Word && close_[i - 1] <= e) {
        // COUNT(DISTINCT x) comes out as COUNT(DISTINCT (x) COLLATE ...). The added parentheses
        // make the collation apply to the whole argument, and the index is set so that the call's
        // own closing parenthesis is still written by the loop.
        out += sep + t->source + " (" + Emit(i + 1, close_[i - 1]) + ") COLLATE " + collation_;
        i = close_[i - 1] - 1;
        continue;
      }
      if (t->Is("CAST") && next != nullptr && next->IsSymbol('(')) {
        out += sep + Cast(i + 1);
        i = close_[i + 1];
        continue;
      }
      // A name before a parenthesis is no call where it is being defined or targeted: the words
      // tested here, such as INTO or TABLE, are followed by an object's name and then a list of
      // its columns.
      if (t->kind == Token::Kind::Word && next != nullptr && next->IsSymbol('(') && !ddl_ &&
          !IsGrammarWord(t) &&
          !(i > 0 && IsOneOf(t_[i - 1], {"INTO", "TABLE", "VIEW", "INDEX", "ON", "REFERENCES"}))) {
        // SUM of an int column is an int: past int's range it fails (8115).
        if (t->Is("sum") && At(i + 2) != nullptr && ColumnSpan(i + 2) == close_[i + 1]) {
          // Reached when the argument is one bare column; the token before the closing parenthesis
          // is its last part, so sum(t.qty) looks up qty. A bigint column, an expression or an
          // unknown type falls through to SQLite's own sum.
          const std::optional<SqlType> type = ColumnType(t_[close_[i + 1] - 1]->value);
          if (type && IsInteger(*type) && type->kind != SqlType::Kind::kBigInt) {
            out += sep + "vesk_int_sum(" + Emit(i + 2, close_[i + 1]) + ")";
            i = close_[i + 1];
            continue;
          }
        }
        const std::optional<std::string> name = SupportedFunction(t);
        if (!name) {
          if (IsTsqlFunction(t))
            throw ServerError(kNotSupported,
                              "Built-in function '" + t->source + "' is not supported by this server.");
          throw ServerError(195, "'" + t->source + "' is not a recognized built-in function name.");
        }
        // Writes the name alone. The parenthesis and the arguments follow in the next turns of the
        // loop, so they are translated like any other tokens.
        out += sep + *name;
        continue;
      }
      // Catches a division whose left side did not start an arithmetic run, for instance CASE ...
      // END / 2, which becomes / vesk_divisor(2). SQLite gives NULL for a division by zero, so the
      // divisor has to pass through a check.
      if ((t->IsSymbol('/') || t->IsSymbol('%')) && !ddl_) {
        const size_t end = std::min(PrimaryEnd(i + 1), e);
        out += sep + t->source + " vesk_divisor(" + Emit(i + 1, end) + ")";
        i = end - 1;
        continue;
      }
      // SQLite's + turns texts into numbers instead of joining them. Inside a run Combine knows
      // the types and writes ||; a + that gets this far beside a text is refused.
      if (t->IsSymbol('+') && (IsTextOperand(i + 1) || (i > 0 && IsTextOperand(i - 1)))) {
        throw ServerError(kNotSupported, "'+' with a text operand is not supported by this server.");
      }
      if (!ddl_) {
        const size_t span = ColumnSpan(i);
        if (span != kNoIndex && span <= e) {
          std::string column;
          // Rebuilds the reference with Plain, so [t].[a b] becomes "t"."a b". Its type is then
          // looked up by the last part, the token before span.
          for (size_t k = i; k < span; ++k) column += (k > i && space_[k] ? " " : "") + Plain(t_[k]);
          const Token* after = At(span);
          const bool compared =
              IsComparison(after) || IsOneOf(after, {"IN", "LIKE", "BETWEEN"}) ||
              (after != nullptr && after->Is("NOT") && IsOneOf(At(span + 1), {"IN", "LIKE", "BETWEEN"}));
          const std::optional<SqlType> type = ColumnType(t_[span - 1]->value);
          if (compared && type) {
            // The column is converted as well as the literals it meets, so both sides of the
            // comparison are in the form that vesk_convert gives for this type.
            if (IsDateTime(*type)) column = ConvertCall(column, *type);
            // LIKE is left out because SQLite's LIKE takes no notice of a collation. Looking at
            // span + 1 as well covers NOT LIKE.
            if (IsText(*type) && !IsOneOf(after, {"LIKE"}) && !IsOneOf(At(span + 1), {"LIKE"}))
              column += " COLLATE " + collation_;
            if (IsInteger(*type) || IsExactNumeric(*type) || IsApproximate(*type) || IsDateTime(*type)) {
              // Marks the literals by index before the loop reaches them. For qty IN ('1', '2')
              // both are marked here and each is later written as a vesk_convert call; with NOT
              // the operator stands one token further on.
              TypeLiterals(after->Is("NOT") ? span + 1 : span, *type);
            }
          } else if (type && IsText(*type) && i > 0 && IsComparison(t_[i - 1])) {
            column += " COLLATE " + collation_;  // the right operand, whatever stands left of it
          } else if (type && IsText(*type) && i >= 2 && t_[i - 1]->IsSymbol('(') &&
                     IsOneOf(t_[i - 2], {"min", "max"}) && after != nullptr && after->IsSymbol(')')) {
            column += " COLLATE " + collation_;  // the least and greatest text under the collation
          } else if (in_order_or_group && depth == 0 &&
                     (after == nullptr || after->IsSymbol(',') ||
                      IsOneOf(after, {"ASC", "DESC", "HAVING", "ORDER"}) || span == e)) {
            // No type is needed here: a collation changes how texts compare and leaves numbers
            // alone, so a key of unknown type gets it too. The reference must end its key, hence
            // the test for a comma, a direction or the end of the range.
            column += " COLLATE " + collation_;
          }
          out += sep + column;
          i = span - 1;
          continue;
        }
      }
      if (t->kind == Token::Kind::String) {
        const Token* previous = i > 0 ? t_[i - 1] : nullptr;
        std::optional<SqlType> as_type;
        // An entry exists when a typed column to the left of the literal has already been emitted.
        // The look-ahead below serves the mirrored order, as in '5' = qty, where the column has
        // not been seen yet.
        if (const auto typed = literal_types_.find(i); typed != literal_types_.end()) as_type = typed->second;
        // 'literal' op column: the literal in the column's type.
        if (!as_type && IsComparison(next) && At(i + 2) != nullptr) {
          const size_t span = ColumnSpan(i + 2);
          if (span != kNoIndex) {
            const std::optional<SqlType> type = ColumnType(t_[span - 1]->value);
            if (type && !IsText(*type) && type->kind != SqlType::Kind::kNone) as_type = type;
          }
        }
        if (as_type) {
          out += sep + ConvertCall(Literal(t), *as_type);
        } else {
          out += sep + Literal(t);
          // A string after AS is a column alias, where COLLATE would be a syntax error. Elsewhere
          // the literal carries the collation so that comparing it with an untyped expression
          // follows it too.
          if (!ddl_ && !(previous != nullptr && previous->Is("AS"))) out += " COLLATE " + collation_;
        }
        continue;
      }
      out += sep + Plain(t);
    }
    return out;
  }

  static bool IsArithmeticOperator(const Token* t) {
    return t != nullptr && t->kind == Token::Kind::Symbol && t->source.size() == 1 &&
           std::string_view("+-*/%").find(t->source[0]) != std::string_view::npos;
  }

  // Whether an operand can start at i: a literal, a name, a call, a parenthesis that holds no
  // query, or a sign where no operand ends before it.
  bool IsPrimaryStart(size_t i) const {
    // Expects i to be within the statement. NULL, LEFT and RIGHT are keywords that can begin an
    // operand, so they are let through by name.
    const Token* t = t_[i];
    if (t->kind == Token::Kind::Number || t->kind == Token::Kind::String ||
        t->kind == Token::Kind::QuotedName)
      return true;
    if (t->kind == Token::Kind::Word) return !IsKeyword(t) || t->Is("NULL") || IsOneOf(t, {"left", "right"});
    if (t->IsSymbol('(')) return At(i + 1) != nullptr && !t_[i + 1]->Is("SELECT");
    if (t->IsSymbol('-') || t->IsSymbol('+')) {
      // Tells a sign from an operator by what stands before it: in a - b the minus follows a name
      // and joins two operands, in = -1 or ( -1 it begins one.
      const Token* previous = i > 0 ? t_[i - 1] : nullptr;
      return previous == nullptr || IsComparison(previous) || IsArithmeticOperator(previous) ||
             previous->IsSymbol('(') || previous->IsSymbol(',') ||
             (previous->kind == Token::Kind::Word && IsKeyword(previous));
    }
    return false;
  }

  // The end of operands joined by arithmetic operators from i, or kNoIndex when no operator follows
  // the first operand.
  size_t ArithmeticEnd(size_t i, size_t e) const {
    // For a + 2 * b = 7 from index 0 the operand ends are 1, 3 and 5; = is no arithmetic operator,
    // so the run is [0, 5). The run also stops before an operator whose right side cannot start an
    // operand here, such as a parenthesized SELECT, and Emit then writes the rest.
    size_t end = PrimaryEnd(i);
    if (end >= e || !IsArithmeticOperator(At(end))) return kNoIndex;
    while (end < e && IsArithmeticOperator(At(end)) && end + 1 < e && IsPrimaryStart(end + 1)) {
      end = PrimaryEnd(end + 1);
    }
    return std::min(end, e);
  }

  struct Operand {
    std::string sql;
    std::optional<SqlType> type;  // SQL Server's type where it is known
  };

  static SqlType Of(SqlType::Kind kind) {
    SqlType type;
    type.kind = kind;
    return type;
  }

  Operand Primary(size_t b, size_t e) {
    const Token* t = t_[b];
    // The sign is stripped and the rest handled as an operand of its own, so the type survives the
    // sign. The parentheses keep the sign bound to its operand inside the larger expression: -5
    // gives (-5).
    if ((t->IsSymbol('-') || t->IsSymbol('+')) && b + 1 < e) {
      Operand x = Primary(b + 1, e);
      x.sql = "(" + t->source + x.sql + ")";
      return x;
    }
    if (t->IsSymbol('(') && close_[b] + 1 == e) {
      // If one run fills the parenthesis, it is worked out here and keeps its type, as in (a + b)
      // * 2. Otherwise, for instance around a single operand as in (5), Emit writes it and the
      // type is left unknown.
      if (ArithmeticEnd(b + 1, e - 1) == e - 1) {
        Operand x = Arithmetic(b + 1, e - 1);
        x.sql = "(" + x.sql + ")";
        return x;
      }
      return {Emit(b, e), std::nullopt};
    }
    // The text is settled first; the branches below just find its type. Each one checks that the
    // form covers the whole range, and a form they do not recognize stays without a type.
    Operand x{Emit(b, e), std::nullopt};
    if (t->Is("NULL") && e == b + 1) {
      x.type = Of(SqlType::Kind::kNull);
    } else if ((t->kind == Token::Kind::Number || t->kind == Token::Kind::String) && e == b + 1) {
      x.type = Classify({b, e});
    } else if (t->IsName() && ColumnSpan(b) == e) {
      x.type = ColumnType(t_[e - 1]->value);
    } else if (IsOneOf(t, {"len", "count"}) && At(b + 1) != nullptr && close_[b + 1] + 1 == e) {
      x.type = Of(SqlType::Kind::kInt);
    } else if (IsOneOf(t, {"sum", "min", "max"}) && At(b + 2) != nullptr && close_[b + 1] + 1 == e &&
               ColumnSpan(b + 2) == e - 1) {
      // The sum of integers keeps their type (int or bigint), the least and greatest value theirs.
      const std::optional<SqlType> type = ColumnType(t_[e - 2]->value);
      // min and max return a value of the column, whatever its type, while sum is typed for
      // integers alone. The next line widens the sum of a smaller integer type to int.
      if (type && (!t->Is("sum") || IsInteger(*type))) x.type = type;
      if (x.type && t->Is("sum") && x.type->kind != SqlType::Kind::kBigInt) x.type = Of(SqlType::Kind::kInt);
    } else if (t->Is("CAST") && At(b + 1) != nullptr && close_[b + 1] + 1 == e) {
      x.type = Classify({b, e});
    }
    return x;
  }

  // Operands and + - * / % with SQL Server's precedence and meaning: integers overflow at their
  // type's range (8115), division by zero is 8134, + joins texts, a text meeting a number converts
  // into the number's type.
  Operand Arithmetic(size_t b, size_t e) {
    std::vector<Operand> operands;
    std::vector<char> operators;
    // Expects a range that ArithmeticEnd found, because the token after each operand is taken as
    // an operator unchecked. That leaves one more operand than operators, which the reduction
    // below depends on.
    for (size_t k = b;;) {
      const size_t end = std::min(PrimaryEnd(k), e);
      operands.push_back(Primary(k, end));
      if (end >= e) break;
      operators.push_back(t_[end]->source[0]);
      k = end + 1;
    }
    // * / % first, then + and -, each from the left.
    for (const std::string_view level : {std::string_view("*/%"), std::string_view("+-")}) {
      // Takes 10 - 4 * 2 - 1 as operands 10, 4, 2, 1. The first pass joins 4 * 2, the second joins
      // 10 with that and then the result with 1. k stays put after a reduction, so the next
      // operator at this level takes the new value as its left side.
      for (size_t k = 0; k < operators.size();) {
        if (level.find(operators[k]) == std::string_view::npos) {
          ++k;
          continue;
        }
        operands[k] = Combine(operands[k], operators[k], operands[k + 1]);
        operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        operators.erase(operators.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    return operands.front();
  }

  Operand Combine(Operand a, char op, Operand b) const {
    const std::string op_text(1, op);
    const auto is = [](const std::optional<SqlType>& t, bool (*test)(const SqlType&) noexcept) {
      return t && test(*t);
    };
    // Tested before the other rules, so NULL beside a datetime or a text raises no error. The
    // result takes the type of the other side, or kNull when both are NULL.
    if ((a.type && a.type->kind == SqlType::Kind::kNull) ||
        (b.type && b.type->kind == SqlType::Kind::kNull)) {
      return {"(" + a.sql + " " + op_text + " " + b.sql + ")",
              a.type && a.type->kind != SqlType::Kind::kNull ? a.type : b.type};
    }
    if (is(a.type, IsDateTime) || is(b.type, IsDateTime)) {
      throw ServerError(kNotSupported, "Arithmetic with datetime is not supported by this server.");
    }
    if (is(a.type, IsText) && is(b.type, IsText)) {
      // Two texts can be joined and nothing else; the map needs no entry for + because that
      // operator has been ruled out here.
      if (op != '+') {
        static const std::map<char, std::string> kNames = {
            {'-', "subtract"}, {'*', "multiply"}, {'/', "divide"}, {'%', "modulo"}};
        throw ServerError(8117, "Operand data type varchar is invalid for " + kNames.at(op) + " operator.");
      }
      SqlType joined = Of(SqlType::Kind::kVarChar);
      // The length of the joined text is not worked out, so it is given the largest one, which
      // keeps a later conversion from treating it as shorter than it is.
      joined.length = SqlType::kMax;
      return {"(" + a.sql + " || " + b.sql + ")", joined};
    }
    // A text meets a number: it converts into the number's type.
    if (is(a.type, IsText) && b.type && b.type->kind != SqlType::Kind::kNone) {
      // For qty + '5' with an int column the literal becomes a vesk_convert call and has type int
      // from here on, so the integer rule below applies to it. A number side of unknown type
      // offers nothing to convert into and is left for the last line.
      a = {ConvertCall(a.sql, *b.type), b.type};
    } else if (is(b.type, IsText) && a.type && a.type->kind != SqlType::Kind::kNone) {
      b = {ConvertCall(b.sql, *a.type), a.type};
    }
    // The width handed to vesk_integer is that of the wider side: 64 if either is bigint, else 32.
    // The operator travels as an argument, and the divisor is passed without vesk_divisor, unlike
    // in the typed case below.
    if (is(a.type, IsInteger) && is(b.type, IsInteger)) {
      const bool big = a.type->kind == SqlType::Kind::kBigInt || b.type->kind == SqlType::Kind::kBigInt;
      return {"vesk_integer(" + a.sql + ", '" + op_text + "', " + b.sql + ", " + (big ? "64" : "32") + ")",
              Of(big ? SqlType::Kind::kBigInt : SqlType::Kind::kInt)};
    }
    const bool known =
        a.type && b.type && a.type->kind != SqlType::Kind::kNone && b.type->kind != SqlType::Kind::kNone;
    if (known) {
      SqlType type = UnionType(*a.type, *b.type);
      // Precision and scale of an arithmetic result differ from those UnionType gives for choosing
      // a common type, so they are set to 0 and not carried on as if they were right.
      if (type.kind == SqlType::Kind::kDecimal) type.precision = type.scale = 0;
      const std::string right = op == '/' || op == '%' ? "vesk_divisor(" + b.sql + ")" : b.sql;
      return {"(" + a.sql + " " + op_text + " " + right + ")", type};
    }
    // With a type missing on either side the operator and both operands go to a function. The
    // result is untyped as well, so an expression built on it does not claim a type that nobody
    // established.
    return {"vesk_arithmetic(" + a.sql + ", '" + op_text + "', " + b.sql + ")", std::nullopt};
  }

  // A string literal or a text column next to an operator at i.
  bool IsTextOperand(size_t i) const {
    const Token* t = At(i);
    if (t == nullptr) return false;
    // A literal counts as it stands; a name counts when its type is known to be text. A name
    // before a parenthesis is a call and is not judged here.
    if (t->kind == Token::Kind::String) return true;
    if (!t->IsName() || (At(i + 1) != nullptr && t_[i + 1]->IsSymbol('('))) return false;
    const std::optional<SqlType> type = ColumnType(t->value);
    return type && IsText(*type);
  }

  // The string literals that a column of `type` meets in the predicate at `at` (its operator, IN
  // or BETWEEN) take that type.
  void TypeLiterals(size_t at, const SqlType& type) {
    const Token* op = At(at);
    // Marking ignores tokens that are no strings, so the callers below can pass each position,
    // commas of an IN list included, without testing it.
    auto mark = [&](size_t k) {
      if (At(k) != nullptr && t_[k]->kind == Token::Kind::String) literal_types_[k] = type;
    };
    if (IsComparison(op)) {
      mark(at + 1);
    } else if (op->Is("BETWEEN")) {
      mark(at + 1);
      // The upper bound is looked for at one fixed place, after a lower bound of a single token:
      // in BETWEEN '1' AND '9' the strings stand at at + 1 and at + 3.
      if (At(at + 2) != nullptr && t_[at + 2]->Is("AND")) mark(at + 3);
    } else if (op->Is("IN") && At(at + 1) != nullptr && t_[at + 1]->IsSymbol('(')) {
      for (size_t k = at + 2; k < close_[at + 1]; k = After(k)) mark(k);
    }
  }

  // Writes a token with no regard to its surroundings. Bracketed names come out in double quotes,
  // SQL's standard form, and anything that is neither name in quotes nor string keeps its source
  // text.
  static std::string Plain(const Token* t) {
    if (t->kind == Token::Kind::QuotedName) return QuoteName(t->value);
    if (t->kind == Token::Kind::String) return QuoteString(t->value);
    return t->source;
  }

  // SQLite's own words, which T-SQL does not know.
  void RefuseSqliteOnly(size_t i) const {
    // ISNULL is a function in T-SQL and a postfix test in SQLite, so it passes just when a
    // parenthesis follows.
    const Token* t = t_[i];
    if (IsOneOf(t, {"LIMIT", "OFFSET", "GLOB", "REGEXP", "MATCH", "PRAGMA", "ATTACH", "DETACH", "NOTNULL",
                    "COLLATE", "VACUUM", "RETURNING"}) ||
        (t->Is("ISNULL") && !(At(i + 1) != nullptr && t_[i + 1]->IsSymbol('(')))) {
      SyntaxErrorNear(t);
    }
    // QueryOf marks the TOP of a query with one branch as skipped, so such a TOP does not reach
    // this test. In a compound query SQLite takes a LIMIT at the very end alone, which leaves no
    // place for a branch's own count.
    if (t->Is("TOP")) {
      throw ServerError(kNotSupported,
                        "TOP in a branch of UNION, EXCEPT or INTERSECT is not supported by this server.");
    }
    // A leading WITH is read by With and not emitted, so one that arrives here stands inside the
    // statement, as a table hint does.
    if (t->Is("WITH") && i > 0)
      throw ServerError(kNotSupported, "WITH is not supported by this server here.");
  }

  // CAST(expression AS type): SQL Server's explicit conversion, which cuts a text too long for the
  // type where a value going into a column fails (8152).
  std::string Cast(size_t open) {
    const size_t close = close_[open];
    size_t as = kNoIndex;
    // Hopping over parentheses hides the AS of a nested CAST, so the AS found belongs to this one.
    for (size_t k = open + 1; k < close; k = After(k)) {
      if (t_[k]->Is("AS")) as = k;
    }
    if (as == kNoIndex || as + 1 >= close) SyntaxErrorNear(At(close));
    std::string type_text;
    // The tokens are joined without spaces, giving for instance decimal(10,2) as the text to
    // parse.
    for (size_t k = as + 1; k < close; ++k) type_text += t_[k]->source;
    const SqlType type = ParseDeclaredType(type_text);
    if (type.kind == SqlType::Kind::kNone) {
      throw ServerError(243, "Type " + type_text + " is not a defined system type.");
    }
    return "vesk_cast(" + Emit(open + 1, as) + ", " + std::to_string(TypeCode(type)) + ")";
  }

  // The select list of a branch starting at SELECT: the items' ranges.
  struct Top {
    Range clause;
    std::string count;
  };
  // TOP n or TOP (n) after SELECT [DISTINCT | ALL] at `select`, n a whole number: SQLite's LIMIT n
  // at the end of the query.
  std::optional<Top> TopOf(size_t select) const {
    // In SELECT DISTINCT TOP (5) a the clause is the tokens [2, 6) and the count "5". No TOP gives
    // nullopt; a TOP that LIMIT cannot express raises an error, so the clause is not dropped
    // unnoticed.
    size_t i = select + 1;
    if (At(i) != nullptr && IsOneOf(t_[i], {"DISTINCT", "ALL"})) ++i;
    if (At(i) == nullptr || !t_[i]->Is("TOP")) return std::nullopt;
    size_t j = i + 1;
    const bool parenthesized = At(j) != nullptr && t_[j]->IsSymbol('(');
    if (parenthesized) ++j;
    const Token* count = At(j);
    // Checking for digits alone also rules out 1.5 and 1e3, which the lexer classes as numbers
    // too.
    if (count == nullptr || count->kind != Token::Kind::Number ||
        count->value.find_first_not_of("0123456789") != std::string::npos) {
      throw ServerError(kNotSupported,
                        "TOP with a count that is no whole number is not supported by this server.");
    }
    ++j;
    if (parenthesized) {
      if (At(j) == nullptr || !t_[j]->IsSymbol(')')) SyntaxErrorNear(At(j) != nullptr ? At(j) : t_.back());
      ++j;
    }
    if (At(j) != nullptr && IsOneOf(t_[j], {"PERCENT", "WITH"})) {
      throw ServerError(kNotSupported, "TOP ... " + t_[j]->source + " is not supported by this server.");
    }
    return Top{{i, j}, count->value};
  }

  std::vector<Range> Items(Range branch) const {
    std::vector<Range> items;
    // branch.begin must be the SELECT itself. Hopping over parentheses keeps the comma of f(b, c)
    // from splitting an item, so SELECT a, f(b, c) FROM t gives two. A * is one item however many
    // columns it stands for, so callers compare counts before pairing items with columns.
    size_t i = branch.begin + 1;
    if (At(i) != nullptr && IsOneOf(t_[i], {"DISTINCT", "ALL"})) ++i;
    if (const std::optional<Top> top = TopOf(branch.begin)) i = top->clause.end;
    size_t start = i;
    for (; i < branch.end; i = After(i)) {
      const Token* t = t_[i];
      if (IsOneOf(t, {"FROM", "INTO", "WHERE", "GROUP", "ORDER", "HAVING"})) break;
      if (t->IsSymbol(',')) {
        items.push_back({start, i});
        start = i + 1;
      }
    }
    items.push_back({start, std::min(i, branch.end)});
    return items;
  }

  // The item without its alias.
  Range Expression(Range item) const {
    // An alias without AS is a last name that follows a name, a literal or a closing parenthesis:
    // a b and count(*) n have one. In t.a or a + b the last name follows another symbol and
    // belongs to the expression.
    if (item.end - item.begin >= 2 && t_[item.end - 1]->IsName()) {
      const Token* before = t_[item.end - 2];
      if (before->Is("AS")) return {item.begin, item.end - 2};
      if (!before->IsSymbol('.') && !IsComparison(before) && before->kind != Token::Kind::Symbol)
        return {item.begin, item.end - 1};
      if (before->IsSymbol(')')) return {item.begin, item.end - 1};
    }
    return item;
  }
  bool HasAlias(Range item) const { return Expression(item).end != item.end; }

  // SQL Server's type of a select item that is no table column.
  std::optional<SqlType> Classify(Range item) const {
    const Range x = Expression(item);
    const size_t n = x.end - x.begin;
    if (n == 0) return std::nullopt;
    const Token* t = t_[x.begin];
    SqlType type;
    if (n == 1 && t->Is("NULL")) {
      type.kind = SqlType::Kind::kNull;
      return type;
    }
    if (n == 1 && t->kind == Token::Kind::String) {
      type.kind = t->national ? SqlType::Kind::kNVarChar : SqlType::Kind::kVarChar;
      // An empty literal still gets length 1, since a varchar has no length 0. The size is counted
      // in bytes of the stored text.
      type.length = std::max<int>(1, static_cast<int>(t->value.size()));
      return type;
    }
    // A minus before the number does not change its type, so the digits are judged without it.
    const Token* number = n == 1 ? t : (n == 2 && t->IsSymbol('-') ? t_[x.begin + 1] : nullptr);
    if (number != nullptr && number->kind == Token::Kind::Number) {
      const std::string& digits = number->value;
      if (digits.find_first_of("eE") != std::string::npos) {
        type.kind = SqlType::Kind::kFloat;
      } else if (const size_t dot = digits.find('.'); dot != std::string::npos) {
        type.kind = SqlType::Kind::kDecimal;
        type.scale = static_cast<int>(digits.size() - dot - 1);
        // 12.50 has five characters with the dot at index 2: scale 2, precision 4. The maximum
        // keeps the precision from falling below the scale.
        type.precision = std::max(type.scale, static_cast<int>(digits.size() - 1));
      } else if (digits.size() <= 9 || (digits.size() == 10 && digits <= "2147483647")) {
        type.kind = SqlType::Kind::kInt;
      } else {
        type.kind = SqlType::Kind::kDecimal;
        type.precision = std::min(38, static_cast<int>(digits.size()));
      }
      return type;
    }
    if (t->Is("CAST") && At(x.begin + 1) != nullptr && close_[x.begin + 1] + 1 == x.end) {
      std::string type_text;
      size_t as = kNoIndex;
      for (size_t k = x.begin + 2; k < x.end - 1; k = After(k)) {
        if (t_[k]->Is("AS")) as = k;
      }
      for (size_t k = as + 1; as != kNoIndex && k < x.end - 1; ++k) type_text += t_[k]->source;
      return ParseDeclaredType(type_text);
    }
    if ((t->Is("COUNT")) && At(x.begin + 1) != nullptr && close_[x.begin + 1] + 1 == x.end) {
      type.kind = SqlType::Kind::kInt;
      return type;
    }
    // Looks among subqueries typed here, by alias when the name is qualified. Columns of real
    // tables are not searched because TypedColumns has their types from the schema already.
    if (t->IsName() && (n == 1 || (n == 3 && t_[x.begin + 1]->IsSymbol('.')))) {
      const std::string name = LowerAscii(t_[x.end - 1]->value);
      for (const auto& [alias, columns] : derived_) {
        if (n == 3 && alias != LowerAscii(t->value)) continue;
        for (const ColumnInfo& column : columns) {
          if (LowerAscii(column.name) == name) return column.type;
        }
      }
    }
    return std::nullopt;
  }

  // The type of a column of a subquery typed here (SELECT * from it), found by its name.
  std::optional<SqlType> DerivedColumnType(const std::string& name) const {
    std::optional<SqlType> found;
    for (const auto& [alias, columns] : derived_) {
      // Used where the select list cannot be paired with the columns, so the name is all there is
      // to go by. Two subqueries that give the name different types yield no type and not an
      // arbitrary one.
      for (const ColumnInfo& column : columns) {
        if (!SameTextAscii(column.name, name)) continue;
        if (found && !(*found == column.type)) return std::nullopt;
        found = column.type;
      }
    }
    return found;
  }

  // Columns of a query with SQL Server's types where they can be known: a table's column keeps its
  // type, the others as Classify finds them (kNone where it cannot).
  std::vector<ColumnInfo> TypedColumns(const Query& q, Range first_branch, bool* unknown = nullptr) const {
    if (q.typed_here) return q.columns;
    // Types come from three sources in turn: the schema, then the select item at the same
    // position, then a typed subquery's column of that name. Positions are trusted just when item
    // and column counts agree, which a * usually prevents.
    std::vector<ColumnInfo> columns = ResultColumns(q.sql);
    const std::vector<Range> items = Items(first_branch);
    for (size_t j = 0; j < columns.size(); ++j) {
      if (columns[j].typed) continue;
      std::optional<SqlType> type = items.size() == columns.size() ? Classify(items[j]) : std::nullopt;
      if (!type) type = DerivedColumnType(columns[j].name);
      if (type) {
        columns[j].type = *type;
        columns[j].typed = true;
      } else if (unknown != nullptr) {
        *unknown = true;
      }
    }
    return columns;
  }

  // A query from b (its SELECT) to e.
  Query QueryOf(size_t b, size_t e) {
    if (!t_[b]->Is("SELECT")) return Query(Emit(b, e));
    std::vector<Range> branches;
    std::vector<std::string> operators;
    size_t start = b, order = e;
    // Splits at set operators of this level. ORDER BY belongs to the whole compound, so the last
    // branch ends there and the clause is emitted once at the end.
    for (size_t i = b; i < e; i = After(i)) {
      const Token* t = t_[i];
      if (IsOneOf(t, {"UNION", "EXCEPT", "INTERSECT"})) {
        branches.push_back({start, i});
        std::string op = LowerAscii(t->value);
        // Consumes ALL along with its operator, so that the next branch starts at its SELECT and
        // the test below can insist on one.
        if (At(i + 1) != nullptr && t_[i + 1]->Is("ALL")) op += " all", ++i;
        operators.push_back(op);
        start = i + 1;
        if (At(start) == nullptr || !t_[start]->Is("SELECT")) SyntaxErrorNear(At(start) ? At(start) : t);
      } else if (t->Is("ORDER") && At(i + 1) != nullptr && t_[i + 1]->Is("BY")) {
        order = i;
        break;
      }
    }
    branches.push_back({start, order});
    const bool distinct = branches.size() == 1 && At(b + 1) != nullptr && t_[b + 1]->Is("DISTINCT");
    std::string limit;
    if (branches.size() == 1) {
      if (const std::optional<Top> top = TopOf(b)) {
        // Marked before the text is emitted, or Emit would meet the TOP and refuse it. The count
        // is added after everything else because LIMIT has to follow ORDER BY.
        for (size_t k = top->clause.begin; k < top->clause.end; ++k) skip_[k] = true;
        limit = " LIMIT " + top->count;
      }
    }
    // The common case: nothing compares whole rows here, so the query needs no second SELECT and
    // its columns stay untyped until TypedColumns is asked.
    if (branches.size() == 1 && !distinct) return Query(Emit(b, e) + limit);

    // Taken before the branches are emitted, so a compound nested in one of them gets a number of
    // its own and the names of their expressions do not clash.
    const int number = ++queries_;
    std::vector<std::vector<ColumnInfo>> typed;
    std::string with = "WITH ";
    for (size_t k = 0; k < branches.size(); ++k) {
      // DISTINCT moves to the outer SELECT, where the column carries the collation. Left in place,
      // it would tell rows apart before that and keep both 'a' and 'A' under a collation that
      // ignores case.
      if (distinct) skip_[b + 1] = true;
      Query branch(Emit(branches[k].begin, branches[k].end));
      // Must follow the Emit of the same branch, which fills derived_ with the types of its
      // subqueries.
      typed.push_back(TypedColumns(branch, branches[k]));
      if (typed[k].size() != typed[0].size()) {
        throw ServerError(
            205,
            "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal "
            "number of expressions in their target lists.");
      }
      std::string columns;
      for (size_t j = 0; j < typed[k].size(); ++j) {
        if (j > 0) columns += ",";
        columns += ColumnAlias(j);
      }
      with += (k ? ", " : "") + BranchName(number, k) + "(" + columns + ") AS (" + branch.sql + ")";
    }
    Query result;
    result.typed_here = true;
    result.columns = typed[0];
    for (size_t j = 0; j < result.columns.size(); ++j) {
      SqlType type;
      type.kind = SqlType::Kind::kNull;
      // Folds the types of all branches, beginning with NULL as the weakest. For SELECT 1 UNION
      // SELECT '2' an int and a varchar meet and int wins, so the second branch is converted. An
      // untyped column joins in as a default SqlType.
      for (const auto& branch : typed) type = UnionType(type, branch[j].typed ? branch[j].type : SqlType{});
      // A column that is NULL in each branch becomes an int, as in SQL Server.
      if (type.kind == SqlType::Kind::kNull) type.kind = SqlType::Kind::kInt;
      result.columns[j].type = type;
      result.columns[j].typed = true;
    }
    std::string sql = with;
    for (size_t k = 0; k < branches.size(); ++k) {
      // Gives, for two branches, WITH ... SELECT "c1" AS "a" FROM vesk_q1_1 union SELECT "c1" FROM
      // vesk_q1_2. The first branch alone names the columns, as SQL takes a compound's names from
      // there, and the ORDER BY added later can refer to them.
      sql += k == 0 ? (distinct ? " SELECT DISTINCT " : " SELECT ") : " " + operators[k - 1] + " SELECT ";
      for (size_t j = 0; j < result.columns.size(); ++j) {
        const SqlType& type = result.columns[j].type;
        std::string column = ColumnAlias(j);
        const bool same = typed[k][j].typed && typed[k][j].type == type;
        if (!same && type.kind != SqlType::Kind::kNone) column = ConvertCall(column, type);
        // The collation decides which texts are duplicates. A column of unknown type gets it as
        // well, because it may hold text.
        if (IsText(type) || type.kind == SqlType::Kind::kNone) column += " COLLATE " + collation_;
        sql += (j ? ", " : "") + column + (k == 0 ? " AS " + QuoteName(result.columns[j].name) : "");
      }
      sql += " FROM " + BranchName(number, k);
    }
    if (order < e) sql += " " + Emit(order, e);
    result.sql = sql + limit;
    return result;
  }

  static std::string BranchName(int query, size_t branch) {
    // branch counts from 0 and the name from 1: query 2, branch 0 is vesk_q2_1.
    return "vesk_q" + std::to_string(query) + "_" + std::to_string(branch + 1);
  }

  // WITH name [(columns)] AS (query) [, ...] SELECT ...: common table expressions. One that names
  // itself (a recursive one) goes to SQLite as written.
  std::string With() {
    size_t i = 1;
    for (;;) {
      const size_t name = i;
      if (At(i) == nullptr || !t_[i]->IsName()) SyntaxErrorNear(At(i) != nullptr ? At(i) : t_.back());
      ++i;
      if (At(i) != nullptr && t_[i]->IsSymbol('(')) i = After(i);
      if (At(i) == nullptr || !t_[i]->Is("AS") || At(i + 1) == nullptr || !t_[i + 1]->IsSymbol('('))
        SyntaxErrorNear(At(i) != nullptr ? At(i) : t_.back());
      const size_t open = i + 1, close = std::min(close_[open], t_.size());
      bool recursive = false;
      for (size_t k = open + 1; k < close; ++k) {
        // Any name in the body equal to the expression's own, compared without ASCII case, counts
        // as recursion. Such a body is not passed to QueryOf, whose rewriting would move the
        // self-reference into a nested expression.
        if (t_[k]->IsName() && SameTextAscii(t_[k]->value, t_[name]->value)) recursive = true;
      }
      std::string head;
      // Written with Plain because Emit would take name (columns) for a function call and refuse
      // it.
      for (size_t k = name; k < open; ++k) {
        if (k > name && space_[k]) head += " ";
        head += Plain(t_[k]);
      }
      const std::string body =
          recursive || !At(open + 1)->Is("SELECT") ? Emit(open + 1, close) : QueryOf(open + 1, close).sql;
      // Appended after the body is finished, so that each later expression and the main query can
      // be prepared with the earlier ones in scope; ResultColumns reads with_ for that.
      with_ += (with_.empty() ? "WITH " : ", ") + head + " (" + body + ")";
      i = close + 1;
      if (At(i) != nullptr && t_[i]->IsSymbol(',')) {
        ++i;
        continue;
      }
      break;
    }
    if (At(i) != nullptr && t_[i]->Is("INSERT")) return with_ + " " + Insert(i);
    if (At(i) != nullptr && IsOneOf(t_[i], {"UPDATE", "DELETE"})) return with_ + " " + Emit(i, t_.size());
    if (At(i) == nullptr || !t_[i]->Is("SELECT")) SyntaxErrorNear(At(i) != nullptr ? At(i) : t_.back());
    if (FindIntoFrom(i) != kNoIndex)
      throw ServerError(kNotSupported, "WITH with SELECT ... INTO is not supported by this server.");
    const std::string prefix = with_;
    const std::string main = QueryOf(i, t_.size()).sql;
    std::string out = prefix;
    // QueryOf may return text with a WITH of its own. It is merged into the list: the prefix, a
    // comma, then the main text without its first five characters.
    if (main.rfind("WITH ", 0) == 0) {
      out += ", ";
      out.append(main, 5);
    } else {
      out += " ";
      out += main;
    }
    return out;
  }

  // The INTO of SELECT ... INTO at the statement's level, before its first FROM.
  size_t FindInto() const { return FindIntoFrom(0); }
  size_t FindIntoFrom(size_t select) const {
    // Stops at the first FROM or set operator, since INTO belongs to the first select list. A
    // subquery in that list is hopped over.
    for (size_t i = select + 1; i < t_.size(); i = After(i)) {
      if (t_[i]->Is("FROM") || IsOneOf(t_[i], {"UNION", "EXCEPT", "INTERSECT"})) break;
      if (t_[i]->Is("INTO")) return i;
    }
    return kNoIndex;
  }

  // The name at i, [dbo.]name; its end.
  size_t NameEnd(size_t i) const {
    // Returns the index after the last part, so callers find the bare name at the result minus
    // one, whatever qualifies it. Running off the end is reported near the last token.
    if (At(i) == nullptr || !t_[i]->IsName()) SyntaxErrorNear(At(i) != nullptr ? At(i) : t_.back());
    while (At(i + 2) != nullptr && t_[i + 1]->IsSymbol('.') && t_[i + 2]->IsName()) i += 2;
    return i + 1;
  }

  void SelectInto(SqliteStatement& out) {
    const size_t into = FindInto();
    const size_t target_end = NameEnd(into + 1);
    into_target_ = t_[target_end - 1]->value;
    // The target has to be emitted before its tokens are marked, because Emit leaves out skipped
    // ones; the marks in turn must be set before QueryOf writes the SELECT without its INTO.
    const std::string target = Emit(into + 1, target_end);
    for (size_t k = into; k < target_end; ++k) skip_[k] = true;
    const Query q = QueryOf(0, t_.size());
    size_t first_end = t_.size();
    for (size_t i = 0; i < t_.size(); i = After(i)) {
      if (IsOneOf(t_[i], {"UNION", "EXCEPT", "INTERSECT", "ORDER"})) {
        first_end = i;
        break;
      }
    }
    const std::vector<Range> items = Items({0, first_end});
    std::vector<ColumnInfo> columns = TypedColumns(q, {0, first_end});
    std::set<std::string> names;
    std::string create;
    for (size_t j = 0; j < columns.size(); ++j) {
      ColumnInfo& column = columns[j];
      // When counts differ, as a * usually makes them, items and columns cannot be paired. The
      // empty range then passes as named, and the name that was reported for the column is relied
      // on.
      const Range item = items.size() == columns.size() ? items[j] : Range{0, 0};
      const bool named = item.begin == item.end || HasAlias(item) || ColumnSpan(item.begin) == item.end ||
                         t_[item.end - 1]->IsSymbol('*');
      if (!named || column.name.empty()) {
        throw ServerError(
            1038,
            "An object or column name is missing or empty. For SELECT INTO statements, verify each "
            "column has a name. For other statements, look for empty alias names. Aliases defined as "
            "\"\" or [] are not allowed. Change the alias to a valid name.");
      }
      // The new table needs a declared type for each column, so a computed one of unknown type is
      // refused and not created without a type.
      if (!column.typed) {
        throw ServerError(kNotSupported, "SELECT ... INTO with the computed column '" + column.name +
                                             "' is not supported by this server; give it a type with CAST.");
      }
      // The set holds lower-case names, so Id and ID count as the same column.
      if (!names.insert(LowerAscii(column.name)).second) {
        throw ServerError(2705, "Column names in each table must be unique. Column name '" + column.name +
                                    "' in table '" + into_target_ + "' is specified more than once.");
      }
      if (column.type.kind == SqlType::Kind::kNull) column.type.kind = SqlType::Kind::kInt;
      const std::string declared = DeclarationName(column.type);
      create += (j ? ", " : "") + QuoteName(column.name) + (declared.empty() ? "" : " " + declared);
    }
    // create_first has to run before text, which inserts into the table it makes. query holds the
    // SELECT by itself, without the INSERT around it.
    out.create_first = "CREATE TABLE " + target + " (" + create + ")";
    out.text = "INSERT INTO " + target + " " + q.sql;
    out.query = q.sql;
  }

  // at is the index of INSERT, which is not 0 when common table expressions precede it.
  std::string Insert(size_t at = 0) {
    size_t i = at + 1;
    if (At(i) != nullptr && t_[i]->Is("INTO")) ++i;
    const size_t target_end = NameEnd(i);
    const std::string table = t_[target_end - 1]->value;
    std::string text = "INSERT INTO " + Emit(i, target_end);
    const std::optional<std::vector<ColumnInfo>> table_columns = schema_.TableColumns(table);
    if (!table_columns) throw ServerError(208, "Invalid object name '" + table + "'.");
    std::vector<SqlType> targets;
    i = target_end;
    // A parenthesis after the table is a column list unless a SELECT opens it, in which case it is
    // the source of the rows.
    if (At(i) != nullptr && t_[i]->IsSymbol('(') && !(At(i + 1) != nullptr && t_[i + 1]->Is("SELECT"))) {
      const size_t close = close_[i];
      text += " " + Emit(i, close + 1);
      // Steps by two, from name to name over the commas. targets follows the order of this list
      // and not of the table, because values are matched to it by position.
      for (size_t k = i + 1; k < close; k += 2) {
        if (!t_[k]->IsName()) SyntaxErrorNear(t_[k]);
        const auto found =
            std::find_if(table_columns->begin(), table_columns->end(),
                         [&](const ColumnInfo& c) { return SameTextAscii(c.name, t_[k]->value); });
        if (found == table_columns->end())
          throw ServerError(207, "Invalid column name '" + t_[k]->value + "'.");
        targets.push_back(found->type);
      }
      i = close + 1;
    } else {
      for (const ColumnInfo& column : *table_columns) targets.push_back(column.type);
    }
    const bool listed = At(target_end) != nullptr && t_[target_end]->IsSymbol('(') && i != target_end;
    if (At(i) != nullptr && t_[i]->Is("VALUES")) return text + " " + Values(i, targets);
    if (At(i) == nullptr || !t_[i]->Is("SELECT")) return text + " " + Emit(i, t_.size());

    const Query q = QueryOf(i, t_.size());
    size_t first_end = t_.size();
    for (size_t k = i; k < t_.size(); k = After(k)) {
      if (IsOneOf(t_[k], {"UNION", "EXCEPT", "INTERSECT", "ORDER"})) {
        first_end = k;
        break;
      }
    }
    const std::vector<ColumnInfo> sources = TypedColumns(q, {i, first_end});
    // The error depends on the form: without a column list the table itself sets the count (213);
    // with one, too few items give 120 and too many 121.
    if (sources.size() != targets.size()) {
      if (!listed)
        throw ServerError(213, "Column name or number of supplied values does not match table definition.");
      const bool fewer = sources.size() < targets.size();
      throw ServerError(fewer ? 120 : 121,
                        std::string("The select list for the INSERT statement contains ") +
                            (fewer ? "fewer" : "more") +
                            " items than the insert list. The number of SELECT values must "
                            "match the number of INSERT columns.");
    }
    std::string select;
    bool converts = false;
    for (size_t j = 0; j < sources.size(); ++j) {
      std::string column = ColumnAlias(j);
      // A source that has exactly the target's type is copied as it is. Any difference, a
      // varchar's length included, leads to a conversion, which is where a value that does not fit
      // can fail.
      const bool same = sources[j].typed && sources[j].type == targets[j];
      if (!same && targets[j].kind != SqlType::Kind::kNone) {
        converts = true;
        column = ConvertCall(
            column, targets[j],
            sources[j].typed && sources[j].type.kind != SqlType::Kind::kNone ? &sources[j].type : nullptr);
      }
      select += (j ? ", " : "") + column;
    }
    // When each column is copied unchanged the query is inserted directly. Otherwise it becomes
    // vesk_source with numbered columns, so that an expression can be converted without being
    // written or evaluated twice.
    if (!converts) return text + " " + q.sql;
    std::string names;
    for (size_t j = 0; j < sources.size(); ++j) {
      if (j > 0) names += ",";
      names += ColumnAlias(j);
    }
    return text + " WITH vesk_source(" + names + ") AS (" + q.sql + ") SELECT " + select +
           " FROM vesk_source";
  }

  // UPDATE t SET column = value, ...: each value converted into its column's type.
  std::string Update() {
    const size_t target_end = NameEnd(1);
    const std::string table = t_[target_end - 1]->value;
    const std::optional<std::vector<ColumnInfo>> columns = schema_.TableColumns(table);
    if (!columns) throw ServerError(208, "Invalid object name '" + table + "'.");
    if (At(target_end) == nullptr || !t_[target_end]->Is("SET"))
      SyntaxErrorNear(At(target_end) ? At(target_end) : t_.back());
    std::string out = "UPDATE " + Emit(1, target_end) + " SET";
    size_t i = target_end + 1;
    for (bool first = true;; first = false) {
      const size_t name_end = NameEnd(i);
      if (At(name_end) == nullptr || !t_[name_end]->IsSymbol('='))
        SyntaxErrorNear(At(name_end) ? At(name_end) : t_.back());
      const std::string name = t_[name_end - 1]->value;
      const auto column = std::find_if(columns->begin(), columns->end(),
                                       [&](const ColumnInfo& c) { return SameTextAscii(c.name, name); });
      if (column == columns->end()) throw ServerError(207, "Invalid column name '" + name + "'.");
      // The value runs to a comma, WHERE or FROM at this level; commas inside a call are hopped
      // over with its parentheses.
      size_t end = name_end + 1;
      while (end < t_.size() && !t_[end]->IsSymbol(',') && !IsOneOf(t_[end], {"WHERE", "FROM"}))
        end = After(end);
      end = std::min(end, t_.size());
      std::string value = Emit(name_end + 1, end);
      // SET qty = '5' with an int column gives "qty" = vesk_convert(..., the code of int). The
      // name is written as the schema spells it and without a qualifier, which SQLite does not
      // accept on the left of an assignment.
      if (column->type.kind != SqlType::Kind::kNone) value = ConvertCall(value, column->type);
      out += std::string(first ? " " : ", ") + QuoteName(column->name) + " = " + value;
      i = end;
      if (i < t_.size() && t_[i]->IsSymbol(',')) {
        ++i;
        continue;
      }
      break;
    }
    if (i < t_.size()) out += " " + Emit(i, t_.size());
    return out;
  }

  // VALUES (...), (...): each value converted into its column's type.
  std::string Values(size_t i, const std::vector<SqlType>& targets) {
    std::string out = "VALUES";
    ++i;
    while (At(i) != nullptr && t_[i]->IsSymbol('(')) {
      const size_t close = close_[i];
      std::vector<Range> values;
      size_t start = i + 1;
      for (size_t k = i + 1; k < close; k = After(k)) {
        // Closes one value and begins the next. The last value has no comma after it and is added
        // once the loop ends.
        if (t_[k]->IsSymbol(',')) values.push_back({start, k}), start = k + 1;
      }
      values.push_back({start, close});
      // Checked for each row on its own, before any of its values is emitted: fewer values than
      // columns is 109, more is 110.
      if (values.size() != targets.size()) {
        throw ServerError(
            values.size() < targets.size() ? 109 : 110,
            values.size() < targets.size()
                ? "There are more columns in the INSERT statement than values specified in the VALUES "
                  "clause. The number of values in the VALUES clause must match the number of columns "
                  "specified in the INSERT statement."
                : "There are fewer columns in the INSERT statement than values specified in the VALUES "
                  "clause. The number of values in the VALUES clause must match the number of columns "
                  "specified in the INSERT statement.");
      }
      out += " (";
      for (size_t j = 0; j < values.size(); ++j) {
        std::string value = Emit(values[j].begin, values[j].end);
        if (targets[j].kind != SqlType::Kind::kNone) value = ConvertCall(value, targets[j]);
        out += (j ? ", " : "") + value;
      }
      out += ")";
      i = close + 1;
      if (At(i) != nullptr && t_[i]->IsSymbol(',')) {
        out += ",";
        ++i;
      }
    }
    // Whatever follows the last row is an error, so trailing tokens are not dropped in silence.
    if (i < t_.size()) SyntaxErrorNear(t_[i]);
    return out;
  }

  // Significant tokens alone, pointing into the caller's statement. Indexes into this vector are
  // the common coordinate of space_, close_, skip_ and literal_types_, so nothing may be inserted
  // or removed after construction.
  std::vector<const Token*> t_;
  std::vector<bool> space_;
  // For an opening parenthesis the index of its partner, or t_.size() if it is unclosed; kNoIndex
  // for other tokens, so it must be read at an opening parenthesis alone.
  std::vector<size_t> close_;
  // Set once and not cleared, so a marked token stays out of each later Emit that covers it.
  std::vector<bool> skip_;
  std::string original_;
  std::string collation_;
  const Schema& schema_;
  bool ddl_ = false;
  std::map<std::string, std::optional<SqlType>> column_types_;  // by lower-case name; empty: tables disagree
  std::map<std::string, std::vector<ColumnInfo>> derived_;      // subqueries typed here, by alias
  std::map<size_t, SqlType> literal_types_;  // string literals compared with a typed column
  std::vector<std::string> read_tables_;
  std::string into_target_;
  std::string with_;  // the statement's common table expressions, for preparing its parts
  int queries_ = 0;
};

}  // namespace

SqliteStatement RewriteStatement(const std::vector<Token>& statement, const std::string& collation,
                                 const Schema& schema) {
  // The Rewriter lives for this call only, which keeps its pointers into statement valid.
  // statement must hold at least one token that is neither space nor comment; SplitStatements
  // drops blank ones.
  return Rewriter(statement, collation, schema).Run();
}

}  // namespace sqlserver::detail
