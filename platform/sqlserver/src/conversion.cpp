/*
 * Converts SQLite values to SQL Server types from within SQL, through the functions vesk_convert
 * and vesk_cast. Convert hands NULL and blobs through, decodes the type codes in its arguments and
 * picks one converter by the target's family. A converter either sets the SQLite result itself and
 * returns nothing, or returns a Failure, which Convert turns into a marked error text carrying a
 * message number. Decimals come back as integers or doubles, dates as fixed-width text. No state
 * changes between calls, so a result depends on the arguments and on which function was called.
 */
#include "conversion.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "collation.h"
#include "types.h"

namespace sqlserver::detail {
namespace {

using Kind = SqlType::Kind;

// An empty optional<Failure> means the result is already set, so a converter must not return one
// after setting a result.
struct Failure {
  int number;
  std::string message;
};

// Only the blank character counts, not tabs or line ends. The returned view points into the
// caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The name of the value's type for messages: the source column's type when known, else what its
// storage says.
std::string SourceName(sqlite3_value* value, const SqlType* source) {
  // A source of kNone or kNull says nothing useful about the value, so the storage class decides
  // below.
  if (source != nullptr && source->kind != Kind::kNone && source->kind != Kind::kNull)
    return FamilyName(*source);
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return "int";
    case SQLITE_FLOAT:
      // A source that was passed but has no type gives "float"; with no source at all the value is
      // called "numeric".
      return source != nullptr && source->kind == Kind::kNone ? "float" : "numeric";
    default:
      return "varchar";
  }
}

// Counts lead bytes and skips continuation bytes (10xxxxxx). A lead byte from 0xF0 up starts a
// four-byte character, which takes a surrogate pair in UTF-16 and so counts 2.
size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The length of text as its type counts it: UTF-8 bytes for char/varchar, UTF-16 units for the n-types.
size_t LengthIn(const SqlType& type, std::string_view text) {
  return type.kind == Kind::kNChar || type.kind == Kind::kNVarChar ? Utf16Length(text) : text.size();
}

// ---- numbers ----

struct Decimal {
  // The digits stay text, so rounding works on decimal digits without binary error. Zero has an
  // empty `whole`, which makes its size the count of significant whole digits.
  bool negative = false;
  std::string whole;     // digits without leading zeros
  std::string fraction;  // digits
};

// [blanks][+|-]digits[.digits][blanks], or .digits; nothing else.
std::optional<Decimal> ParseDecimal(std::string_view text) {
  text = TrimBlanks(text);
  Decimal d;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  const size_t whole_start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  d.whole = std::string(text.substr(whole_start, i - whole_start));
  if (i < text.size() && text[i] == '.') {
    const size_t start = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    d.fraction = std::string(text.substr(start, i - start));
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, while "", "+"
  // and "." fail.
  if (i != text.size() || (d.whole.empty() && d.fraction.empty())) return std::nullopt;
  // For a text of zeros only, find_first_not_of gives npos, and the min turns that into erasing
  // the whole string. "007.50" leaves "7" and "50".
  d.whole.erase(0, std::min(d.whole.find_first_not_of('0'), d.whole.size()));
  return d;
}

// Rounds to `scale` decimals, half away from zero.
void RoundDecimal(Decimal& d, int scale) {
  // A short fraction is padded with zeros, so after this function it has exactly `scale` digits.
  // `scale` must not be negative.
  if (static_cast<int>(d.fraction.size()) <= scale) {
    d.fraction.append(static_cast<size_t>(scale) - d.fraction.size(), '0');
    return;
  }
  // The first dropped digit alone decides; since the sign is kept apart, rounding the digits up
  // moves away from zero for negative numbers too.
  const bool up = d.fraction[static_cast<size_t>(scale)] >= '5';
  d.fraction.resize(static_cast<size_t>(scale));
  if (!up) return;
  // Whole and fraction are joined so that a carry can cross the point. 9.995 at scale 2 becomes
  // "999", the nines turn to "000", a 1 goes in front, and "1000" splits into "10" and "00".
  std::string digits = d.whole + d.fraction;
  int k = static_cast<int>(digits.size()) - 1;
  while (k >= 0 && digits[static_cast<size_t>(k)] == '9') digits[static_cast<size_t>(k--)] = '0';
  if (k < 0)
    digits.insert(digits.begin(), '1');
  else
    ++digits[static_cast<size_t>(k)];
  d.whole = digits.substr(0, digits.size() - d.fraction.size());
  d.fraction = digits.substr(d.whole.size());
  // When `whole` was empty and no carry reached it, it stays empty: 0.005 at scale 2 gives "" and
  // "01".
  d.whole.erase(0, std::min(d.whole.find_first_not_of('0'), d.whole.size()));
}

// A number without a fractional part goes out as an integer, so 12.00 gives 12; other values go
// out as the double nearest to their text.
void ResultDecimal(sqlite3_context* context, const Decimal& d) {
  const bool whole_number = d.fraction.find_first_not_of('0') == std::string::npos;
  // Eighteen digits always fit an int64, so strtoll cannot overflow here. Longer whole numbers
  // take the double path below.
  if (whole_number && d.whole.size() <= 18) {
    const int64_t value = d.whole.empty() ? 0 : std::strtoll(d.whole.c_str(), nullptr, 10);
    sqlite3_result_int64(context, d.negative ? -value : value);
    return;
  }
  const std::string text = (d.negative ? "-" : "") + (d.whole.empty() ? "0" : d.whole) + "." + d.fraction;
  sqlite3_result_double(context, std::strtod(text.c_str(), nullptr));
}

// Integers and texts go through Decimal, while doubles take a binary shortcut where it is precise
// enough. A precision of 0 means the target states none, and the value is then neither rounded nor
// checked.
std::optional<Failure> ToDecimal(sqlite3_context* context, sqlite3_value* value, const SqlType& target,
                                 const SqlType* source) {
  int precision = target.precision, scale = target.scale;
  // The money types carry no precision of their own here; they are handled as decimal(19,4) and
  // decimal(10,4).
  if (target.kind == Kind::kMoney) precision = 19, scale = 4;
  if (target.kind == Kind::kSmallMoney) precision = 10, scale = 4;
  const std::string family = FamilyName(target);
  std::optional<Decimal> d;
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_INTEGER) {
    const int64_t n = sqlite3_value_int64(value);
    d = ParseDecimal(std::to_string(n));
  } else if (type == SQLITE_FLOAT) {
    const double v = sqlite3_value_double(value);
    // Infinity must be stopped before the scaling and the text form, neither of which can
    // represent it as digits.
    if (!std::isfinite(v)) {
      return Failure{8115, "Arithmetic overflow error converting float to data type " + family + "."};
    }
    if (precision == 0) {
      sqlite3_result_double(context, v);
      return std::nullopt;
    }
    // The usual amounts round in binary at once; a value beyond 15 digits goes through its text.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // These limits also keep `scale` and `precision` inside kPowers, whose last index is 18.
    if (scale <= 15 && precision <= 18 && std::fabs(v) < 1e15) {
      const double scaled = std::round(v * kPowers[scale]);  // half away from zero
      // The scaled value is compared with 10^precision after rounding. For decimal(5,2), 1000
      // scales to 100000, which reaches 10^5 and overflows, while 999.99 scales to 99999 and fits.
      if (std::fabs(scaled) >= kPowers[precision]) {
        return Failure{8115, "Arithmetic overflow error converting " + SourceName(value, source) +
                                 " to data type " + family + "."};
      }
      if (scale == 0)
        sqlite3_result_int64(context, static_cast<int64_t>(scaled));
      else
        sqlite3_result_double(context, scaled / kPowers[scale]);
      return std::nullopt;
    }
    // "%.*f" writes a double in full without an exponent, up to 309 digits before the point, so
    // the buffer must be far larger than a usual number.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", scale, v);
    d = ParseDecimal(text);
  } else {
    const std::string_view text = TextArgument(value);
    d = ParseDecimal(text);
    // Blank text counts as 0 for the money types but is an error for decimal. The default Decimal
    // has no digits, which ResultDecimal writes as 0.
    if (!d && target.kind != Kind::kDecimal && TrimBlanks(text).empty()) d = Decimal{};
    if (!d)
      return Failure{8114, "Error converting data type " + SourceName(value, source) + " to " + family + "."};
  }
  if (precision > 0) {
    RoundDecimal(*d, scale);
    // This must follow the rounding, which can add a digit: for decimal(5,2) the text 999.995
    // becomes 1000.00, with four whole digits where three are allowed.
    if (static_cast<int>(d->whole.size()) > precision - scale) {
      return Failure{8115, "Arithmetic overflow error converting " + SourceName(value, source) +
                               " to data type " + family + "."};
    }
  }
  ResultDecimal(context, *d);
  return std::nullopt;
}

// Kinds not listed here, bigint and bit among them, accept every int64.
bool IntegerRange(Kind kind, int64_t n) {
  switch (kind) {
    case Kind::kTinyInt:
      return n >= 0 && n <= 255;
    case Kind::kSmallInt:
      return n >= -32768 && n <= 32767;
    case Kind::kInt:
      return n >= INT32_MIN && n <= INT32_MAX;
    default:
      return true;
  }
}

// Numbers and texts share the final range check, but a text that is out of range fails earlier,
// with a message that names its type and value.
std::optional<Failure> ToInteger(sqlite3_context* context, sqlite3_value* value, const SqlType& target,
                                 const SqlType* source) {
  const std::string family = FamilyName(target);
  const Failure overflow{8115,
                         "Arithmetic overflow error converting expression to data type " + family + "."};
  int64_t n = 0;
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_INTEGER) {
    n = sqlite3_value_int64(value);
  } else if (type == SQLITE_FLOAT) {
    // The fraction is dropped, not rounded: 2.9 gives 2 and -2.9 gives -2.
    const double v = std::trunc(sqlite3_value_double(value));
    // The bound is 2^63, which a double holds exactly but an int64 does not, so the upper test
    // excludes it while -2^63 is allowed. Casting a double outside this range is undefined
    // behaviour.
    if (!std::isfinite(v) || v < -9.2233720368547758e18 || v >= 9.2233720368547758e18) return overflow;
    n = static_cast<int64_t>(v);
  } else {
    const std::string_view raw = TextArgument(value);
    const std::string_view text = TrimBlanks(raw);
    const std::string source_name = SourceName(value, source);
    // Messages quote the text as it came, with its outer blanks.
    std::string quoted = "'";
    quoted += raw;
    quoted += "'";
    // Bit also takes the words true and false in either case; other texts of four or five
    // characters go on to the digit parser.
    if (target.kind == Kind::kBit && (text.size() == 4 || text.size() == 5)) {
      std::string lower;
      for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (lower == "true" || lower == "false") {
        sqlite3_result_int(context, lower == "true" ? 1 : 0);
        return std::nullopt;
      }
    }
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // An empty or blank text counts as 0, but a sign with no digits after it is an error.
    const bool digits = i > digits_start || text.empty();
    if (i != text.size() || !digits) {
      if (target.kind == Kind::kBigInt)
        return Failure{8114, "Error converting data type " + source_name + " to bigint."};
      return Failure{245, "Conversion failed when converting the " + source_name + " value " + quoted +
                              " to data type " + family + "."};
    }
    // Leading zeros go first so that the length measures the size of the number; one zero is kept
    // for "000".
    std::string_view number = text.substr(digits_start);
    while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
    bool fits = number.size() <= 18;
    if (fits) n = number.empty() ? 0 : std::strtoll(std::string(number).c_str(), nullptr, 10);
    if (negative) n = -n;
    if (!fits || !IntegerRange(target.kind == Kind::kBit ? Kind::kBigInt : target.kind, n)) {
      switch (target.kind) {
        case Kind::kBit:
          // Such a number has more than 18 digits and no leading zero, so it is not zero, and bit
          // turns anything but zero into 1.
          n = 1;
          break;
        case Kind::kInt:
          return Failure{248, "The conversion of the " + source_name + " value " + quoted +
                                  " overflowed an int column."};
        case Kind::kSmallInt:
          return Failure{244, "The conversion of the " + source_name + " value " + quoted +
                                  " overflowed an INT2 column. Use a larger integer column."};
        case Kind::kTinyInt:
          return Failure{244, "The conversion of the " + source_name + " value " + quoted +
                                  " overflowed an INT1 column. Use a larger integer column."};
        default:
          return Failure{8115, "Arithmetic overflow error converting expression to data type bigint."};
      }
    }
  }
  if (target.kind == Kind::kBit) n = n != 0 ? 1 : 0;
  if (!IntegerRange(target.kind, n)) return overflow;
  sqlite3_result_int64(context, n);
  return std::nullopt;
}

