/*
 * Turns the declared type text of a column into an SqlType value, renders such values back as
 * names or as one packed integer, and merges two of them into the type of a UNION column.
 * ParseDeclaredType first normalizes the text through Lower, then matches the bare word and its
 * arguments; whatever it cannot place comes back as kNone with the original spelling. UnionType
 * picks the winner by Precedence and then widens its length, or, through DecimalShape, its
 * precision and scale. The functions keep no state between calls, so they can be called in any
 * order. A new kind needs a place in Precedence, FamilyName and the Is... predicates as well as in
 * the parser.
 */
#include "types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace sqlserver::detail {
namespace {

using Kind = SqlType::Kind;

// Drops blanks inside the text as well as around it, so "Double Precision" becomes
// "doubleprecision" and "numeric(18, 2)" becomes "numeric(18,2)"; the parser's word list is
// therefore spelled without spaces. The cast to unsigned char matters because tolower is undefined
// for negative char values.
std::string Lower(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Higher binds: SQL Server's data type precedence, among the types this server knows.
int Precedence(Kind kind) {
  switch (kind) {
    case Kind::kDateTime:
      return 17;
    case Kind::kSmallDateTime:
      return 16;
    case Kind::kDate:
      return 15;
    case Kind::kFloat:
      return 14;
    case Kind::kReal:
      return 13;
    case Kind::kDecimal:
      return 12;
    case Kind::kMoney:
      return 11;
    case Kind::kSmallMoney:
      return 10;
    case Kind::kBigInt:
      return 9;
    case Kind::kInt:
      return 8;
    case Kind::kSmallInt:
      return 7;
    case Kind::kTinyInt:
      return 6;
    case Kind::kBit:
      return 5;
    case Kind::kNVarChar:
      return 4;
    case Kind::kNChar:
      return 3;
    case Kind::kVarChar:
      return 2;
    case Kind::kChar:
      return 1;
    // kNone and kNull land here, but UnionType returns before ranking either of them.
    default:
      return 0;
  }
}

// Precision and scale of an exact number type, as a decimal would hold it.
void DecimalShape(const SqlType& type, int& precision, int& scale) {
  // Integer kinds have no fraction, so their cases below set the precision alone.
  scale = 0;
  switch (type.kind) {
    case Kind::kDecimal:
      precision = type.precision, scale = type.scale;
      return;
    case Kind::kMoney:
      precision = 19, scale = 4;
      return;
    case Kind::kSmallMoney:
      precision = 10, scale = 4;
      return;
    case Kind::kBigInt:
      precision = 19;
      return;
    case Kind::kInt:
      precision = 10;
      return;
    case Kind::kSmallInt:
      precision = 5;
      return;
    case Kind::kTinyInt:
      precision = 3;
      return;
    // Among the types UnionType passes in, this is bit, which needs a single digit.
    default:
      precision = 1;
      return;
  }
}

SqlType Make(Kind kind, int length = 0) {
  SqlType type;
  type.kind = kind;
  type.length = length;
  return type;
}

}  // namespace

// Compares just the fields that carry meaning for the kind, so numeric(10,2) equals decimal(10,2)
// although numeric_word differs. Two kNone types are equal only when their declared texts match
// exactly, letter case included.
bool SqlType::operator==(const SqlType& other) const noexcept {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::kNone:
      return declared == other.declared;
    case Kind::kChar:
    case Kind::kVarChar:
    case Kind::kNChar:
    case Kind::kNVarChar:
      return length == other.length;
    case Kind::kDecimal:
      return precision == other.precision && scale == other.scale;
    default:
      return true;
  }
}

