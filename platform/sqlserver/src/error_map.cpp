// SQLite's messages reworded as SQL Server's, with its error numbers.
#include <atomic>
#include <cstdlib>
#include <regex>

#include "conversion.h"
#include "lexer.h"
#include "rtl/first_use.h"
#include "sqlite_database.h"

namespace sqlserver::detail {
namespace {

// A name as SQLite quotes it in a message ("a""b" or a), without the quotes or a schema prefix.
std::string PlainName(std::string name) {
  // The quotes go first and the schema prefix after them. In "a""b" the doubled quote is added
  // once and its twin skipped, which leaves a"b.
  if (name.size() >= 2 &&
      (name.front() == '"' || name.front() == '\'' || name.front() == '`' || name.front() == '[')) {
    const char close = name.front() == '[' ? ']' : name.front();
    std::string inner;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      inner += name[i];
      if (name[i] == close && name[i + 1] == close) ++i;
    }
    name = inner;
  }
  for (std::string_view schema : {"main.", "temp."}) {
    // The name must be longer than the prefix, so a bare "main." is kept and the result does not
    // become empty.
    if (name.size() > schema.size() &&
        SameTextAscii(std::string_view(name).substr(0, schema.size()), schema)) {
      name.erase(0, schema.size());
    }
  }
  return name;
}

// The last token of a statement, which SQL Server names when the statement ends too early.
std::string LastTokenOf(std::string_view statement) {
  std::string last;
  // Tokenize throws before it returns a list, so a statement with an unclosed quote gives an empty
  // string here. The error being mapped is then still reported, and not replaced by the lexer's
  // own.
  try {
    for (const Token& token : Tokenize(statement)) {
      if (token.Significant()) last = token.source;
    }
  } catch (const ServerError&) {
  }
  return last;
}

// SQLite's messages that the map recognises, compiled at the first failure and freed by
// FreeErrorPatterns.
struct ErrorPatterns {
  const std::regex kNoSuchTable{R"(^no such (?:table|view): (.+)$)"};
  const std::regex kExists{R"(^(?:table|view|index|trigger) (.+) already exists$)"};
  const std::regex kColumnsValues{R"(^table (.+) has (\d+) columns but (\d+) values were supplied$)"};
  const std::regex kValuesForColumns{R"(^(\d+) values for (\d+) columns$)"};
  const std::regex kNoSuchColumn{R"(^no such column: (.+)$)"};
  // The pattern contains a parenthesis followed by a quote, which would end a plain raw string
  // early; hence the "re" delimiter here and on the next pattern.
  const std::regex kNear{R"re(^near "(.*)": syntax error$)re"};
  const std::regex kUnrecognized{R"re(^unrecognized token: "(.*)"$)re"};
  const std::regex kNoSuchFunction{R"(^no such function: (.+)$)"};
  const std::regex kAmbiguous{R"(^ambiguous column name: (.+)$)"};
  const std::regex kCompound{
      R"(^SELECTs to the left and right of .* do not have the same number of result columns$)"};
  // The table is what stands before the first dot and the column is all the rest: "t.a.b" gives
  // table t and column a.b.
  const std::regex kNotNull{R"(^NOT NULL constraint failed: ([^.]+)\.(.+)$)"};
};

std::atomic<ErrorPatterns*> g_patterns{nullptr};

const ErrorPatterns& Patterns() { return rtl::CreatedOnFirstUse(g_patterns); }

}  // namespace

void FreeErrorPatterns() noexcept { rtl::FreeCreated(g_patterns); }