// Numbers pass without a range check, blank text gives 0, and other text must be a complete finite
// number.
std::optional<Failure> ToFloat(sqlite3_context* context, sqlite3_value* value, const SqlType& target,
                               const SqlType* source) {
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    sqlite3_result_double(context, sqlite3_value_double(value));
    return std::nullopt;
  }
  const std::string text(TrimBlanks(TextArgument(value)));
  if (text.empty()) {
    sqlite3_result_double(context, 0.0);
    return std::nullopt;
  }
  // strtod alone would also accept "inf", "nan" and hexadecimal such as "0x10"; limiting the
  // characters first keeps them out.
  const bool plain = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
  char* end = nullptr;
  const double v = plain ? std::strtod(text.c_str(), &end) : 0.0;
  // `end` must reach the end of the text, which refuses forms made of allowed characters such as
  // "1-2" or "1e".
  if (!plain || end != text.c_str() + text.size() || !std::isfinite(v)) {
    return Failure{
        8114, "Error converting data type " + SourceName(value, source) + " to " + FamilyName(target) + "."};
  }
  sqlite3_result_double(context, v);
  return std::nullopt;
}

// ---- dates ----

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// `m` must be 1 to 12, as it indexes the table; ParseDateTime tests the month before it calls
// this.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// The defaults matter: a part that the text leaves out keeps its value here, so a date alone is at
// midnight and a time alone falls on 1900-01-01.
struct DateTime {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Reads n digits at i.
bool Digits(std::string_view text, size_t& i, size_t n, int& value) {
  // `i` moves only on success, so a caller can try another form from the same place. `value` may
  // be overwritten even on failure.
  if (i + n > text.size()) return false;
  value = 0;
  for (size_t k = 0; k < n; ++k) {
    const char c = text[i + k];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  i += n;
  return true;
}

// One or two digits.
bool ShortNumber(std::string_view text, size_t& i, int& value) {
  if (!Digits(text, i, 1, value)) return false;
  // The second digit has its own variable because a failed Digits can set its output to 0, which
  // would lose the first digit.
  int second = 0;
  size_t j = i;
  if (Digits(text, j, 1, second)) {
    value = value * 10 + second;
    i = j;
  }
  return true;
}

// Reads h:mm, h:mm:ss or h:mm:ss with a fraction after a point or colon. It checks only the shape;
// ParseDateTime checks the ranges.
bool ParseTime(std::string_view text, size_t& i, DateTime& dt) {
  if (!ShortNumber(text, i, dt.hour) || i >= text.size() || text[i] != ':') return false;
  ++i;
  if (!Digits(text, i, 2, dt.minute)) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!Digits(text, i, 2, dt.second)) return false;
    if (i < text.size() && (text[i] == '.' || text[i] == ':')) {
      ++i;
      const size_t start = i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
      // Three fraction digits are kept and the rest are read but dropped. Short ones are padded on
      // the right, so ".5" means 500 ms and ".1239" means 123.
      std::string ms(text.substr(start, std::min<size_t>(i - start, 3)));
      if (ms.empty()) return false;
      ms.append(3 - ms.size(), '0');
      dt.millisecond = std::atoi(ms.c_str());
    }
  }
  return true;
}