SqlType ParseDeclaredType(std::string_view declared) {
  const std::string text = Lower(declared);
  // The result of every rejected declaration: kind kNone, with the text as the caller wrote it
  // rather than the normalized form.
  SqlType none;
  none.declared = std::string(declared);
  const size_t open = text.find('(');
  const std::string word = text.substr(0, open);
  int args[2] = {0, 0};
  int arg_count = 0;
  bool max = false;
  if (open != std::string::npos) {
    // Text after the closing bracket makes the type unknown. Past this check the text holds at
    // least "()" from open onwards, so the length computed below cannot wrap around.
    if (text.back() != ')') return none;
    const std::string inside = text.substr(open + 1, text.size() - open - 2);
    if (inside == "max") {
      max = true;
    } else {
      size_t at = 0;
      // The <= lets the loop run once more after a trailing comma: for "10," the second part is
      // empty, so the declaration is rejected instead of being read as one argument. Empty
      // brackets are rejected the same way.
      while (at <= inside.size() && arg_count < 2) {
        const size_t comma = inside.find(',', at);
        const std::string part =
            inside.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (part.empty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), ::isdigit)) return none;
        args[arg_count++] = std::atoi(part.c_str());
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
  }
  const bool sized = open != std::string::npos;
  // Shared by the four text kinds. A fixed kind has no (max) form, so it switches to its varying
  // counterpart whenever the length is kMax.
  auto text_type = [&](Kind kind) {
    if (max || !sized)
      return Make(kind == Kind::kChar    ? Kind::kVarChar
                  : kind == Kind::kNChar ? Kind::kNVarChar
                                         : kind,
                  SqlType::kMax);
    // A length of zero, or a second argument as in varchar(10,2), is no valid text type.
    if (arg_count != 1 || args[0] == 0) return none;
    // Beyond SQL Server's longest sized text, the length can only mean (max): it is how a new
    // table declares (max) in a form SQLite reads.
    const int longest = kind == Kind::kNChar || kind == Kind::kNVarChar ? 4000 : 8000;
    if (args[0] > longest)
      return Make(kind == Kind::kChar    ? Kind::kVarChar
                  : kind == Kind::kNChar ? Kind::kNVarChar
                                         : kind,
                  SqlType::kMax);
    return Make(kind, args[0]);
  };
  if (word == "varchar" || word == "charactervarying" || word == "varyingcharacter")
    return text_type(Kind::kVarChar);
  if (word == "char" || word == "character") return text_type(Kind::kChar);
  if (word == "nvarchar" || word == "nationalcharactervarying") return text_type(Kind::kNVarChar);
  if (word == "nchar" || word == "nationalcharacter") return text_type(Kind::kNChar);
  // Text kinds have returned by now, so "(max)" on any other word is unknown. Without this check
  // args would still be zero and arg_count 0 for the branches below.
  if (sized && max) return none;
  if (word == "text" && !sized) return Make(Kind::kVarChar, SqlType::kMax);
  if (word == "ntext" && !sized) return Make(Kind::kNVarChar, SqlType::kMax);
  if (word == "numeric" || word == "decimal" || word == "dec") {
    SqlType type = Make(Kind::kDecimal);
    type.numeric_word = word == "numeric";
    if (sized) {
      // With one argument args[1] is still 0, so numeric(18) passes and gets scale 0. The scale
      // may equal the precision, as in numeric(5,5), but not exceed it.
      if (args[0] < 1 || args[0] > 38 || args[1] > args[0]) return none;
      type.precision = args[0];
      type.scale = arg_count == 2 ? args[1] : 0;
    }
    return type;
  }
  // From here on only float may carry an argument, so int(11) stays kNone.
  if (sized && word != "float") return none;
  if (word == "float") {
    if (sized && (arg_count != 1 || args[0] < 1 || args[0] > 53)) return none;
    // float(24) is real, while float(25) and a bare float are kFloat.
    return Make(sized && args[0] <= 24 ? Kind::kReal : Kind::kFloat);
  }
  if (word == "real" || word == "double" || word == "doubleprecision") return Make(Kind::kFloat);
  if (word == "integer") return Make(Kind::kBigInt);
  if (word == "int") return Make(Kind::kInt);
  if (word == "bigint") return Make(Kind::kBigInt);
  if (word == "smallint") return Make(Kind::kSmallInt);
  if (word == "tinyint") return Make(Kind::kTinyInt);
  if (word == "bit") return Make(Kind::kBit);
  if (word == "money") return Make(Kind::kMoney);
  if (word == "smallmoney") return Make(Kind::kSmallMoney);
  if (word == "datetime") return Make(Kind::kDateTime);
  if (word == "smalldatetime") return Make(Kind::kSmallDateTime);
  if (word == "date") return Make(Kind::kDate);
  return none;
}

std::string FamilyName(const SqlType& type) {
  switch (type.kind) {
    case Kind::kChar:
      return "char";
    case Kind::kVarChar:
      return "varchar";
    case Kind::kNChar:
      return "nchar";
    case Kind::kNVarChar:
      return "nvarchar";
    case Kind::kBit:
      return "bit";
    case Kind::kTinyInt:
      return "tinyint";
    case Kind::kSmallInt:
      return "smallint";
    case Kind::kInt:
      return "int";
    case Kind::kBigInt:
      return "bigint";
    // The family is "numeric" even for a type written decimal; TypeName is what keeps the written
    // word.
    case Kind::kDecimal:
      return "numeric";
    case Kind::kSmallMoney:
      return "smallmoney";
    case Kind::kMoney:
      return "money";
    case Kind::kReal:
      return "real";
    case Kind::kFloat:
      return "float";
    case Kind::kDate:
      return "date";
    case Kind::kSmallDateTime:
      return "smalldatetime";
    case Kind::kDateTime:
      return "datetime";
    // A bare NULL is named as int, the type SQL Server itself gives it.
    case Kind::kNull:
      return "int";
    case Kind::kNone:
      return type.declared;
  }
  return type.declared;
}

