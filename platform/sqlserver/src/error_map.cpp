// SQLite's messages reworded as SQL Server's, with its error numbers.
#include <atomic>
#include <regex>

#include "lexer.h"
#include "sqlite_database.h"

namespace sqlserver::detail {
namespace {

// A name as SQLite quotes it in a message ("a""b" or a), without the quotes or a schema prefix.
std::string PlainName(std::string name) {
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
  try {
    for (const Token& token : Tokenize(statement)) {
      if (token.Significant()) last = token.source;
    }
  } catch (const ServerError&) {
  }
  return last;
}

// SQLite's messages that have a SQL Server counterpart. Made on first use and freed by
// FreeErrorPatterns when the engine is finalised, so that a module holding the engine leaves
// nothing behind at its unload; the module has no global object with a destructor.
struct ErrorPatterns {
  std::regex no_such_table{R"(^no such (?:table|view): (.+)$)"};
  std::regex exists{R"(^(?:table|view|index|trigger) (.+) already exists$)"};
  std::regex columns_values{R"(^table (.+) has (\d+) columns but (\d+) values were supplied$)"};
  std::regex values_for_columns{R"(^(\d+) values for (\d+) columns$)"};
  std::regex no_such_column{R"(^no such column: (.+)$)"};
  std::regex near{R"re(^near "(.*)": syntax error$)re"};
  std::regex unrecognized{R"re(^unrecognized token: "(.*)"$)re"};
  std::regex no_such_function{R"(^no such function: (.+)$)"};
  std::regex ambiguous{R"(^ambiguous column name: (.+)$)"};
  std::regex compound{
      R"(^SELECTs to the left and right of .* do not have the same number of result columns$)"};
  std::regex not_null{R"(^NOT NULL constraint failed: ([^.]+)\.(.+)$)"};
};

std::atomic<ErrorPatterns*> g_patterns{nullptr};

const ErrorPatterns& Patterns() {
  ErrorPatterns* patterns = g_patterns.load(std::memory_order_acquire);
  if (patterns != nullptr) return *patterns;
  auto* made = new ErrorPatterns;
  if (!g_patterns.compare_exchange_strong(patterns, made, std::memory_order_acq_rel)) {
    delete made;  // another thread made them first
    return *patterns;
  }
  return *made;
}

}  // namespace

void FreeErrorPatterns() noexcept { delete g_patterns.exchange(nullptr, std::memory_order_acq_rel); }

ServerError MapSqliteError(std::string_view message_view, std::string_view statement) {
  const std::string message(message_view);
  std::smatch m;
  const ErrorPatterns& patterns = Patterns();

  if (std::regex_match(message, m, patterns.no_such_table)) {
    return ServerError(208, "Invalid object name '" + PlainName(m[1]) + "'.");
  }
  if (std::regex_match(message, m, patterns.exists)) {
    return ServerError(2714, "There is already an object named '" + PlainName(m[1]) + "' in the database.");
  }
  if (std::regex_match(message, m, patterns.columns_values)) {
    return ServerError(213, "Column name or number of supplied values does not match table definition.");
  }
  if (std::regex_match(message, m, patterns.values_for_columns)) {
    const bool fewer = std::stoll(m[1]) < std::stoll(m[2]);
    return ServerError(fewer ? 120 : 121,
                       std::string("The select list for the INSERT statement contains ") +
                           (fewer ? "fewer" : "more") +
                           " items than the insert list. The number of SELECT values must match "
                           "the number of INSERT columns.");
  }
  if (std::regex_match(message, m, patterns.no_such_column)) {
    const std::string name = m[1];
    if (name.find('.') != std::string::npos) {
      return ServerError(4104, "The multi-part identifier \"" + name + "\" could not be bound.");
    }
    return ServerError(207, "Invalid column name '" + PlainName(name) + "'.");
  }
  if (std::regex_match(message, m, patterns.near) || std::regex_match(message, m, patterns.unrecognized)) {
    return ServerError(102, "Incorrect syntax near '" + std::string(m[1]) + "'.");
  }
  if (message == "incomplete input") {
    return ServerError(102, "Incorrect syntax near '" + LastTokenOf(statement) + "'.");
  }
  if (std::regex_match(message, m, patterns.no_such_function)) {
    std::string name = m[1];
    if (SameTextAscii(name, "vesk_left")) name = "left";
    if (SameTextAscii(name, "vesk_right")) name = "right";
    return ServerError(195, "'" + name + "' is not a recognized built-in function name.");
  }
  if (std::regex_match(message, m, patterns.ambiguous)) {
    return ServerError(209, "Ambiguous column name '" + PlainName(m[1]) + "'.");
  }
  if (std::regex_match(message, m, patterns.compound)) {
    return ServerError(
        205,
        "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of "
        "expressions in their target lists.");
  }
  if (std::regex_match(message, m, patterns.not_null)) {
    return ServerError(515, "Cannot insert the value NULL into column '" + std::string(m[2]) + "', table '" +
                                std::string(m[1]) + "'; column does not allow nulls. INSERT fails.");
  }
  return ServerError(0, message);
}

}  // namespace sqlserver::detail