// The date forms a client usually sends: yyyy-mm-dd, yyyy/mm/dd, yyyymmdd, mm/dd/yyyy, each with an
// optional time after a blank or T; a time alone is on 1900-01-01. 0: no date, 1: out of range.
int ParseDateTime(std::string_view text, DateTime& dt) {
  text = TrimBlanks(text);
  size_t i = 0;
  int a = 0;
  bool have_date = true;
  // Four leading digits mark a year-first date. "12/31/2024" and "12:30:45" stop at their third
  // character and go to the other branch.
  if (text.size() >= 8 && Digits(text, i, 4, a)) {
    dt.year = a;
    if (i < text.size() && (text[i] == '-' || text[i] == '/' || text[i] == '.')) {
      const char separator = text[i++];
      // Both separators must be the same character, so "2024-01/05" is no date.
      if (!ShortNumber(text, i, dt.month) || i >= text.size() || text[i++] != separator ||
          !ShortNumber(text, i, dt.day))
        return 0;
    } else if (!Digits(text, i, 2, dt.month) || !Digits(text, i, 2, dt.day)) {
      return 0;
    }
  } else {
    i = 0;
    size_t j = 0;
    int first = 0;
    if (ShortNumber(text, j, first) && j < text.size() && text[j] == '/') {
      i = j + 1;
      dt.month = first;
      if (!ShortNumber(text, i, dt.day) || i >= text.size() || text[i++] != '/' ||
          !Digits(text, i, 4, dt.year))
        return 0;
    } else {
      have_date = false;
    }
  }
  if (have_date && i < text.size()) {
    if (text[i] != ' ' && text[i] != 'T') return 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == 'T')) ++i;
  }
  if (i < text.size() && !ParseTime(text, i, dt)) return 0;
  // Returns 2 for success. A blank text also succeeds and leaves the defaults, 1900-01-01 at
  // midnight; any characters left over mean the text is no date.
  if (i != text.size() || (!have_date && text.empty())) return text.empty() ? 2 : 0;
  // The order counts: DaysInMonth may be called only once the month is known to be in 1 to 12.
  if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > DaysInMonth(dt.year, dt.month) ||
      dt.hour > 23 || dt.minute > 59 || dt.second > 59)
    return 1;
  return 2;
}

