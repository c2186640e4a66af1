// Connection strings in the data-access layer's syntax: key=value pairs separated by semicolons.
// Keys are compared without regard to letter case; blanks around keys and values are dropped; a
// value may be enclosed in single or double quotes, the enclosing quote doubled inside. For a key
// given twice the last value wins, except Provider, where the first wins. Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ado {

class ConnectionProperties {
 public:
  // Raises ProviderError (ado/provider.h) for text that is not a connection string; the message
  // gives the position, never the text, since the text may hold a password.
  static ConnectionProperties Parse(std::string_view text);

  // The value of `key` (any letter case), or nothing when the string does not set it.
  std::optional<std::string> Find(std::string_view key) const;
  // The first of `keys` that is set.
  std::optional<std::string> FindAny(std::initializer_list<std::string_view> keys) const;
  // key=value pairs in the order of first appearance, with their winning values.
  const std::vector<std::pair<std::string, std::string>>& Pairs() const noexcept { return pairs_; }
  // The string rebuilt for showing: a Password or Pwd value becomes "********".
  std::string Masked() const;

 private:
  void Set(std::string key, std::string value);
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// `text` with every Password/Pwd value masked; text that does not parse is replaced entirely by a
// note that says so, since its password cannot be told apart.
std::string MaskConnectionString(std::string_view text);

}  // namespace ado
