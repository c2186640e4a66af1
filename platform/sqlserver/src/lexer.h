// Tokens of a T-SQL batch, kept with their source text so that a statement can be written back
// with only the tokens that need translating changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sqlserver::detail {

struct Token {
  enum class Kind { Space, Comment, Word, QuotedName, String, Number, Variable, Symbol };
  Kind kind;
  std::string source;      // the text as written
  std::string value;       // a String's characters or a name's, unquoted; a Word as written
  bool national = false;   // N'...'
  bool bracketed = false;  // [name] rather than "name"

  bool Significant() const noexcept { return kind != Kind::Space && kind != Kind::Comment; }
  // A Word equal to `keyword` without regard to ASCII letter case.
  bool Is(std::string_view keyword) const noexcept;
  bool IsSymbol(char c) const noexcept {
    return kind == Kind::Symbol && source.size() == 1 && source[0] == c;
  }
  bool IsName() const noexcept { return kind == Kind::Word || kind == Kind::QuotedName; }
};

// Raises ServerError for an unclosed quote or bracket.
std::vector<Token> Tokenize(std::string_view batch);

// The batch cut into statements at semicolons outside parentheses; blank statements are dropped.
std::vector<std::vector<Token>> SplitStatements(std::vector<Token> tokens);

bool SameTextAscii(std::string_view a, std::string_view b) noexcept;

// `text` enclosed in `quote`, each `quote` inside doubled: a SQL string literal ('), or a name (").
std::string Quoted(std::string_view text, char quote);

}  // namespace sqlserver::detail
