// The keys that the SQL Server providers know, by what each means to an ODBC driver.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>

namespace ado::odbc {

// What a key means; kIgnored: known to the providers, with nothing for an ODBC driver to do.
enum class SqlServerKey {
  kProvider,
  kServer,
  kDatabase,
  kUser,
  kPassword,
  kLoginTimeout,
  kApplication,
  kWorkstation,
  kLanguage,
  kPacketSize,
  kEncrypt,
  kTrustCertificate,
  kWindowsLogin,
  kAttachFile,
  kApplicationIntent,
  kServerSpn,
  kMultiSubnetFailover,
  kIgnored,
};

// The meaning of `key` (any letter case), or nothing for a key that no SQL Server provider knows.
std::optional<SqlServerKey> SqlServerKeyOf(std::string_view key);

// ASCII letters compared without regard to case, as key and provider names are.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace ado::odbc
