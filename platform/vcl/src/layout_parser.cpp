// A recursive-descent reader of the layout syntax (layout_parser.h).
#include "layout_parser.h"

#include <cstdint>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "text_util.h"

namespace vcl::detail {
namespace {

// Plain ASCII ranges. The bytes of other UTF-8 characters match none of them, so such characters
// can stand inside quoted strings but not in names.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

// One forward cursor, pos_, with line_ kept in step for error messages. The reading methods skip
// leading blanks where these are allowed, take their token and leave the cursor just behind it.
// The two views own nothing, so the text and the resource name must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, std::string_view resource) : text_(text), resource_(resource) {}

  LayoutObject ParseRoot() {
    SkipBlanks();
    LayoutObject root = ParseObject();
    SkipBlanks();
    if (pos_ < text_.size()) Fail("end of resource expected");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw rtl::EReadError(rtl::AnsiString("Error reading " + std::string(resource_) + " (line " +
                                          std::to_string(line_) + "): " + what));
  }

  // The one place that steps over a newline, which keeps line_ correct; quoted strings fail at a
  // line end instead of crossing it.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
        break;
      }
      ++pos_;
    }
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The '\0' returned at the end matches no token character, so loops that test Peek stop there
  // without a bounds check of their own.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void Expect(char c) {
    SkipBlanks();
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  // An identifier, with dots between its parts when `dotted`.
  std::string Ident(bool dotted) {
    SkipBlanks();
    if (!IsIdentStart(Peek())) Fail("identifier expected");
    size_t start = pos_;
    // A dot is taken only when another name part follows, so "Font.Height" is read whole while
    // "Font." stops before the dot.
    while (!AtEnd() && (IsIdentChar(Peek()) || (dotted && Peek() == '.' && pos_ + 1 < text_.size() &&
                                                IsIdentStart(text_[pos_ + 1]))))
      ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // The next identifier without taking it; empty when the next token is none.
  std::string PeekIdent() {
    // Blanks are skipped before the position is saved and stay skipped. On return line_ is
    // therefore the line of the coming token, which ParseObject relies on when it stores line
    // numbers.
    SkipBlanks();
    size_t save_pos = pos_;
    int save_line = line_;
    std::string ident = IsIdentStart(Peek()) ? Ident(true) : std::string();
    pos_ = save_pos;
    line_ = save_line;
    return ident;
  }

  // Expects the cursor on the word "object", as both callers leave it. Nested objects are read by
  // recursion, and each level takes its own "end". Properties and child objects may be mixed in
  // the text, but they land in separate lists, each in source order.
  LayoutObject ParseObject() {
    LayoutObject object;
    object.line = line_;
    std::string keyword = Ident(false);
    if (!SameText(keyword, "object")) Fail("'object' expected");
    object.name = Ident(false);
    Expect(':');
    object.class_name = Ident(false);
    for (;;) {
      std::string next = PeekIdent();
      if (next.empty()) Fail(AtEnd() ? "'end' expected" : "property or 'end' expected");
      // "end" and "object" are tested before a property is assumed, so neither can be a plain
      // property name.
      if (SameText(next, "end")) {
        Ident(false);
        return object;
      }
      if (SameText(next, "object")) {
        object.children.push_back(ParseObject());
        continue;
      }
      LayoutProperty property;
      property.line = line_;
      property.name = Ident(true);
      Expect('=');
      property.value = ParseValue();
      object.properties.push_back(std::move(property));
    }
  }

  // The first character decides the kind of value; the kind in turn decides which Layout...
  // function will accept it later.
  TLayoutValue ParseValue() {
    SkipBlanks();
    TLayoutValue value;
    char c = Peek();
    if (c == '-' || IsDigit(c)) {
      value.kind = TLayoutValue::Kind::Integer;
      value.integer = ParseInteger();
    } else if (c == '\'' || c == '#') {
      value.kind = TLayoutValue::Kind::String;
      value.text = ParseString();
    } else if (c == '[') {
      value.kind = TLayoutValue::Kind::Set;
      value.set = ParseSet();
    } else if (c == '<') {
      ++pos_;
      Expect('>');  // only the empty collection is stored by the layouts we read
      // The empty collection travels as an identifier spelled "<>", which no name in the text can
      // produce, since '<' cannot start one.
      value.kind = TLayoutValue::Kind::Identifier;
      value.text = "<>";
    } else if (IsIdentStart(c)) {
      std::string ident = Ident(true);
      // These two words become Boolean values and so never reach LayoutIdent or LayoutEnum as
      // names.
      if (SameText(ident, "True") || SameText(ident, "False")) {
        value.kind = TLayoutValue::Kind::Boolean;
        value.boolean = SameText(ident, "True");
      } else {
        value.kind = TLayoutValue::Kind::Identifier;
        value.text = std::move(ident);
      }
    } else {
      Fail(AtEnd() ? "value expected" : std::string("unsupported value starting with '") + c + "'");
    }
    return value;
  }

  int64_t ParseInteger() {
    bool negative = Peek() == '-';
    if (negative) ++pos_;
    if (!IsDigit(Peek())) Fail("integer expected");
    uint64_t magnitude = 0;
    while (IsDigit(Peek())) {
      magnitude = magnitude * 10 + static_cast<uint64_t>(Peek() - '0');
      if (magnitude > (uint64_t{1} << 62)) Fail("integer out of range");
      ++pos_;
    }
    // Rejects "12.5" and "12abc" here, rather than reading 12 and failing on the rest with a less
    // fitting message.
    if (Peek() == '.' || IsIdentStart(Peek())) Fail("integer expected");
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  }

  // Quoted runs and #codes, joined by `+`. Each #code is one UTF-16 unit, so a run of codes is
  // converted as a whole: a surrogate pair becomes one character, a lone half U+FFFD.
  std::string ParseString() {
    std::string out;
    std::u16string codes;
    // Called before each quoted run and once at the end, never between codes. #55357#56832 thus
    // stays one run and gives the single character U+1F600, even with blanks or a `+` between the
    // two codes.
    auto flush_codes = [&] {
      out += rtl::Utf16ToUtf8(codes);
      codes.clear();
    };
    for (;;) {
      SkipBlanks();
      char c = Peek();
      if (c == '\'') {
        flush_codes();
        ++pos_;
        for (;;) {
          if (AtEnd() || Peek() == '\n') Fail("unterminated string");
          char q = text_[pos_++];
          if (q == '\'') {
            // A quote followed by another one stands for itself: the second is skipped and one is
            // appended, so 'It''s' gives It's. A quote followed by anything else ends the run.
            if (Peek() != '\'') break;
            ++pos_;
          }
          out += q;
        }
      } else if (c == '#') {
        ++pos_;
        if (!IsDigit(Peek())) Fail("character code expected after '#'");
        uint32_t code = 0;
        while (IsDigit(Peek())) {
          code = code * 10 + static_cast<uint32_t>(Peek() - '0');
          // Checked after each digit, so code is at most 65535 before the next multiplication and
          // cannot overflow.
          if (code > 0xFFFF) Fail("character code out of range");
          ++pos_;
        }
        codes += static_cast<char16_t>(code);
      } else if (c == '+') {
        ++pos_;
        SkipBlanks();
        // A `+` must lead to another piece, so one left dangling at the end of a value is an
        // error.
        if (Peek() != '\'' && Peek() != '#') Fail("string expected after '+'");
      } else {
        break;
      }
    }
    flush_codes();
    return out;
  }

  // Keeps the names in source order, duplicates included, without checking them; the property that
  // receives the set decides which are valid.
  std::vector<std::string> ParseSet() {
    std::vector<std::string> items;
    Expect('[');
    SkipBlanks();
    if (Peek() == ']') {
      ++pos_;
      return items;
    }
    for (;;) {
      // A name is required after each comma, so "[biHelp,]" fails.
      items.push_back(Ident(false));
      SkipBlanks();
      if (Peek() == ']') {
        ++pos_;
        return items;
      }
      Expect(',');
    }
  }

  std::string_view text_;
  std::string_view resource_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

// The returned tree holds its own copies of names and strings and does not refer back to the text.
LayoutObject ParseLayout(std::string_view text, std::string_view resource_name) {
  // A byte-order mark in front of the UTF-8 text is no part of it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Parser(text, resource_name).ParseRoot();
}

}  // namespace vcl::detail
