#include "odbc_connection_keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "ado/provider.h"

namespace ado::odbc {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool ContainsText(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (SameText(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

// What a key of the SQL Server providers becomes.
enum class Target {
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

struct KeyRule {
  std::string_view key;
  Target target;
};

// Every key that one of the SQL Server providers knows.
constexpr KeyRule kSqlServerKeys[] = {
    {"Provider", Target::kProvider},
    {"Data Source", Target::kServer},
    {"Server", Target::kServer},
    {"Address", Target::kServer},
    {"Addr", Target::kServer},
    {"Network Address", Target::kServer},
    {"Initial Catalog", Target::kDatabase},
    {"Database", Target::kDatabase},
    {"User ID", Target::kUser},
    {"UID", Target::kUser},
    {"Password", Target::kPassword},
    {"PWD", Target::kPassword},
    {"Connect Timeout", Target::kLoginTimeout},
    {"Connection Timeout", Target::kLoginTimeout},
    {"Application Name", Target::kApplication},
    {"APP", Target::kApplication},
    {"Workstation ID", Target::kWorkstation},
    {"WSID", Target::kWorkstation},
    {"Current Language", Target::kLanguage},
    {"Language", Target::kLanguage},
    {"Packet Size", Target::kPacketSize},
    {"Encrypt", Target::kEncrypt},
    {"Use Encryption for Data", Target::kEncrypt},
    {"TrustServerCertificate", Target::kTrustCertificate},
    {"Trust Server Certificate", Target::kTrustCertificate},
    {"Integrated Security", Target::kWindowsLogin},
    {"Trusted_Connection", Target::kWindowsLogin},
    {"Initial File Name", Target::kAttachFile},
    {"AttachDBFileName", Target::kAttachFile},
    {"Application Intent", Target::kApplicationIntent},
    {"ApplicationIntent", Target::kApplicationIntent},
    {"Server SPN", Target::kServerSpn},
    {"ServerSPN", Target::kServerSpn},
    {"MultiSubnetFailover", Target::kMultiSubnetFailover},
    {"Multi Subnet Failover", Target::kMultiSubnetFailover},
    // Known to the providers, with nothing for an ODBC driver to do: OLE DB and data-link dialog
    // settings, Windows-only transports, and features the driver decides itself.
    {"Persist Security Info", Target::kIgnored},
    {"Persist Encrypted", Target::kIgnored},
    {"Use Procedure for Prepare", Target::kIgnored},
    {"Auto Translate", Target::kIgnored},
    {"AutoTranslate", Target::kIgnored},
    {"Tag with column collation when possible", Target::kIgnored},
    {"Network Library", Target::kIgnored},
    {"Network", Target::kIgnored},
    {"Net", Target::kIgnored},
    {"Locale Identifier", Target::kIgnored},
    {"Mode", Target::kIgnored},
    {"Extended Properties", Target::kIgnored},
    {"OLE DB Services", Target::kIgnored},
    {"General Timeout", Target::kIgnored},
    {"Prompt", Target::kIgnored},
    {"Window Handle", Target::kIgnored},
    {"Asynchronous Processing", Target::kIgnored},
    {"DataTypeCompatibility", Target::kIgnored},
    {"MARS Connection", Target::kIgnored},
    {"MarsConn", Target::kIgnored},
    {"Failover Partner", Target::kIgnored},
    {"Failover Partner SPN", Target::kIgnored},
    {"Connect Retry Count", Target::kIgnored},
    {"ConnectRetryCount", Target::kIgnored},
    {"Connect Retry Interval", Target::kIgnored},
    {"ConnectRetryInterval", Target::kIgnored},
    {"Host Name In Certificate", Target::kIgnored},
    {"HostNameInCertificate", Target::kIgnored},
    {"Protection Level", Target::kIgnored},
    {"Impersonation Level", Target::kIgnored},
    {"Cache Authentication", Target::kIgnored},
    {"Encrypt Password", Target::kIgnored},
    {"Mask Password", Target::kIgnored},
    {"Bind Flags", Target::kIgnored},
    {"Replication server name connect option", Target::kIgnored},
};

std::optional<Target> TargetOf(std::string_view key) {
  for (const KeyRule& rule : kSqlServerKeys) {
    if (SameText(rule.key, key)) return rule.target;
  }
  return std::nullopt;
}

class Mapper {
 public:
  explicit Mapper(std::string provider) : provider_(std::move(provider)) {}

  [[noreturn]] void Refuse(const std::string& text) const { throw ProviderError(text, kE_FAIL, provider_); }

  // A count of seconds or bytes: digits only.
  int Number(std::string_view key, std::string_view value) const {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 0) {
      Refuse("Invalid value for the connection string key '" + std::string(key) + "'");
    }
    return number;
  }

  bool Truth(std::string_view key, std::string_view value) const {
    for (std::string_view yes : {"true", "yes", "mandatory"}) {
      if (SameText(value, yes)) return true;
    }
    for (std::string_view no : {"false", "no", "optional", ""}) {
      if (SameText(value, no)) return false;
    }
    Refuse("Invalid value for the connection string key '" + std::string(key) + "'");
  }

  const std::string& provider() const { return provider_; }

 private:
  std::string provider_;
};

struct ServerAddress {
  std::string host;
  std::string instance;  // empty: the default instance
  std::string port;      // empty: the driver's default
};

// Data Source as the SQL Server clients read it: an optional "tcp:" prefix, the host ("." and
// "(local)" name this machine), then "\instance" or ",port"; a port wins over an instance.
ServerAddress ParseDataSource(std::string_view text, const Mapper& mapper) {
  if (StartsWithText(text, "tcp:")) text.remove_prefix(4);
  ServerAddress address;
  if (const size_t comma = text.rfind(','); comma != std::string_view::npos) {
    address.port = std::string(text.substr(comma + 1));
    text = text.substr(0, comma);
    const int port = mapper.Number("Data Source", address.port);
    if (port < 1 || port > 65535) mapper.Refuse("Invalid port in the connection string key 'Data Source'");
  }
  if (const size_t slash = text.find('\\'); slash != std::string_view::npos) {
    if (address.port.empty()) address.instance = std::string(text.substr(slash + 1));
    text = text.substr(0, slash);
  }
  address.host = std::string(text);
  if (address.host.empty() || address.host == "." || SameText(address.host, "(local)") ||
      SameText(address.host, "localhost")) {
    address.host = "localhost";
  }
  return address;
}

class OdbcText {
 public:
  void Add(std::string_view key, std::string_view value) {
    if (!text_.empty()) text_ += ';';
    text_ += key;
    text_ += '=';
    text_ += OdbcValue(value);
  }
  // A driver's name, always in braces, as ODBC writes it.
  void AddDriver(std::string_view name) {
    if (!text_.empty()) text_ += ';';
    text_ += "Driver={";
    for (char c : name) {
      text_ += c;
      if (c == '}') text_ += '}';
    }
    text_ += '}';
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

bool IsLoginTimeoutKey(std::string_view key) {
  return SameText(key, "Connect Timeout") || SameText(key, "Connection Timeout");
}

bool IsSecretKey(std::string_view key) { return SameText(key, "Password") || SameText(key, "PWD"); }

// "MSOLEDBSQL19" and "SQLOLEDB.1" without their version.
std::string_view WithoutVersion(std::string_view name) {
  if (const size_t dot = name.rfind('.');
      dot != std::string_view::npos &&
      name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos) {
    name = name.substr(0, dot);
  }
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
  return name;
}

}  // namespace

std::optional<ProviderFamily> FamilyOf(std::string_view provider_name) {
  const std::string_view base = WithoutVersion(provider_name);
  for (std::string_view name : {"SQLOLEDB", "SQLNCLI", "MSOLEDBSQL"}) {
    if (SameText(base, name)) return ProviderFamily::kSqlServer;
  }
  if (SameText(base, "MSDASQL")) return ProviderFamily::kOdbc;
  return std::nullopt;
}

DriverKind KindOfDriver(std::string_view driver_name) {
  return ContainsText(driver_name, "FreeTDS") || ContainsText(driver_name, "libtdsodbc")
             ? DriverKind::kFreeTds
             : DriverKind::kMicrosoft;
}

std::optional<std::string> ChooseDriver(std::optional<std::string> setting,
                                        const std::vector<std::string>& installed) {
  if (setting && !setting->empty()) return setting;
  for (std::string_view wanted : kPreferredDrivers) {
    for (const std::string& driver : installed) {
      if (SameText(driver, wanted)) return driver;
    }
  }
  return std::nullopt;
}

std::string OdbcValue(std::string_view value) {
  const bool plain = value.find_first_of(";{}") == std::string_view::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + '}';
}

ConnectRequest MapSqlServerProperties(const ConnectionProperties& properties, std::string_view driver_name) {
  const Mapper mapper(properties.Find("Provider").value_or("SQLOLEDB"));
  const bool freetds = KindOfDriver(driver_name) == DriverKind::kFreeTds;
  ConnectRequest request;
  ServerAddress server = ParseDataSource("", mapper);
  std::optional<std::string> database, user, password, application, workstation, language, attach_file,
      intent, spn, multi_subnet, trust;
  std::optional<std::string> encrypt;  // "yes", "no" or "strict"
  for (const auto& [key, value] : properties.Pairs()) {
    const std::optional<Target> target = TargetOf(key);
    if (!target) mapper.Refuse("The connection string key '" + key + "' is not known to the provider");
    switch (*target) {
      case Target::kProvider:
      case Target::kIgnored:
        break;
      case Target::kServer:
        server = ParseDataSource(value, mapper);
        break;
      case Target::kDatabase:
        database = value;
        break;
      case Target::kUser:
        user = value;
        break;
      case Target::kPassword:
        password = value;
        break;
      case Target::kLoginTimeout:
        request.login_timeout_seconds = mapper.Number(key, value);
        break;
      case Target::kApplication:
        application = value;
        break;
      case Target::kWorkstation:
        workstation = value;
        break;
      case Target::kLanguage:
        language = value;
        break;
      case Target::kPacketSize:
        request.packet_size = mapper.Number(key, value);
        break;
      case Target::kEncrypt:
        encrypt = SameText(value, "strict") ? "strict" : mapper.Truth(key, value) ? "yes" : "no";
        break;
      case Target::kTrustCertificate:
        trust = mapper.Truth(key, value) ? "yes" : "no";
        break;
      case Target::kWindowsLogin:
        if (SameText(value, "SSPI") || mapper.Truth(key, value)) {
          mapper.Refuse(
              "Windows logins (Integrated Security, Trusted_Connection) are not available here: give a "
              "User ID and Password of a SQL Server login");
        }
        break;
      case Target::kAttachFile:
        attach_file = value;
        break;
      case Target::kApplicationIntent:
        intent = value;
        break;
      case Target::kServerSpn:
        spn = value;
        break;
      case Target::kMultiSubnetFailover:
        multi_subnet = mapper.Truth(key, value) ? "yes" : "no";
        break;
    }
  }

  OdbcText text;
  text.AddDriver(driver_name);
  if (freetds) {
    text.Add("Server", server.instance.empty() ? server.host : server.host + "\\" + server.instance);
    if (!server.port.empty()) text.Add("Port", server.port);
  } else if (!server.port.empty()) {
    text.Add("Server", "tcp:" + server.host + "," + server.port);
  } else {
    text.Add("Server", server.instance.empty() ? server.host : server.host + "\\" + server.instance);
  }
  if (database) text.Add("Database", *database);
  if (user) text.Add("UID", *user);
  if (password) {
    text.Add("PWD", *password);
    if (!password->empty()) request.secrets.push_back(*password);
  }
  if (application) text.Add("APP", *application);
  if (workstation) text.Add("WSID", *workstation);
  if (language) text.Add("Language", *language);
  if (freetds) {
    if (encrypt) text.Add("Encryption", *encrypt == "no" ? "off" : "require");
  } else {
    // The SQL Server providers encrypt only when asked, except MSOLEDBSQL19, which encrypts unless
    // told not to; Microsoft's ODBC Driver 18 would otherwise always encrypt.
    const bool by_default = SameText(WithoutVersion(mapper.provider()), "MSOLEDBSQL") &&
                            StartsWithText(mapper.provider().substr(10), "19");
    text.Add("Encrypt", encrypt.value_or(by_default ? "yes" : "no"));
    if (trust) text.Add("TrustServerCertificate", *trust);
  }
  if (attach_file && !attach_file->empty())
    text.Add(freetds ? "AttachDbFilename" : "AttachDBFileName", *attach_file);
  if (intent) text.Add("ApplicationIntent", *intent);
  if (spn) text.Add("ServerSPN", *spn);
  if (multi_subnet && !freetds) text.Add("MultiSubnetFailover", *multi_subnet);
  if (freetds) {
    text.Add("TDS_Version", "7.4");
    text.Add("ClientCharset", "UTF-8");
  }
  request.text = text.Take();
  return request;
}

ConnectRequest MapOdbcProperties(const ConnectionProperties& properties) {
  const Mapper mapper(properties.Find("Provider").value_or("MSDASQL"));
  ConnectRequest request;
  OdbcText text;
  for (const auto& [key, value] : properties.Pairs()) {
    if (SameText(key, "Provider")) continue;
    if (IsLoginTimeoutKey(key)) {
      request.login_timeout_seconds = mapper.Number(key, value);
      continue;
    }
    text.Add(key, value);
    if (IsSecretKey(key) && !value.empty()) request.secrets.push_back(value);
  }
  request.text = text.Take();
  return request;
}

}  // namespace ado::odbc