// Layout from the low end: kind in bits 0 to 5, numeric_word in bit 6, precision from bit 8, scale
// from bit 16, length plus one from bit 24. For numeric(18,2) that is 11 + 64 + 18 * 256 + 2 *
// 65536 + 1 * 16777216 = 16912971. The declared text is not carried. TypeOfCode must mirror any
// change here, and reordering Kind changes the codes.
int64_t TypeCode(const SqlType& type) {
  const auto length = static_cast<uint64_t>(static_cast<uint32_t>(type.length + 1));  // (max) is 0
  return static_cast<int64_t>(static_cast<uint64_t>(type.kind) | (type.numeric_word ? 1u << 6 : 0u) |
                              static_cast<uint64_t>(type.precision) << 8 |
                              static_cast<uint64_t>(type.scale) << 16 | length << 24);
}

SqlType TypeOfCode(int64_t code) {
  const auto bits = static_cast<uint64_t>(code);
  SqlType type;
  type.kind = static_cast<SqlType::Kind>(bits & 0x3F);
  type.numeric_word = (bits & (1u << 6)) != 0;
  type.precision = static_cast<int>(bits >> 8 & 0xFF);
  type.scale = static_cast<int>(bits >> 16 & 0xFF);
  // Undoes the plus one, so a stored 0 becomes -1, which is kMax.
  type.length = static_cast<int>(static_cast<uint32_t>(bits >> 24)) - 1;
  return type;
}

std::string DeclarationName(const SqlType& type) {
  if (IsText(type) && type.length == SqlType::kMax) return FamilyName(type) + "(2147483647)";
  return TypeName(type);
}

std::string TypeName(const SqlType& type) {
  if (IsText(type)) {
    return FamilyName(type) + "(" + (type.length == SqlType::kMax ? "max" : std::to_string(type.length)) +
           ")";
  }
  if (type.kind == Kind::kDecimal) {
    const std::string word = type.numeric_word ? "numeric" : "decimal";
    // Precision 0 means no size was declared, so the word stands alone.
    if (type.precision == 0) return word;
    return word + "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
  }
  return FamilyName(type);
}

bool IsText(const SqlType& type) noexcept {
  return type.kind == Kind::kChar || type.kind == Kind::kVarChar || type.kind == Kind::kNChar ||
         type.kind == Kind::kNVarChar;
}
// Bit counts as an integer here, which lets UnionType widen a decimal for it.
bool IsInteger(const SqlType& type) noexcept {
  return type.kind == Kind::kBit || type.kind == Kind::kTinyInt || type.kind == Kind::kSmallInt ||
         type.kind == Kind::kInt || type.kind == Kind::kBigInt;
}
bool IsExactNumeric(const SqlType& type) noexcept {
  return type.kind == Kind::kDecimal || type.kind == Kind::kMoney || type.kind == Kind::kSmallMoney;
}
bool IsApproximate(const SqlType& type) noexcept {
  return type.kind == Kind::kReal || type.kind == Kind::kFloat;
}
bool IsDateTime(const SqlType& type) noexcept {
  return type.kind == Kind::kDate || type.kind == Kind::kSmallDateTime || type.kind == Kind::kDateTime;
}

SqlType UnionType(const SqlType& a, const SqlType& b) {
  // The kNull tests come before the kNone tests, so a NULL branch beside an untyped one gives the
  // untyped one with its declared text.
  if (a.kind == Kind::kNull) return b;
  if (b.kind == Kind::kNull) return a;
  if (a.kind == Kind::kNone) return a;
  if (b.kind == Kind::kNone) return b;
  // On equal precedence a wins, so its numeric_word is the one the result keeps.
  const SqlType& high = Precedence(a.kind) >= Precedence(b.kind) ? a : b;
  const SqlType& low = &high == &a ? b : a;
  SqlType result = high;
  if (IsText(high) && IsText(low)) {
    // kMax is -1, so std::max alone would choose the sized length over (max).
    result.length = high.length == SqlType::kMax || low.length == SqlType::kMax
                        ? SqlType::kMax
                        : std::max(high.length, low.length);
    // char and varchar together give varchar; the fixed form only when both are fixed.
    if (high.kind == Kind::kNChar && low.kind == Kind::kVarChar) result.kind = Kind::kNVarChar;
  } else if (high.kind == Kind::kDecimal && (IsExactNumeric(low) || IsInteger(low))) {
    // A decimal without a precision keeps stored digits, and a fixed shape on the result would
    // lose that, so it passes to the union.
    if (high.precision == 0 || (low.kind == Kind::kDecimal && low.precision == 0)) {
      result.precision = result.scale = 0;
    } else {
      int p1 = 0, s1 = 0, p2 = 0, s2 = 0;
      DecimalShape(high, p1, s1);
      DecimalShape(low, p2, s2);
      // Fraction digits and whole digits are maximized separately. numeric(10,2) with int (10
      // digits, scale 0) gives scale 2 and precision 2 + max(8, 10) = 12. The cap of 38 is also
      // the largest precision ParseDeclaredType accepts.
      result.scale = std::max(s1, s2);
      result.precision = std::min(38, result.scale + std::max(p1 - s1, p2 - s2));
    }
  }
  return result;
}

}  // namespace sqlserver::detail