// Writes n as `width` digits at `out`; returns the end.
char* PutDigits(char* out, int n, int width) {
  // Fills from the right and pads with zeros, so 7 in width 2 gives "07". `n` must not be
  // negative, and digits beyond `width` are lost.
  for (int k = width - 1; k >= 0; --k, n /= 10) out[k] = static_cast<char>('0' + n % 10);
  return out + width;
}

// yyyy-mm-dd for date, yyyy-mm-dd hh:mi:00 for smalldatetime, yyyy-mm-dd hh:mi:ss.mmm for datetime,
// into `out` (24 bytes); returns the length.
size_t FormatDateTime(const DateTime& dt, Kind kind, char* out) {
  char* p = PutDigits(out, dt.year, 4);
  *p++ = '-';
  p = PutDigits(p, dt.month, 2);
  *p++ = '-';
  p = PutDigits(p, dt.day, 2);
  if (kind != Kind::kDate) {
    *p++ = ' ';
    p = PutDigits(p, dt.hour, 2);
    *p++ = ':';
    p = PutDigits(p, dt.minute, 2);
    *p++ = ':';
    p = PutDigits(p, kind == Kind::kSmallDateTime ? 0 : dt.second, 2);
    if (kind == Kind::kDateTime) {
      *p++ = '.';
      p = PutDigits(p, dt.millisecond, 3);
    }
  }
  // No terminating zero is written, so callers need this length; the longest form, datetime, takes
  // 23 characters.
  return static_cast<size_t>(p - out);
}

