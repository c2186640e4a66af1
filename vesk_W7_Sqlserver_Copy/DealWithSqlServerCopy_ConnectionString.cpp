// The restored database's connection string, derived from the server's: the database that the
// server's string names, master, becomes vudidi, and nothing else of the string changes.
#include <string>
#include <string_view>
#include <vector>

#include "DealWithSqlServerCopy.h"
#include "rtl/codepage.h"

namespace {

constexpr std::string_view kServerDatabase = "master";
constexpr std::string_view kRestoredDatabase = "vudidi";

// The delimiters of the syntax (';', '=', quotes, blanks) are ASCII bytes that no double-byte
// character of the ANSI code pages uses as a trail byte, so the text is scanned byte by byte.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool NamesTheDatabase(std::string_view key) {
  return SameLetters(key, "Initial Catalog") || SameLetters(key, "Database");
}

struct Place {
  size_t offset;
  size_t length;
};

// Where the values of the keys that name the database hold "master" (any letter case, quoted or
// not; for a quoted value, inside its quotes). The syntax is the data-access layer's: key=value
// pairs separated by semicolons, blanks around keys and values dropped, a value in single or double
// quotes with the quote doubled inside. A text that breaks the syntax yields no place.
std::vector<Place> DatabaseValuesNamingMaster(std::string_view text) {
  std::vector<Place> places;
  size_t i = 0;
  while (i < text.size()) {
    size_t equals = i;
    while (equals < text.size() && text[equals] != '=' && text[equals] != ';') ++equals;
    if (equals == text.size() || text[equals] == ';') {
      if (!Trim(text.substr(i, equals - i)).empty()) return {};
      i = equals + 1;
      continue;
    }
    const std::string_view key = Trim(text.substr(i, equals - i));
    i = equals + 1;
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t value_start = i;
    size_t value_end = i;
    if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
      const char quote = text[i++];
      value_start = i;
      for (;; ++i) {
        if (i == text.size()) return {};  // an unclosed quote
        if (text[i] != quote) continue;
        if (i + 1 < text.size() && text[i + 1] == quote) {
          ++i;
          continue;
        }
        break;
      }
      value_end = i++;
      while (i < text.size() && IsBlank(text[i])) ++i;
      if (i < text.size() && text[i] != ';') return {};
    } else {
      const size_t end = text.find(';', i) == std::string_view::npos ? text.size() : text.find(';', i);
      const std::string_view value = Trim(text.substr(i, end - i));
      value_start = value.empty() ? i : static_cast<size_t>(value.data() - text.data());
      value_end = value_start + value.size();
      i = end;
    }
    ++i;  // past the ';'
    if (NamesTheDatabase(key) &&
        SameLetters(text.substr(value_start, value_end - value_start), kServerDatabase))
      places.push_back({value_start, value_end - value_start});
  }
  return places;
}

}  // namespace

AnsiString RestoredConnectionString(const AnsiString& server) {
  const std::string_view text = server.view();
  const std::vector<Place> places = DatabaseValuesNamingMaster(text);
  // A string whose database key does not name master keeps the old rule: its first "master".
  if (places.empty()) return rtl::ReplaceFirstIgnoreCase(text, kServerDatabase, kRestoredDatabase);
  std::string restored;
  restored.reserve(text.size());
  size_t copied = 0;
  for (const Place& place : places) {
    restored.append(text.substr(copied, place.offset - copied)).append(kRestoredDatabase);
    copied = place.offset + place.length;
  }
  restored.append(text.substr(copied));
  return AnsiString(restored);
}
