// T-SQL's functions and operators where SQLite's answer differs: SUBSTRING with a start before the
// text, AVG of integers (an integer), division by zero (an error), UPPER and LOWER beyond ASCII, and
// LIKE under the collation ([ ] sets, letter case, trailing blanks of the value).
#include "tsql_functions.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collation.h"
#include "conversion.h"

namespace sqlserver::detail {
namespace {

// One element per character, so that positions and lengths count characters and not bytes. The
// loop has no step of its own: NextCharacter moves `i` forward.
std::u32string Decode(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) out += NextCharacter(text, i);
  return out;
}

// The reverse of Decode, writing UTF-8 of one to four bytes by the size of the code point.
std::string Encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    // Must be tested first, or such a value would reach the four-byte branch. 0x1100FF gives back
    // the single byte 0xFF, so malformed text survives the round trip.
    if (c >= 0x110000) {
      out += static_cast<char>(c - 0x110000);  // a byte that started no character
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9 becomes C3 A9: its top bits, 3, go into the first byte and its low six, 0x29, into
      // the second.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

template <bool kUpper>
void ChangeCase(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  std::u32string text = Decode(TextArgument(arguments[0]));
  // Maps each character to exactly one other, so the number of characters stays the same although
  // the number of bytes may change.
  for (char32_t& c : text) c = kUpper ? UpperCharacter(c) : LowerCharacter(c);
  const std::string out = Encode(text);
  // SQLITE_TRANSIENT makes SQLite copy the text at once, which is needed because `out` is gone
  // when the function returns.
  sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// SUBSTRING(text, start, length): the characters from start to start + length - 1 that lie within
// the text, counted from 1; a negative length is an error.
void Substring(sqlite3_context* context, int, sqlite3_value** arguments) {
  // NULL is looked for in all three arguments before the length is judged, so a NULL text with a
  // negative length gives NULL and not error 537.
  for (int i = 0; i < 3; ++i) {
    if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) {
      sqlite3_result_null(context);
      return;
    }
  }
  const int64_t start = sqlite3_value_int64(arguments[1]);
  const int64_t length = sqlite3_value_int64(arguments[2]);
  if (length < 0) {
    ResultServerError(context, 537, "Invalid length parameter passed to the LEFT or SUBSTRING function.");
    return;
  }
  const std::u32string text = Decode(TextArgument(arguments[0]));
  // Clips the asked range at both ends. For 'abcdef' from 0 with length 3, `first` is 1 and `last`
  // is 2, giving 'ab': the place before the text uses up part of the length. For 'abc' from 2 with
  // length 10, `last` is cut from 11 to 3, giving 'bc'.
  const int64_t first = std::max<int64_t>(start, 1);
  const int64_t last = std::min<int64_t>(start + length - 1, static_cast<int64_t>(text.size()));
  // A zero length, or a start past the end, leaves `last` below `first` and gives an empty text.
  // The test also keeps substr from being called with a position past the end, where it would
  // throw.
  const std::string out =
      last >= first
          ? Encode(text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)))
          : std::string();
  sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// The right operand of / and %: zero is SQL Server's error 8134 rather than SQLite's NULL.
void Divisor(sqlite3_context* context, int, sqlite3_value** arguments) {
  // A NULL matches neither test and is passed on, so dividing by NULL still gives NULL.
  const int type = sqlite3_value_type(arguments[0]);
  if ((type == SQLITE_INTEGER && sqlite3_value_int64(arguments[0]) == 0) ||
      (type == SQLITE_FLOAT && sqlite3_value_double(arguments[0]) == 0.0)) {
    ResultServerError(context, 8134, "Divide by zero error encountered.");
    return;
  }
  sqlite3_result_value(context, arguments[0]);
}

// Integer arithmetic in `bits` (32 for int, 64 for bigint): overflow is 8115, division by zero 8134.
void IntegerOperation(sqlite3_context* context, int64_t a, char op, int64_t b, int bits) {
  // The work is done in 64 bits for both widths, and the range of int is checked afterwards.
  // 2147483647 + 1 does not overflow here, but with `bits` at 32 it fails the later check.
  int64_t result = 0;
  bool overflow = false;
  switch (op) {
    case '+':
      overflow = __builtin_add_overflow(a, b, &result);
      break;
    case '-':
      overflow = __builtin_sub_overflow(a, b, &result);
      break;
    case '*':
      overflow = __builtin_mul_overflow(a, b, &result);
      break;
    // Both / and % come here. C++ cuts the quotient toward zero as T-SQL does, so -7 / 2 is -3 and
    // -7 % 2 is -1.
    default:
      if (b == 0) {
        ResultServerError(context, 8134, "Divide by zero error encountered.");
        return;
      }
      // The quotient would be 2^63, one past the largest int64_t, and C++ leaves both / and %
      // undefined for this pair, so neither is computed.
      overflow = a == INT64_MIN && b == -1;
      if (!overflow) result = op == '/' ? a / b : a % b;
  }
  // Also catches division in 32 bits: -2147483648 / -1 gives 2147483648, which is past int's
  // range.
  if (overflow || (bits == 32 && (result < INT32_MIN || result > INT32_MAX))) {
    ResultServerError(context, 8115,
                      std::string("Arithmetic overflow error converting expression to data type ") +
                          (bits == 32 ? "int." : "bigint."));
    return;
  }
  sqlite3_result_int64(context, result);
}

bool AnyNull(int count, sqlite3_value** arguments) {
  for (int i = 0; i < count; ++i) {
    if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) return true;
  }
  return false;
}