// Days since 1900-01-01 to a civil date (Howard Hinnant's algorithm).
DateTime FromDays(int64_t days_since_1900) {
  // 1900-01-01 is 25567 days before 1970-01-01, which is day 719468 counted from 0000-03-01.
  const int64_t z = days_since_1900 - 25567 + 719468;
  // Day numbers are split into eras of 400 years, 146097 days each. Subtracting 146096 from a
  // negative `z` makes the division round down rather than towards zero.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Years here start on 1 March, which puts the leap day last. The terms take out the leap days of
  // 4, 100 and 400 years before dividing by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  DateTime dt;
  dt.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  dt.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year. Day 0 gives era 4, year 299 of the era
  // and day 306 of that year, which is 1 January of 299 + 1600 + 1 = 1900.
  dt.year = static_cast<int>(yoe + era * 400 + (dt.month <= 2 ? 1 : 0));
  return dt;
}

// A number counts days from 1900-01-01 with the time as its fraction; other values are parsed as
// text. Both end as text in the target's fixed form.
std::optional<Failure> ToDateTime(sqlite3_context* context, sqlite3_value* value, const SqlType& target,
                                  const SqlType* source) {
  DateTime dt;
  const int type = sqlite3_value_type(value);
  const std::string family = FamilyName(target);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    if (target.kind == Kind::kDate) {
      return Failure{206, "Operand type clash: " + SourceName(value, source) + " is incompatible with date"};
    }
    const double days = sqlite3_value_double(value);
    // The accepted days run from 1753-01-01 (-53690) to the end of 9999-12-31 (2958463).
    if (days < -53690 || days >= 2958464) {
      return Failure{8115, "Arithmetic overflow error converting expression to data type " + family + "."};
    }
    // floor keeps the time part positive before 1900: -1.25 is day -2 plus 0.75, that is
    // 1899-12-30 18:00.
    const double whole = std::floor(days);
    dt = FromDays(static_cast<int64_t>(whole));
    const auto ms = static_cast<int64_t>(std::llround((days - whole) * 86400000.0));
    dt.hour = static_cast<int>(ms / 3600000);
    dt.minute = static_cast<int>(ms / 60000 % 60);
    dt.second = static_cast<int>(ms / 1000 % 60);
    dt.millisecond = static_cast<int>(ms % 1000);
  } else {
    const int parsed = ParseDateTime(TextArgument(value), dt);
    if (parsed == 0) {
      return Failure{241, "Conversion failed when converting date and/or time from character string."};
    }
    // The first accepted year depends on the type, so a date that parses well can still fail:
    // 1700-01-01 suits date but not datetime.
    const int low_year = target.kind == Kind::kDateTime        ? 1753
                         : target.kind == Kind::kSmallDateTime ? 1900
                                                               : 1;
    const int high_year = target.kind == Kind::kSmallDateTime ? 2079 : 9999;
    if (parsed == 1 || dt.year < low_year || dt.year > high_year) {
      return Failure{242, "The conversion of a " + SourceName(value, source) + " data type to a " + family +
                              " data type resulted in an out-of-range value."};
    }
  }
  if (target.kind == Kind::kDateTime) {
    // datetime keeps time in steps of 1/300 second.
    const int ticks = static_cast<int>(std::lround(dt.millisecond * 0.3));
    dt.millisecond = static_cast<int>(std::lround(ticks / 0.3));
    if (dt.millisecond >= 1000) dt.millisecond = 997;
  }
  char text[24];
  const size_t length = FormatDateTime(dt, target.kind, text);
  // `text` is a local buffer, so SQLite has to take its own copy.
  sqlite3_result_text(context, text, static_cast<int>(length), SQLITE_TRANSIENT);
  return std::nullopt;
}

