/*
 * Finds what a connection-string key means by searching two constant tables. The first pairs each
 * spelling with a target, so that synonyms such as "Server", "Addr" and "Data Source" lead to the
 * same value. The second lists keys that are recognised but leave an ODBC driver nothing to do,
 * and they share one answer. Apart from ASCII letter case a spelling must match exactly, so forms
 * with and without blanks need an entry each. The tables are only read, so a lookup needs no lock
 * and no set-up.
 */
#include "sql_server_keys.h"

namespace ado::odbc {
namespace {

// One spelling and its meaning. Several rules may share a target, but a spelling belongs in one
// table only: the first match decides, and a second entry would not be reached.
struct KeyRule {
  // Views a string literal, which lives as long as the program, so the table owns no text.
  std::string_view key;
  // Not kIgnored in this table; keys with that meaning stand in the list below without a target.
  SqlServerKey target;
};

// Every key that one of the SQL Server providers knows.
constexpr KeyRule kSqlServerKeys[] = {
    {"Provider", SqlServerKey::kProvider},
    {"Data Source", SqlServerKey::kServer},
    {"Server", SqlServerKey::kServer},
    {"Address", SqlServerKey::kServer},
    {"Addr", SqlServerKey::kServer},
    {"Network Address", SqlServerKey::kServer},
    {"Initial Catalog", SqlServerKey::kDatabase},
    {"Database", SqlServerKey::kDatabase},
    {"User ID", SqlServerKey::kUser},
    {"UID", SqlServerKey::kUser},
    {"Password", SqlServerKey::kPassword},
    {"PWD", SqlServerKey::kPassword},
    {"Connect Timeout", SqlServerKey::kLoginTimeout},
    {"Connection Timeout", SqlServerKey::kLoginTimeout},
    {"Application Name", SqlServerKey::kApplication},
    {"APP", SqlServerKey::kApplication},
    {"Workstation ID", SqlServerKey::kWorkstation},
    {"WSID", SqlServerKey::kWorkstation},
    {"Current Language", SqlServerKey::kLanguage},
    {"Language", SqlServerKey::kLanguage},
    {"Packet Size", SqlServerKey::kPacketSize},
    {"Encrypt", SqlServerKey::kEncrypt},
    {"Use Encryption for Data", SqlServerKey::kEncrypt},
    {"TrustServerCertificate", SqlServerKey::kTrustCertificate},
    {"Trust Server Certificate", SqlServerKey::kTrustCertificate},
    {"Integrated Security", SqlServerKey::kWindowsLogin},
    {"Trusted_Connection", SqlServerKey::kWindowsLogin},
    {"Initial File Name", SqlServerKey::kAttachFile},
    {"AttachDBFileName", SqlServerKey::kAttachFile},
    {"Application Intent", SqlServerKey::kApplicationIntent},
    {"ApplicationIntent", SqlServerKey::kApplicationIntent},
    {"Server SPN", SqlServerKey::kServerSpn},
    {"ServerSPN", SqlServerKey::kServerSpn},
    {"MultiSubnetFailover", SqlServerKey::kMultiSubnetFailover},
    {"Multi Subnet Failover", SqlServerKey::kMultiSubnetFailover},
};

// Known to the providers, with nothing for an ODBC driver to do: OLE DB and data-link dialog
// settings, Windows-only transports, and features the driver decides itself.
constexpr std::string_view kIgnoredKeys[] = {"Persist Security Info",
                                             "Persist Encrypted",
                                             "Use Procedure for Prepare",
                                             "Auto Translate",
                                             "AutoTranslate",
                                             "Tag with column collation when possible",
                                             "Network Library",
                                             "Network",
                                             "Net",
                                             "Locale Identifier",
                                             "Mode",
                                             "Extended Properties",
                                             "OLE DB Services",
                                             "General Timeout",
                                             "Prompt",
                                             "Window Handle",
                                             "Asynchronous Processing",
                                             "DataTypeCompatibility",
                                             "MARS Connection",
                                             "MarsConn",
                                             "Failover Partner",
                                             "Failover Partner SPN",
                                             "Connect Retry Count",
                                             "ConnectRetryCount",
                                             "Connect Retry Interval",
                                             "ConnectRetryInterval",
                                             "Host Name In Certificate",
                                             "HostNameInCertificate",
                                             "Protection Level",
                                             "Impersonation Level",
                                             "Cache Authentication",
                                             "Encrypt Password",
                                             "Mask Password",
                                             "Bind Flags",
                                             "Replication server name connect option"};

}  // namespace

// Has three kinds of answer: a target, kIgnored or no value. The key is not trimmed, so a blank
// before "Server" makes it unknown, and an empty key matches no entry.
std::optional<SqlServerKey> SqlServerKeyOf(std::string_view key) {
  for (const KeyRule& rule : kSqlServerKeys) {
    // The lengths must agree as well: "network address" gives kServer, while "Network" passes this
    // table by and is found in the second.
    if (EqualsIgnoringCase(rule.key, key)) return rule.target;
  }
  for (std::string_view ignored : kIgnoredKeys) {
    // A value of its own lets the caller tell "Prompt", which has no effect, from a misspelt key.
    if (EqualsIgnoringCase(ignored, key)) return SqlServerKey::kIgnored;
  }
  // "Sever" ends here, for example; how to treat an unknown key is left to the caller.
  return std::nullopt;
}

}  // namespace ado::odbc
