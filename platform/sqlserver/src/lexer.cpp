/*
 * Cuts T-SQL text into tokens and groups them into statements. Tokenize gives every character to
 * exactly one token, blanks and comments included, so the sources joined in order give the text
 * back. SplitStatements then works on tokens, so a semicolon inside a string, a quoted name or a
 * comment does not end a statement.
 */
#include "lexer.h"

#include <cctype>

#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

// Bytes from 0x80 up count as letters, which keeps names with multi-byte UTF-8 characters in one
// piece. Digits, $ and @ can continue a word but not start one.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool IsWordPart(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}

// Reads a quoted part that starts at `open` and ends at `close`, where a doubled `close` stands for
// one; returns the position after it, or npos when it is not closed.
size_t ReadQuoted(std::string_view text, size_t open, char close, std::string& value) {
  // For 'it''s' the value becomes it's and the returned position is 7, just past the last quote.
  // When the end is missing, `value` still holds what was read, which the error text quotes.
  size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] == close) {
      if (i + 1 < text.size() && text[i + 1] == close) {
        value += close;
        i += 2;
        continue;
      }
      return i + 1;
    }
    value += text[i++];
  }
  return std::string_view::npos;
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The reverse of ReadQuoted: a'b with a single quote becomes 'a''b'.
std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

bool Token::Is(std::string_view keyword) const noexcept {
  // The kind is tested as well, so a quoted name such as [select] is not taken for the keyword.
  return kind == Kind::Word && SameTextAscii(value, keyword);
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const auto c = static_cast<unsigned char>(text[i]);
    // The order of the branches below matters: comments are tried before the symbols - and /, and
    // N'...' before a word that starts with N.
    Token token{Token::Kind::Symbol, {}, {}};
    if (std::isspace(c)) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      token.kind = Token::Kind::Space;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
      token.kind = Token::Kind::Comment;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
      token.kind = Token::Kind::Comment;
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < text.size() && text[i + 1] == '\'')) {
      token.kind = Token::Kind::String;
      token.national = c != '\'';
      const size_t open = token.national ? i + 1 : i;
      i = ReadQuoted(text, open, '\'', token.value);
      // Must come before `i` is used again, as npos is no position in the text.
      if (i == std::string_view::npos) {
        throw ServerError(105, "Unclosed quotation mark after the character string '" + token.value + "'.");
      }
    } else if (c == '[' || c == '"') {
      token.kind = Token::Kind::QuotedName;
      token.bracketed = c == '[';
      i = ReadQuoted(text, i, c == '[' ? ']' : '"', token.value);
      if (i == std::string_view::npos) {
        throw ServerError(105, "Unclosed quotation mark after the character string '" + token.value + "'.");
      }
    } else if (c == '@') {
      // @ is also a word part, so @@rowcount stays one token.
      ++i;
      while (i < text.size() && IsWordPart(static_cast<unsigned char>(text[i]))) ++i;
      token.kind = Token::Kind::Variable;
    } else if (std::isdigit(c) ||
               (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
      // Letters are taken along with digits and dots, so 0x1F is one token.
      token.kind = Token::Kind::Number;
    } else if (IsWordStart(c)) {
      while (i < text.size() && IsWordPart(static_cast<unsigned char>(text[i]))) ++i;
      token.kind = Token::Kind::Word;
    } else {
      // Two-character operators stay one token so that they are written back whole.
      static constexpr std::string_view kPairs[] = {"<>", "!=", "<=", ">=", "||", "!<", "!>", "::"};
      // A symbol is one character long unless it starts a pair. At the end of the text substr
      // gives a single character, which equals no pair.
      i += 1;
      for (std::string_view pair : kPairs) {
        if (text.substr(start, 2) == pair) i = start + 2;
      }
    }
    token.source = std::string(text.substr(start, i - start));
    // Strings and quoted names already have their unquoted value from ReadQuoted; for blanks and
    // comments it stays empty.
    if (token.kind == Token::Kind::Word || token.kind == Token::Kind::Variable ||
        token.kind == Token::Kind::Number || token.kind == Token::Kind::Symbol) {
      token.value = token.source;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::vector<std::vector<Token>> SplitStatements(std::vector<Token> tokens) {
  std::vector<std::vector<Token>> statements(1);
  int depth = 0;
  for (Token& token : tokens) {
    if (token.IsSymbol('(')) ++depth;
    // An extra closing parenthesis does not take the depth below zero, so later semicolons still
    // split. Semicolons inside parentheses stay in their statement; those that split are dropped.
    if (token.IsSymbol(')') && depth > 0) --depth;
    if (depth == 0 && token.IsSymbol(';')) {
      statements.emplace_back();
      continue;
    }
    statements.back().push_back(std::move(token));
  }
  // Removes what holds no significant token, such as the part between the semicolons in "a; ;b",
  // which leaves two statements. Blank input gives an empty list.
  std::erase_if(statements, [](const std::vector<Token>& statement) {
    for (const Token& token : statement) {
      if (token.Significant()) return false;
    }
    return true;
  });
  return statements;
}

}  // namespace sqlserver::detail
