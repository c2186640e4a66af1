/*
 * Compares text by the server's rules and gives SQLite the collations and SQL functions built on
 * that. NextCharacter is the one decoder that comparison, counting and prefix cutting share, so
 * lengths in the SQL functions are in characters, not bytes. RegisterServerFunctions installs the
 * callbacks on a connection, and SQLite calls them while it runs statements. Case mapping beyond
 * ASCII uses one process-wide locale, made on demand and kept until FreeFoldingLocale.
 */
#include "collation.h"

#include <locale.h>
#include <sqlite3.h>
#include <wctype.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include "conversion.h"
#include "tsql_functions.h"

namespace sqlserver::detail {

// The caller must keep i below text.size(). Each call moves i by at least one byte, so loops over
// malformed text still end. For the bytes C3 A9, the lead shifted right by 5 is 6, so extra is 1;
// the lead contributes 3, and 3 shifted left by 6 joined with 29 hex gives E9.
char32_t NextCharacter(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
  // A sequence cut off by the end of the text fails this test and is handled as a single byte
  // below.
  if (extra > 0 && i + static_cast<size_t>(extra) < text.size()) {
    char32_t c = lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = valid && (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (valid) {
      i += static_cast<size_t>(extra) + 1;
      return c;
    }
  }
  ++i;
  return extra == 0 ? lead : 0x110000 + lead;
}

namespace {

// Made at the first comparison that folds a letter beyond ASCII, freed by FreeFoldingLocale.
std::atomic<locale_t> g_folding_locale{static_cast<locale_t>(0)};

// Threads may race to make the locale. The compare-exchange lets one of them win; a loser frees
// its own copy and returns the winner's, which the failed exchange has loaded into locale. If
// newlocale fails, nothing is stored and the next call tries again.
locale_t FoldingLocale() {
  locale_t locale = g_folding_locale.load(std::memory_order_acquire);
  if (locale != static_cast<locale_t>(0)) return locale;
  const locale_t fresh = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (fresh == static_cast<locale_t>(0)) return fresh;
  if (g_folding_locale.compare_exchange_strong(locale, fresh, std::memory_order_acq_rel)) return fresh;
  freelocale(fresh);
  return locale;
}

}  // namespace

char32_t FoldCharacter(char32_t c) {
  // ASCII is folded by arithmetic, so comparing plain ASCII text needs no locale at all.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  return LowerCharacter(c);
}

char32_t LowerCharacter(char32_t c) {
  // Values from 0x110000 up stand for undecodable bytes, not characters, and come back unchanged.
  // So does every value when the locale cannot be made.
  const locale_t locale = c < 0x110000 ? FoldingLocale() : static_cast<locale_t>(0);
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

char32_t UpperCharacter(char32_t c) {
  const locale_t locale = c < 0x110000 ? FoldingLocale() : static_cast<locale_t>(0);
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

std::string_view TextArgument(sqlite3_value* value) {
  // The text is asked for before its length, because this call may convert the value to UTF-8 and
  // sqlite3_value_bytes then measures that form. The memory belongs to SQLite, so the view must
  // not outlive the callback.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return {text != nullptr ? text : "", static_cast<size_t>(sqlite3_value_bytes(value))};
}

namespace {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

template <bool kCaseSensitive>
int CollationCallback(void*, int length_a, const void* a, int length_b, const void* b) {
  return CompareText({static_cast<const char*>(a), static_cast<size_t>(length_a)},
                     {static_cast<const char*>(b), static_cast<size_t>(length_b)}, kCaseSensitive);
}

// The byte length of the first `count` characters of UTF-8 text.
size_t PrefixBytes(std::string_view text, int64_t count) {
  // A count beyond the end of the text gives the whole length; 0 or less gives 0.
  size_t i = 0;
  for (int64_t n = 0; n < count && i < text.size(); ++n) NextCharacter(text, i);
  return i;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) NextCharacter(text, i);
  return count;
}

template <bool kFromLeft>
void LeftOrRight(sqlite3_context* context, int, sqlite3_value** arguments) {
  // NULL has to be tested first, since sqlite3_value_int64 would read a NULL count as 0 and give
  // an empty text instead of NULL.
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const int64_t count = sqlite3_value_int64(arguments[1]);
  if (count < 0) {
    sqlite3_result_error(context,
                         kFromLeft ? "Invalid length parameter passed to the left function."
                                   : "Invalid length parameter passed to the right function.",
                         -1);
    return;
  }
  const std::string_view text = TextArgument(arguments[0]);
  std::string_view part;
  if (kFromLeft) {
    part = text.substr(0, PrefixBytes(text, count));
  } else {
    // RIGHT skips the characters before the wanted ones. For 'héllo' and 2, total is 5, so 3
    // characters are skipped, which are 4 bytes, and 'lo' remains. A count of total or more skips
    // nothing.
    const int64_t total = static_cast<int64_t>(CharacterCount(text));
    part = text.substr(PrefixBytes(text, total > count ? total - count : 0));
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because part points into the
  // argument's own memory.
  sqlite3_result_text(context, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
}

// LEN: characters without the trailing blanks.
void Len(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // Leading blanks count and trailing ones do not: ' ab  ' gives 3, and a text of blanks alone
  // gives 0.
  sqlite3_result_int64(
      context, static_cast<int64_t>(CharacterCount(WithoutTrailingBlanks(TextArgument(arguments[0])))));
}

void GetDate(sqlite3_context* context, int, sqlite3_value**) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
}

// OBJECTPROPERTY(id, property) for the ids of sysobjects (rowids of sqlite_master): 1 or 0, or
// NULL for an unknown id or property.
void ObjectProperty(sqlite3_context* context, int, sqlite3_value** arguments) {
  // The user data serves only as a flag: RegisterServerFunctions passes a non-null pointer for
  // master and null for other databases.
  const bool is_master = sqlite3_user_data(context) != nullptr;
  // NULL is set first and stands unless a later step replaces it, which is how unknown ids and
  // unknown properties get their answer.
  sqlite3_result_null(context);
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return;
  const std::string_view property = TextArgument(arguments[1]);
  sqlite3* db = sqlite3_context_db_handle(context);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT type, name FROM main.sqlite_master WHERE rowid = ?", -1, &statement,
                         nullptr) != SQLITE_OK) {
    sqlite3_result_error_code(context, sqlite3_extended_errcode(db));
    return;
  }
  sqlite3_bind_int64(statement, 1, sqlite3_value_int64(arguments[0]));
  const int rc = sqlite3_step(statement);
  // The catalogue's storage failing fails the statement that asked.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) sqlite3_result_error_code(context, sqlite3_extended_errcode(db));
  if (rc == SQLITE_ROW) {
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    const bool system = name.rfind("sqlite_", 0) == 0 || (is_master && name == "sysdatabases");
    auto answer = [&](bool yes) { sqlite3_result_int(context, yes ? 1 : 0); };
    if (CompareText(property, "IsUserTable", false) == 0)
      answer(type == "table" && !system);
    else if (CompareText(property, "IsTable", false) == 0)
      answer(type == "table");
    else if (CompareText(property, "IsView", false) == 0)
      answer(type == "view");
    else if (CompareText(property, "IsSystemTable", false) == 0)
      answer(type == "table" && system);
  }
  sqlite3_finalize(statement);
}

}  // namespace

// After folding, characters are ordered by code point, and a text that is a prefix of the other
// comes first. Without case sensitivity 'abc ' equals 'ABC', while 'ab' is less than 'abc'.
int CompareText(std::string_view a, std::string_view b, bool case_sensitive) noexcept {
  a = WithoutTrailingBlanks(a);
  b = WithoutTrailingBlanks(b);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = NextCharacter(a, i), y = NextCharacter(b, j);
    if (!case_sensitive) {
      x = FoldCharacter(x);
      y = FoldCharacter(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void FreeFoldingLocale() noexcept {
  // The exchange hands the locale to one caller only, so it is freed once. No comparison may still
  // be running in another thread, as it could hold the freed locale; a later one makes a new
  // locale.
  const locale_t locale = g_folding_locale.exchange(static_cast<locale_t>(0), std::memory_order_acq_rel);
  if (locale != static_cast<locale_t>(0)) freelocale(locale);
}

int RegisterServerFunctions(sqlite3* db, bool is_master) {
  constexpr int kText = SQLITE_UTF8;
  // SQLite may reuse the result of a deterministic function for equal arguments. getdate depends
  // on the clock and OBJECTPROPERTY on the schema, so both are registered without this flag.
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // Each further registration runs only while rc is SQLITE_OK, so the first failure's code is the
  // one returned.
  int rc = sqlite3_create_collation(db, kCaseInsensitiveCollation, kText, nullptr, &CollationCallback<false>);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_collation(db, kCaseSensitiveCollation, kText, nullptr, &CollationCallback<true>);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_left", 2, kPure, nullptr, &LeftOrRight<true>, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "vesk_right", 2, kPure, nullptr, &LeftOrRight<false>, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "len", 1, kPure, nullptr, &Len, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "getdate", 0, kText, nullptr, &GetDate, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "OBJECTPROPERTY", 2, kText, is_master ? db : nullptr, &ObjectProperty,
                                 nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = RegisterConversionFunctions(db);
  if (rc == SQLITE_OK) rc = RegisterTsqlFunctions(db);
  return rc;
}

}  // namespace sqlserver::detail