// vesk_integer(a, op, b, bits): both operands of an integer type.
void Integer(sqlite3_context* context, int, sqlite3_value** arguments) {
  // The first two arguments and the third are tested, so a NULL operand gives NULL even where the
  // other one is a zero divisor. The operator's text must not be empty, since its first byte is
  // read.
  if (AnyNull(2, arguments) || sqlite3_value_type(arguments[2]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  IntegerOperation(context, sqlite3_value_int64(arguments[0]), TextArgument(arguments[1]).front(),
                   sqlite3_value_int64(arguments[2]), sqlite3_value_int(arguments[3]));
}

// Arithmetic asks for a name only after finding that the operator is not +, because two texts
// under + are joined.
const char* OperatorName(char op) {
  switch (op) {
    case '-':
      return "subtract";
    case '*':
      return "multiply";
    case '/':
      return "divide";
    case '%':
      return "modulo";
    default:
      return "add";
  }
}

// vesk_arithmetic(a, op, b): operands whose types are known only by their values. Two texts join
// under +; a text meeting a number converts into a number first.
void Arithmetic(sqlite3_context* context, int, sqlite3_value** arguments) {
  sqlite3_value* a = arguments[0];
  sqlite3_value* b = arguments[2];
  if (sqlite3_value_type(a) == SQLITE_NULL || sqlite3_value_type(b) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const char op = TextArgument(arguments[1]).front();
  // The stored type of each value decides, so one expression may join texts in one row and add
  // numbers in another.
  const bool text_a = sqlite3_value_type(a) == SQLITE_TEXT, text_b = sqlite3_value_type(b) == SQLITE_TEXT;
  if (text_a && text_b) {
    if (op != '+') {
      ResultServerError(
          context, 8117,
          std::string("Operand data type varchar is invalid for ") + OperatorName(op) + " operator.");
      return;
    }
    std::string joined(TextArgument(a));
    joined += TextArgument(b);
    sqlite3_result_text(context, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
    return;
  }
  // Both numbers now, or one text that must read as one.
  const bool integers_only = (text_a || sqlite3_value_type(a) == SQLITE_INTEGER) &&
                             (text_b || sqlite3_value_type(b) == SQLITE_INTEGER);
  // Both forms are read now for the operand that is no text; the loop below replaces the text
  // operand's with its checked conversion.
  double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
  int64_t i = sqlite3_value_int64(a), j = sqlite3_value_int64(b);
  // At most one of the two entries is not null here.
  for (sqlite3_value* text : {text_a ? a : nullptr, text_b ? b : nullptr}) {
    if (text == nullptr) continue;
    const std::string value(TextArgument(text));
    // Blanks are trimmed from a copy, so that error 245 can quote the value as it was stored.
    std::string trimmed = value;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    trimmed.erase(0, trimmed.find_first_not_of(' ') == std::string::npos ? trimmed.size()
                                                                         : trimmed.find_first_not_of(' '));
    char* end = nullptr;
    const long long n = std::strtoll(trimmed.c_str(), &end, 10);
    // The number must take up the whole trimmed text: for '12x' strtoll stops at the x, so `end`
    // falls short and the text is no integer.
    const bool integer = !trimmed.empty() && end == trimmed.c_str() + trimmed.size();
    const double d = std::strtod(trimmed.c_str(), &end);
    const bool real = !trimmed.empty() && end == trimmed.c_str() + trimmed.size();
    // Blank text is let through and counts as zero in either form, so '  ' + 5 is 5.
    if (integers_only ? !integer && !trimmed.empty() : !real && !trimmed.empty()) {
      if (integers_only) {
        ResultServerError(
            context, 245,
            "Conversion failed when converting the varchar value '" + value + "' to data type int.");
      } else {
        ResultServerError(context, 8114, "Error converting data type varchar to float.");
      }
      return;
    }
    (text == a ? i : j) = trimmed.empty() ? 0 : n;
    (text == a ? x : y) = trimmed.empty() ? 0.0 : d;
  }
  // The declared width is unknown here, so integers are held to bigint's range: 2147483647 + 1
  // succeeds, unlike in Integer with 32 bits.
  if (integers_only) {
    IntegerOperation(context, i, op, j, 64);
    return;
  }
  // Floating-point division by zero would give infinity or NaN without any failure, so it is
  // tested by hand. Integers have their own test in IntegerOperation.
  if ((op == '/' || op == '%') && y == 0.0) {
    ResultServerError(context, 8134, "Divide by zero error encountered.");
    return;
  }
  // std::fmod keeps the sign of the left operand: -7.5 % 2.0 is -1.5.
  const double result = op == '+'   ? x + y
                        : op == '-' ? x - y
                        : op == '*' ? x * y
                        : op == '/' ? x / y
                                    : std::fmod(x, y);
  sqlite3_result_double(context, result);
}

// AVG: of integers an integer (the sum divided and cut toward zero), as SQL Server gives it.
// SQLite hands the state over zero-filled.
struct Average {
  // Sums every value that is not NULL, integers included, because a later row may turn out not to
  // be an integer. Which of the two sums counts is settled in AverageFinal.
  double real_sum;
  int64_t integer_sum;
  int64_t count;
  // Set by any value that is neither an integer nor NULL, text included; from then on the average
  // is a floating-point number.
  bool any_real;
  // Stays set once the integer sum has overflowed, but matters only if all values were integers.
  bool overflow;
};

void AverageStep(sqlite3_context* context, int, sqlite3_value** arguments) {
  // SQLite allocates the state on the first call for a group and returns the same memory on later
  // calls; null means that it ran out of memory. NULL values add to neither sum nor count, so AVG
  // of 1, NULL and 3 is 2.
  auto* average = static_cast<Average*>(sqlite3_aggregate_context(context, sizeof(Average)));
  if (average == nullptr || sqlite3_value_type(arguments[0]) == SQLITE_NULL) return;
  const int type = sqlite3_value_type(arguments[0]);
  if (type == SQLITE_INTEGER) {
    const int64_t n = sqlite3_value_int64(arguments[0]);
    if (__builtin_add_overflow(average->integer_sum, n, &average->integer_sum)) average->overflow = true;
  } else {
    average->any_real = true;
  }
  average->real_sum += sqlite3_value_double(arguments[0]);
  ++average->count;
}

void AverageFinal(sqlite3_context* context) {
  // Size 0 asks for existing state without allocating. It is null when no row was stepped, so an
  // empty group gives NULL, as does one of NULLs only, whose count is 0.
  auto* average = static_cast<Average*>(sqlite3_aggregate_context(context, 0));
  if (average == nullptr || average->count == 0) {
    sqlite3_result_null(context);
  } else if (!average->any_real) {
    if (average->overflow) {
      ResultServerError(context, 8115,
                        "Arithmetic overflow error converting expression to data type bigint.");
      return;
    }
    // 1 and 2 give 3 / 2, which is 1, and -1 and -2 give -1. The count cannot be zero here, as
    // that case has returned NULL above.
    sqlite3_result_int64(context, average->integer_sum / average->count);
  } else {
    sqlite3_result_double(context, average->real_sum / static_cast<double>(average->count));
  }
}

// SUM of an int column: an int, which fails past int's range. SQLite hands the state over
// zero-filled.
struct IntSum {
  // Kept in 64 bits so that only the total has to fit an int: 2147483647, 1 and -1 pass through a
  // larger value and still succeed.
  int64_t sum;
  // Tells a sum of 0 from a group without values, which must give NULL.
  bool any;
  bool overflow;
};

void IntSumStep(sqlite3_context* context, int, sqlite3_value** arguments) {
  auto* total = static_cast<IntSum*>(sqlite3_aggregate_context(context, sizeof(IntSum)));
  if (total == nullptr || sqlite3_value_type(arguments[0]) == SQLITE_NULL) return;
  total->any = true;
  if (__builtin_add_overflow(total->sum, sqlite3_value_int64(arguments[0]), &total->sum))
    total->overflow = true;
}

void IntSumFinal(sqlite3_context* context) {
  auto* total = static_cast<IntSum*>(sqlite3_aggregate_context(context, 0));
  // The state is missing when there were no rows, and `any` is false when all of them were NULL;
  // both give NULL and not 0.
  if (total == nullptr || !total->any) {
    sqlite3_result_null(context);
  } else if (total->overflow || total->sum < INT32_MIN || total->sum > INT32_MAX) {
    ResultServerError(context, 8115, "Arithmetic overflow error converting expression to data type int.");
  } else {
    sqlite3_result_int64(context, total->sum);
  }
}

// T-SQL's LIKE: % any run, _ one character, [abc] [a-c] [^a] sets, an optional escape character.
bool Match(const std::u32string& p, size_t pi, const std::u32string& s, size_t si, char32_t escape,
           bool fold) {
  // With `fold` set, letters are compared by their folded forms; otherwise the code points must be
  // equal.
  auto same = [&](char32_t a, char32_t b) { return fold ? FoldCharacter(a) == FoldCharacter(b) : a == b; };
  // On each turn the pattern before `pi` has matched the value before `si`. Every branch but %
  // uses up one character of the value, and only % tries several lengths, by recursion.
  while (pi < p.size()) {
    const char32_t c = p[pi];
    // Tested before the wildcards so that the escape can make them literal: with '!' as the
    // escape, '50!%' matches only '50%'. An escape that ends the pattern has nothing to act on and
    // is compared as an ordinary character.
    if (escape != 0 && c == escape && pi + 1 < p.size()) {
      if (si >= s.size() || !same(p[pi + 1], s[si])) return false;
      pi += 2, ++si;
      continue;
    }
    // A run of % means the same as one, and skipping the rest saves nested retries. A % at the end
    // accepts whatever remains; otherwise the rest of the pattern is tried from each later
    // position. For 'a%c' on 'abc' it fails at 'b' and matches at 'c'.
    if (c == U'%') {
      while (pi < p.size() && p[pi] == U'%') ++pi;
      if (pi == p.size()) return true;
      for (size_t k = si; k <= s.size(); ++k) {
        if (Match(p, pi, s, k, escape, fold)) return true;
      }
      return false;
    }
    // What follows needs a character of the value, so this also guards the reads of s[si] below.
    if (si >= s.size()) return false;
    if (c == U'_') {
      ++pi, ++si;
      continue;
    }
    if (c == U'[') {
      // Without a closing bracket, [ is no set and falls through to be compared as itself.
      const size_t close = p.find(U']', pi + 1);
      if (close != std::u32string::npos) {
        size_t k = pi + 1;
        const bool negate = k < close && p[k] == U'^';
        if (negate) ++k;
        bool found = false;
        for (; k < close; ++k) {
          // A hyphen makes a range only with a character on both sides inside the brackets, so in
          // [a-] it stands for itself.
          if (k + 2 < close && p[k + 1] == U'-') {
            // A range goes by code point and accepts the character if either the folded or the
            // written forms fall within it.
            const char32_t x = fold ? FoldCharacter(s[si]) : s[si];
            if ((x >= (fold ? FoldCharacter(p[k]) : p[k]) &&
                 x <= (fold ? FoldCharacter(p[k + 2]) : p[k + 2])) ||
                (s[si] >= p[k] && s[si] <= p[k + 2]))
              found = true;
            // Together with the loop's own step this passes all three characters of the range.
            k += 2;
          } else if (same(p[k], s[si])) {
            found = true;
          }
        }
        // Fails when a plain set lacks the character or a negated one has it. An empty []
        // therefore matches nothing, and [^] matches any one character.
        if (found == negate) return false;
        pi = close + 1, ++si;
        continue;
      }
    }
    if (!same(c, s[si])) return false;
    ++pi, ++si;
  }
  // The pattern has to cover the whole value, so text left over is a mismatch.
  return si == s.size();
}

void Like(sqlite3_context* context, int count, sqlite3_value** arguments) {
  // SQLite hands over the pattern first and the value second: x LIKE y arrives as like(y, x).
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // RegisterCaseRules passes a null pointer for rules that ignore case. The pointer is only
  // compared with null, not used.
  const bool fold = sqlite3_user_data(context) == nullptr;
  const std::u32string pattern = Decode(TextArgument(arguments[0]));
  std::u32string value = Decode(TextArgument(arguments[1]));
  char32_t escape = 0;
  if (count > 2) {
    const std::u32string e = Decode(TextArgument(arguments[2]));
    // Counted after decoding, so an escape of several bytes is still one character. Empty text and
    // longer text are both refused.
    if (e.size() != 1) {
      ResultServerError(context, 506,
                        "The invalid escape character \"" + std::string(TextArgument(arguments[2])) +
                            "\" was specified in a LIKE predicate.");
      return;
    }
    escape = e[0];
  }
  // The value is tried as it stands first, so that a pattern ending in a blank can match: 'ab '
  // LIKE 'ab ' succeeds at once, while 'ab  ' LIKE 'ab' succeeds only on the second try, without
  // the blanks.
  bool matched = Match(pattern, 0, value, 0, escape, fold);
  if (!matched && !value.empty() && value.back() == U' ') {
    // Trailing blanks of the value do not count; those of the pattern do.
    while (!value.empty() && value.back() == U' ') value.pop_back();
    matched = Match(pattern, 0, value, 0, escape, fold);
  }
  sqlite3_result_int(context, matched ? 1 : 0);
}

}  // namespace

// Each registration runs only if those before it succeeded, so the code returned is that of the
// first failure. SQLITE_DETERMINISTIC tells SQLite that equal arguments give equal results, which
// lets it compute a constant call once.
int RegisterTsqlFunctions(sqlite3* db) {
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "vesk_upper", 1, kPure, nullptr, &ChangeCase<true>, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_lower", 1, kPure, nullptr, &ChangeCase<false>, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_substring", 3, kPure, nullptr, &Substring, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_divisor", 1, kPure, nullptr, &Divisor, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_integer", 4, kPure, nullptr, &Integer, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_arithmetic", 3, kPure, nullptr, &Arithmetic, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_int_sum", 1, SQLITE_UTF8, nullptr, nullptr, &IntSumStep,
                                 &IntSumFinal);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_avg", 1, SQLITE_UTF8, nullptr, nullptr, &AverageStep,
                                 &AverageFinal);
  // Leaves the connection with a LIKE that ignores case. A call of RegisterCaseRules for the other
  // rule has to come after this one, or it would be replaced here.
  if (rc == SQLITE_OK) rc = RegisterCaseRules(db, false);
  return rc;
}

// SQLite runs the LIKE operator through the functions named like, so registering them again with
// the same argument count replaces its behaviour on this connection. Both forms, without and with
// ESCAPE, must be set, or the two would follow different rules.
int RegisterCaseRules(sqlite3* db, bool case_sensitive) {
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // `db` serves only as a pointer that is not null; Like does not read through it.
  void* flag = case_sensitive ? db : nullptr;
  int rc = sqlite3_create_function(db, "like", 2, kPure, flag, &Like, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "like", 3, kPure, flag, &Like, nullptr, nullptr);
  return rc;
}

}  // namespace sqlserver::detail
