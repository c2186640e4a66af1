/*
 * Splits a connection string into key and value pairs and writes them back with the passwords
 * hidden. Parse walks the text once and hands each pair to Set, which settles repeated keys, so
 * pairs_ holds a key once whatever its letter case. Find and FindAny rely on that, and Masked
 * quotes values so that the result can be parsed again.
 */
#include "ado/connection_string.h"

#include <algorithm>
#include <cctype>

#include "ado/provider.h"

namespace ado {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts keep bytes above 0x7F, as in UTF-8 text, from reaching tolower as negative
           // numbers, for which it is undefined.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsSecretKey(std::string_view key) { return SameKey(key, "Password") || SameKey(key, "Pwd"); }

// `position` counts from 0 and the message from 1, so a fault at the first character reads
// "position 1".
[[noreturn]] void BadFormat(size_t position) {
  throw ProviderError(
      "Format of the initialization string is not valid at position " + std::to_string(position + 1), kE_FAIL,
      "ADO");
}

// A value as it must be written so that Parse reads it back unchanged.
std::string Quoted(const std::string& value) {
  // Blanks at either end also force quotes, since Parse would trim them from a bare value. The
  // value a;b is written "a;b", and x"y becomes "x""y".
  const bool plain = value.find_first_of(";'\"") == std::string::npos && Trim(value).size() == value.size();
  if (plain) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

ConnectionProperties ConnectionProperties::Parse(std::string_view text) {
  ConnectionProperties properties;
  size_t i = 0;
  while (i < text.size()) {
    const size_t pair_start = i;
    size_t equals = i;
    while (equals < text.size() && text[equals] != '=' && text[equals] != ';') ++equals;
    if (equals == text.size() || text[equals] == ';') {
      // A part without '=' is allowed only when it is blank: "a=1;;b=2" and a trailing ';'.
      if (!Trim(text.substr(i, equals - i)).empty()) BadFormat(pair_start);
      // At the end of the text this puts i one past the size, which ends the loop just as well.
      i = equals + 1;
      continue;
    }
    const std::string_view key = Trim(text.substr(i, equals - i));
    if (key.empty()) BadFormat(pair_start);
    i = equals + 1;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
      const char quote = text[i];
      const size_t open = i++;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == quote) {
          // A doubled quote stands for one character of the value: 'it''s' gives it's. A single
          // one closes the value.
          if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        value += text[i++];
      }
      // The position reported is that of the opening quote, as the scan itself has run to the end
      // of the text.
      if (!closed) BadFormat(open);
      while (i < text.size() && IsBlank(text[i])) ++i;
      if (i < text.size() && text[i] != ';') BadFormat(i);
    } else {
      // Without a ';' find returns npos, which min cuts to the text's size. The value may hold
      // further '=' signs: a=b=c gives key a and value b=c.
      const size_t end = std::min(text.find(';', i), text.size());
      value = std::string(Trim(text.substr(i, end - i)));
      i = end;
    }
    ++i;  // past the ';'
    properties.Set(std::string(key), std::move(value));
  }
  return properties;
}

void ConnectionProperties::Set(std::string key, std::string value) {
  for (auto& pair : pairs_) {
    // The first spelling and place of a key stay: Server=a;SERVER=b leaves one pair, Server with
    // b.
    if (!SameKey(pair.first, key)) continue;
    if (!SameKey(key, "Provider")) pair.second = std::move(value);
    return;
  }
  pairs_.emplace_back(std::move(key), std::move(value));
}

std::optional<std::string> ConnectionProperties::Find(std::string_view key) const {
  for (const auto& pair : pairs_) {
    if (SameKey(pair.first, key)) return pair.second;
  }
  return std::nullopt;
}

std::optional<std::string> ConnectionProperties::FindAny(std::initializer_list<std::string_view> keys) const {
  // The order of `keys` decides, not the order in the string. A key set to an empty value counts
  // as set and ends the search.
  for (std::string_view key : keys) {
    if (auto value = Find(key)) return value;
  }
  return std::nullopt;
}

std::string ConnectionProperties::Masked() const {
  std::string out;
  for (const auto& [key, value] : pairs_) {
    if (!out.empty()) out += ';';
    out += key + '=' + (IsSecretKey(key) ? std::string("********") : Quoted(value));
  }
  return out;
}

std::string MaskConnectionString(std::string_view text) {
  try {
    return ConnectionProperties::Parse(text).Masked();
  } catch (const ProviderError&) {
    return "(connection string not shown: it does not parse)";
  }
}

}  // namespace ado
