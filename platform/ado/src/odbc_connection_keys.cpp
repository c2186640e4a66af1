/*
 * Translates OLE DB style connection properties into an ODBC connection string, plus the time-out,
 * packet size and secrets that travel beside it. FamilyOf and ChooseDriver settle which mapping
 * and which driver apply. MapSqlServerProperties first collects the recognised keys into variables
 * and then writes them in the chosen driver's vocabulary, while MapOdbcProperties copies pairs
 * across one by one. Both build their text with OdbcText, which handles separators and quoting,
 * and refuse bad values through Mapper, which stamps errors with the provider's name.
 */
#include "odbc_connection_keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "ado/provider.h"
#include "sql_server_keys.h"

namespace ado::odbc {
namespace {

// The size test comes first so that a text shorter than the prefix is simply no match.
bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsText(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsIgnoringCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

// Reads values and raises errors in the provider's name. Messages name the key and leave the value
// out, since it could be confidential.
class Mapper {
 public:
  explicit Mapper(std::string provider) : provider_(std::move(provider)) {}

  [[noreturn]] void Refuse(const std::string& text) const { throw ProviderError(text, kE_FAIL, provider_); }

  // A count of seconds or bytes: digits only.
  int Number(std::string_view key, std::string_view value) const {
    int number = 0;
    // from_chars stops at the first character it cannot use, so the end is compared too: "15s" is
    // refused. A leading blank or plus sign and a number too large for int are refused as well.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 0) {
      Refuse("Invalid value for the connection string key '" + std::string(key) + "'");
    }
    return number;
  }

  // An empty value counts as false. Anything outside the two lists, such as "1", is refused rather
  // than guessed at.
  bool Truth(std::string_view key, std::string_view value) const {
    for (std::string_view yes : {"true", "yes", "mandatory"}) {
      if (EqualsIgnoringCase(value, yes)) return true;
    }
    for (std::string_view no : {"false", "no", "optional", ""}) {
      if (EqualsIgnoringCase(value, no)) return false;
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
  // For "tcp:db1\SQLX,1444" the prefix goes first, then the port 1444 is cut off at the comma,
  // then the text is cut at the backslash. The result is host "db1" and port "1444", with the
  // instance dropped because a port was given.
  if (StartsWithText(text, "tcp:")) text.remove_prefix(4);
  ServerAddress address;
  // The comma is handled before the backslash; otherwise the port would end up as part of the
  // instance name.
  if (const size_t comma = text.rfind(','); comma != std::string_view::npos) {
    address.port = std::string(text.substr(comma + 1));
    text = text.substr(0, comma);
    // Number refuses an empty port, as in "db1,", and the range test then refuses 0 and numbers
    // above 65535.
    const int port = mapper.Number("Data Source", address.port);
    if (port < 1 || port > 65535) mapper.Refuse("Invalid port in the connection string key 'Data Source'");
  }
  if (const size_t slash = text.find('\\'); slash != std::string_view::npos) {
    if (address.port.empty()) address.instance = std::string(text.substr(slash + 1));
    text = text.substr(0, slash);
  }
  address.host = std::string(text);
  // An empty host also means this machine, so "\SQLX" gives localhost with instance "SQLX".
  if (address.host.empty() || address.host == "." || EqualsIgnoringCase(address.host, "(local)") ||
      EqualsIgnoringCase(address.host, "localhost")) {
    address.host = "localhost";
  }
  return address;
}

// Builds "key=value" pairs with a semicolon between them and none at either end. Keys are written
// without quoting, so only values may hold special characters.
class OdbcText {
 public:
  void Add(std::string_view key, std::string_view value) {
    if (!text_.empty()) text_ += ';';
    text_ += key;
    text_ += '=';
    text_ += OdbcValue(value);
  }
  // For a value already in valid braces. Add would wrap it a second time, while an unbraced value
  // with a semicolon would break into another pair here.
  void AddAsItStands(std::string_view key, std::string_view value) {
    if (!text_.empty()) text_ += ';';
    text_ += key;
    text_ += '=';
    text_ += value;
  }
  // A driver's name, always in braces, as ODBC writes it.
  void AddDriver(std::string_view name) {
    if (!text_.empty()) text_ += ';';
    text_ += "Driver={";
    // A closing brace inside the name is doubled so that it does not end the value: "A}B" becomes
    // "Driver={A}}B}".
    for (char c : name) {
      text_ += c;
      if (c == '}') text_ += '}';
    }
    text_ += '}';
  }
  // Moves the text out, so call it once, after the last pair is added.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

bool IsLoginTimeoutKey(std::string_view key) {
  return EqualsIgnoringCase(key, "Connect Timeout") || EqualsIgnoringCase(key, "Connection Timeout");
}

// Decides which MSDASQL values are put on the list of secrets to mask in messages.
bool IsSecretKey(std::string_view key) {
  return EqualsIgnoringCase(key, "Password") || EqualsIgnoringCase(key, "PWD");
}

// A value that its writer already put in ODBC's braces, as MSDASQL strings often hold them
// ("Driver={ODBC Driver 18 for SQL Server}"): "{", text in which every '}' is doubled, "}".
bool IsBracedOdbcValue(std::string_view value) {
  if (value.size() < 2 || value.front() != '{' || value.back() != '}') return false;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    if (value[i] != '}') continue;
    // A closing brace inside must have its partner before the final one. "{a}}b}" passes; "{a}b}"
    // fails because "b" follows the brace, and "{a}}" fails because the second brace is already
    // the closing one.
    if (i + 2 >= value.size() || value[i + 1] != '}') return false;
    ++i;
  }
  return true;
}

// The text inside a braced value, its doubled '}' single again.
std::string Unbraced(std::string_view value) {
  std::string text;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    text += value[i];
    // Skips the second brace of a doubled pair, so "{a}}b}" gives "a}b". This relies on
    // IsBracedOdbcValue having accepted the value.
    if (value[i] == '}') ++i;
  }
  return text;
}

// "MSOLEDBSQL19" and "SQLOLEDB.1" without their version.
std::string_view WithoutVersion(std::string_view name) {
  // A suffix after the last dot is cut only if it is all digits, then digits at the end go too:
  // "MSOLEDBSQL19.1" becomes "MSOLEDBSQL". The result is a view into the caller's text and must
  // not outlive it.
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
  // Comparing the whole base name keeps a longer name that merely begins like a known one from
  // matching.
  const std::string_view base = WithoutVersion(provider_name);
  for (std::string_view name : {"SQLOLEDB", "SQLNCLI", "MSOLEDBSQL"}) {
    if (EqualsIgnoringCase(base, name)) return ProviderFamily::kSqlServer;
  }
  if (EqualsIgnoringCase(base, "MSDASQL")) return ProviderFamily::kOdbc;
  return std::nullopt;
}

DriverKind KindOfDriver(std::string_view driver_name) {
  // Matches FreeTDS by its name or its library's file name, so a setting that holds a path is
  // recognised too. Every other driver gets Microsoft's key names.
  return ContainsText(driver_name, "FreeTDS") || ContainsText(driver_name, "libtdsodbc")
             ? DriverKind::kFreeTds
             : DriverKind::kMicrosoft;
}

std::optional<std::string> ChooseDriver(std::optional<std::string> setting,
                                        const std::vector<std::string>& installed) {
  // A setting is not checked against `installed`, so a driver absent from that list can still be
  // named.
  if (setting && !setting->empty()) return setting;
  // The preference list is the outer loop, so its order decides, not the order of installation.
  // The name is returned in the spelling under which it is installed.
  for (std::string_view wanted : kPreferredDrivers) {
    for (const std::string& driver : installed) {
      if (EqualsIgnoringCase(driver, wanted)) return driver;
    }
  }
  return std::nullopt;
}

std::string OdbcValue(std::string_view value) {
  // "abc" stays as it is, "a;b" becomes "{a;b}" and "a}b" becomes "{a}}b}". An empty value is
  // plain, and testing for it first keeps front() and back() from being called on empty text.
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

// Reads all pairs before writing any, because the form of the server, port and encryption keys
// depends on the driver and on several values together.
ConnectRequest MapSqlServerProperties(const ConnectionProperties& properties, std::string_view driver_name) {
  const Mapper mapper(properties.Find("Provider").value_or("SQLOLEDB"));
  const bool freetds = KindOfDriver(driver_name) == DriverKind::kFreeTds;
  ConnectRequest request;
  // Parsing empty text gives localhost, the server used when no pair names one.
  ServerAddress server = ParseDataSource("", mapper);
  std::optional<std::string> database, user, password, application, workstation, language, attach_file,
      intent, spn, multi_subnet, trust;
  std::optional<std::string> encrypt;  // "yes", "no" or "strict"
  // Synonyms lead to the same target, so where two of them are given, the later pair replaces the
  // earlier.
  for (const auto& [key, value] : properties.Pairs()) {
    const std::optional<SqlServerKey> target = SqlServerKeyOf(key);
    if (!target) mapper.Refuse("The connection string key '" + key + "' is not known to the provider");
    switch (*target) {
      case SqlServerKey::kProvider:
      case SqlServerKey::kIgnored:
        break;
      case SqlServerKey::kServer:
        server = ParseDataSource(value, mapper);
        break;
      case SqlServerKey::kDatabase:
        database = value;
        break;
      case SqlServerKey::kUser:
        user = value;
        break;
      case SqlServerKey::kPassword:
        password = value;
        break;
      case SqlServerKey::kLoginTimeout:
        request.login_timeout_seconds = mapper.Number(key, value);
        break;
      case SqlServerKey::kApplication:
        application = value;
        break;
      case SqlServerKey::kWorkstation:
        workstation = value;
        break;
      case SqlServerKey::kLanguage:
        language = value;
        break;
      case SqlServerKey::kPacketSize:
        request.packet_size = mapper.Number(key, value);
        break;
      case SqlServerKey::kEncrypt:
        // "strict" is tested first because Truth would refuse it.
        encrypt = EqualsIgnoringCase(value, "strict") ? "strict" : mapper.Truth(key, value) ? "yes" : "no";
        break;
      case SqlServerKey::kTrustCertificate:
        trust = mapper.Truth(key, value) ? "yes" : "no";
        break;
      case SqlServerKey::kWindowsLogin:
        // SSPI is tested before Truth, which would refuse it with a message about an invalid
        // value. A false value passes and asks for nothing.
        if (EqualsIgnoringCase(value, "SSPI") || mapper.Truth(key, value)) {
          mapper.Refuse(
              "Windows logins (Integrated Security, Trusted_Connection) are not available here: give a "
              "User ID and Password of a SQL Server login");
        }
        break;
      case SqlServerKey::kAttachFile:
        attach_file = value;
        break;
      case SqlServerKey::kApplicationIntent:
        intent = value;
        break;
      case SqlServerKey::kServerSpn:
        spn = value;
        break;
      case SqlServerKey::kMultiSubnetFailover:
        multi_subnet = mapper.Truth(key, value) ? "yes" : "no";
        break;
    }
  }

  OdbcText text;
  text.AddDriver(driver_name);
  // FreeTDS takes the port as a key of its own, "Server=db1;Port=1444", while the other form joins
  // them as "Server=tcp:db1,1444".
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
    // An empty password is still sent but not listed as a secret, since there is nothing to mask.
    if (!password->empty()) request.secrets.push_back(*password);
  }
  if (application) text.Add("APP", *application);
  if (workstation) text.Add("WSID", *workstation);
  if (language) text.Add("Language", *language);
  if (freetds) {
    // Both "yes" and "strict" become "require". With no encryption key given, none is written and
    // the driver's own default holds.
    if (encrypt) text.Add("Encryption", *encrypt == "no" ? "off" : "require");
  } else {
    // The SQL Server providers encrypt only when asked, except MSOLEDBSQL19, which encrypts unless
    // told not to; Microsoft's ODBC Driver 18 would otherwise always encrypt.
    const bool by_default = EqualsIgnoringCase(WithoutVersion(mapper.provider()), "MSOLEDBSQL") &&
                            StartsWithText(mapper.provider().substr(10), "19");
    // A value given by the caller wins over the default. The ten letters of "MSOLEDBSQL" are
    // matched before substr(10) looks at the version, so a shorter name never reaches that call,
    // which would throw. "MSOLEDBSQL19" defaults to "yes", "MSOLEDBSQL" to "no".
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
    // Makes FreeTDS hand over 8-bit text as UTF-8, the encoding the session's connection handle is
    // prepared for.
    text.Add("ClientCharset", "UTF-8");
  }
  request.text = text.Take();
  return request;
}

// Keeps the pairs in their given order and refuses no key; unknown ones are left to the driver
// manager.
ConnectRequest MapOdbcProperties(const ConnectionProperties& properties) {
  const Mapper mapper(properties.Find("Provider").value_or("MSDASQL"));
  ConnectRequest request;
  OdbcText text;
  for (const auto& [key, value] : properties.Pairs()) {
    // The provider name chose this mapping and means nothing to the driver.
    if (EqualsIgnoringCase(key, "Provider")) continue;
    if (IsLoginTimeoutKey(key)) {
      request.login_timeout_seconds = mapper.Number(key, value);
      continue;
    }
    // A value already in braces goes on as it stands; another is put in braces where it needs them.
    const bool braced = IsBracedOdbcValue(value);
    braced ? text.AddAsItStands(key, value) : text.Add(key, value);
    if (IsSecretKey(key) && !value.empty()) {
      // A message may quote the password in either form. With "{a}}b}" the plain form is "a}b",
      // which does not occur inside the braced one, so both are listed.
      request.secrets.push_back(braced ? Unbraced(value) : value);
      if (braced) request.secrets.push_back(value);
    }
  }
  request.text = text.Take();
  return request;
}

}  // namespace ado::odbc