// Tries the cases from top to bottom and returns at the first that fits. Errors raised by our own
// functions and the integer overflow are settled before Patterns() is called, so they do not need
// the regular expressions. `statement` is used just for input that ends too early, where SQLite's
// message names no token.
ServerError MapSqliteError(std::string_view message_view, std::string_view statement) {
  const std::string message(message_view);
  if (message.rfind(kServerErrorMark, 0) == 0) {
    // The search starts behind the mark because the mark itself ends in a blank. In "8152 Too
    // long" after the mark, atoi stops at the blank and gives 8152, and the text starts one
    // character later.
    const size_t blank = message.find(' ', kServerErrorMark.size());
    return ServerError(std::atoi(message.c_str() + kServerErrorMark.size()), message.substr(blank + 1));
  }
  if (message == "integer overflow") {
    return ServerError(8115, "Arithmetic overflow error converting expression to data type bigint.");
  }
  // The matches point into `message`, so it has to be a string that outlives them; this is one
  // reason the view is copied above.
  std::smatch m;
  const ErrorPatterns& p = Patterns();

  if (std::regex_match(message, m, p.kNoSuchTable)) {
    return ServerError(208, "Invalid object name '" + PlainName(m[1]) + "'.");
  }
  if (std::regex_match(message, m, p.kExists)) {
    return ServerError(2714, "There is already an object named '" + PlainName(m[1]) + "' in the database.");
  }
  if (std::regex_match(message, m, p.kColumnsValues)) {
    return ServerError(213, "Column name or number of supplied values does not match table definition.");
  }
  // "2 values for 3 columns" gives 120 (fewer), "3 values for 2 columns" gives 121 (more).
  if (std::regex_match(message, m, p.kValuesForColumns)) {
    const bool fewer = std::stoll(m[1]) < std::stoll(m[2]);
    return ServerError(fewer ? 120 : 121,
                       std::string("The select list for the INSERT statement contains ") +
                           (fewer ? "fewer" : "more") +
                           " items than the insert list. The number of SELECT values must match "
                           "the number of INSERT columns.");
  }
  if (std::regex_match(message, m, p.kNoSuchColumn)) {
    const std::string name = m[1];
    // A dotted name such as t.x is reported whole under 4104, with its prefix kept; a name without
    // a dot goes through PlainName and gets 207.
    if (name.find('.') != std::string::npos) {
      return ServerError(4104, "The multi-part identifier \"" + name + "\" could not be bound.");
    }
    return ServerError(207, "Invalid column name '" + PlainName(name) + "'.");
  }
  // When the first pattern fails, the second match fills `m` anew, so m[1] is the offending text
  // in both cases.
  if (std::regex_match(message, m, p.kNear) || std::regex_match(message, m, p.kUnrecognized)) {
    return ServerError(102, "Incorrect syntax near '" + std::string(m[1]) + "'.");
  }
  // For "SELECT a FROM" the message names FROM, the last token that is neither blank nor comment.
  if (message == "incomplete input") {
    return ServerError(102, "Incorrect syntax near '" + LastTokenOf(statement) + "'.");
  }
  if (std::regex_match(message, m, p.kNoSuchFunction)) {
    std::string name = m[1];
    // The internal function names are turned back into the T-SQL ones, so that they do not show in
    // the message.
    if (SameTextAscii(name, "vesk_left")) name = "left";
    if (SameTextAscii(name, "vesk_right")) name = "right";
    return ServerError(195, "'" + name + "' is not a recognized built-in function name.");
  }
  if (std::regex_match(message, m, p.kAmbiguous)) {
    return ServerError(209, "Ambiguous column name '" + PlainName(m[1]) + "'.");
  }
  if (std::regex_match(message, m, p.kCompound)) {
    return ServerError(
        205,
        "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of "
        "expressions in their target lists.");
  }
  // SQLite names the table before the column and SQL Server's text does the reverse, so the two
  // groups are used in swapped order.
  if (std::regex_match(message, m, p.kNotNull)) {
    return ServerError(515, "Cannot insert the value NULL into column '" + std::string(m[2]) + "', table '" +
                                std::string(m[1]) + "'; column does not allow nulls. INSERT fails.");
  }
  // Number 0 marks a message that no case above recognised; its text is passed on unchanged.
  return ServerError(0, message);
}

}  // namespace sqlserver::detail