// ---- text ----

// SQL Server's float to text: at most six significant digits, exponent with sign and three digits.
std::string FloatText(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  std::string out = text;
  const size_t e = out.find('e');
  if (e != std::string::npos) {
    // The two characters skipped are the "e" and its sign, which %g always writes. 1234567 prints
    // as "1.23457e+06" and becomes "1.23457e+006".
    std::string digits = out.substr(e + 2);
    digits.insert(0, 3 > digits.size() ? 3 - digits.size() : 0, '0');
    out = out.substr(0, e + 2) + digits;
  }
  return out;
}

// The longest start of `text` that `type` holds in `limit`, cut between characters.
std::string_view CutTo(const SqlType& type, std::string_view text, size_t limit) {
  size_t end = 0, length = 0;
  while (end < text.size()) {
    size_t next = end;
    NextCharacter(text, next);
    const size_t more = LengthIn(type, text.substr(end, next - end));
    // A character that does not fit whole is left out. With a limit of 3 for nvarchar, two letters
    // and a four-byte character keep only the letters, since 2 + 2 exceeds 3.
    if (length + more > limit) break;
    length += more;
    end = next;
  }
  return text.substr(0, end);
}

// `cuts`: an explicit conversion (CAST), which cuts a text too long for its type where a value
// going into a column fails.
std::optional<Failure> ToText(sqlite3_context* context, sqlite3_value* value, const SqlType& target,
                              const SqlType* source, bool cuts) {
  const int type = sqlite3_value_type(value);
  std::string converted;
  std::string_view text;
  const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  if (type == SQLITE_INTEGER) {
    converted = std::to_string(sqlite3_value_int64(value));
  } else if (type == SQLITE_FLOAT) {
    const double v = sqlite3_value_double(value);
    char buffer[400];
    // The double has lost its trailing zeros, so the source's scale restores them: 12.5 from a
    // decimal(9,2) column gives "12.50".
    if (source != nullptr && source->kind == Kind::kDecimal && source->precision > 0) {
      std::snprintf(buffer, sizeof buffer, "%.*f", source->scale, v);
      converted = buffer;
    } else if (source != nullptr && IsApproximate(*source)) {
      converted = FloatText(v);
    } else {
      converted = std::string(TextArgument(value));
    }
  }
  // For a number `text` points into `converted`, which must stay unchanged from here on.
  text = number ? std::string_view(converted) : TextArgument(value);
  // A kMax target has no limit, so nothing is cut or padded.
  if (target.length != SqlType::kMax) {
    const auto limit = static_cast<size_t>(target.length);
    const size_t length = LengthIn(target, text);
    if (length > limit) {
      if (number) {
        // An integer too long for char or varchar gives "*" instead of an error, so 12345 in
        // varchar(3) is "*". The n-types and non-integer numbers fail with 8115.
        if (type == SQLITE_INTEGER && (target.kind == Kind::kChar || target.kind == Kind::kVarChar)) {
          sqlite3_result_text(context, "*", 1, SQLITE_STATIC);
          return std::nullopt;
        }
        return Failure{8115, "Arithmetic overflow error converting " + SourceName(value, source) +
                                 " to data type " + FamilyName(target) + "."};
      }
      // Blanks beyond the length are cut without a word; anything else is truncation.
      std::string_view kept = text;
      while (!kept.empty() && kept.back() == ' ' && LengthIn(target, kept) > limit) kept.remove_suffix(1);
      // Only characters other than trailing blanks can still be over the limit: "abc  " fits
      // varchar(3) in both modes, while "abcd" fails in one and becomes "abc" in the other.
      if (LengthIn(target, kept) > limit) {
        if (!cuts) return Failure{8152, "String or binary data would be truncated."};
        kept = CutTo(target, kept, limit);
      }
      text = kept;
    }
    if (target.kind == Kind::kChar || target.kind == Kind::kNChar) {
      // The padding is counted in the target's own units; a blank is one byte and one UTF-16 unit,
      // so one character fills one place either way.
      const size_t have = LengthIn(target, text);
      if (have < limit) {
        std::string padded(text);
        padded.append(limit - have, ' ');
        sqlite3_result_text(context, padded.data(), static_cast<int>(padded.size()), SQLITE_TRANSIENT);
        return std::nullopt;
      }
    }
  }
  // Text is only ever shortened on the way here, so an equal byte count means it is unchanged, and
  // the original value can be returned as it is.
  if (!number && text.size() == static_cast<size_t>(sqlite3_value_bytes(value)) && type == SQLITE_TEXT) {
    sqlite3_result_value(context, value);
  } else {
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  return std::nullopt;
}

// Takes the value, the target's type code and optionally the source's type code, which serves the
// number formats and the messages.
void Convert(sqlite3_context* context, int count, sqlite3_value** arguments) {
  sqlite3_value* value = arguments[0];
  const int type = sqlite3_value_type(value);
  // NULL is settled before the type codes are read, so no converter has to handle it.
  if (type == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const SqlType target = TypeOfCode(sqlite3_value_int64(arguments[1]));
  const SqlType source_type = count > 2 ? TypeOfCode(sqlite3_value_int64(arguments[2])) : SqlType{};
  const SqlType* source = count > 2 ? &source_type : nullptr;
  std::optional<Failure> failure;
  if (type == SQLITE_BLOB || target.kind == Kind::kNone || target.kind == Kind::kNull) {
    sqlite3_result_value(context, value);
  } else if (IsText(target)) {
    // Non-null function data marks vesk_cast; it affects only text, where it allows cutting.
    failure = ToText(context, value, target, source, sqlite3_user_data(context) != nullptr);
  } else if (IsInteger(target)) {
    failure = ToInteger(context, value, target, source);
  } else if (IsExactNumeric(target)) {
    failure = ToDecimal(context, value, target, source);
  } else if (IsApproximate(target)) {
    failure = ToFloat(context, value, target, source);
  } else {
    failure = ToDateTime(context, value, target, source);
  }
  if (failure) ResultServerError(context, failure->number, failure->message);
}

}  // namespace

// Writes the mark, the number, a blank and the message as one string, because an SQLite function
// error carries a text but no number of ours. Any reader of these errors depends on that layout.
void ResultServerError(sqlite3_context* context, int number, const std::string& message) {
  const std::string text = std::string(kServerErrorMark) + std::to_string(number) + " " + message;
  sqlite3_result_error(context, text.c_str(), static_cast<int>(text.size()));
}

int RegisterConversionFunctions(sqlite3* db) {
  // SQLITE_DETERMINISTIC promises the same result for the same arguments, so Convert must not come
  // to depend on the clock, settings or the connection's state.
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // The first failing registration stops the rest, and its SQLite code is returned.
  int rc = sqlite3_create_function(db, "vesk_convert", 2, kPure, nullptr, &Convert, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_convert", 3, kPure, nullptr, &Convert, nullptr, nullptr);
  // CAST: the same conversion, explicit; the function's data marks it.
  static int explicit_conversion = 1;
  // Convert tests only whether this pointer is null, so the value 1 has no meaning. The variable
  // is static because SQLite keeps the pointer after this function returns.
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_cast", 2, kPure, &explicit_conversion, &Convert, nullptr, nullptr);
  return rc;
}

}  // namespace sqlserver::detail
