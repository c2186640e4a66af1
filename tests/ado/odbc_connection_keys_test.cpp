// The SQL Server providers' connection strings as an ODBC driver is given them, and the texts of
// the driver's diagnostics and fetched values as the caller sees them. No driver is needed.
#include "odbc_connection_keys.h"

#include <gtest/gtest.h>

#include "odbc_diagnostics.h"
#include "odbc_field_text.h"

namespace ado::odbc {
namespace {

// The driver name picks the dialect of the mapped string: the FreeTDS rows below end in
// TDS_Version and ClientCharset and carry a port as its own key, while the Microsoft rows keep the
// port inside Server and state Encrypt even where the input is silent about it.
constexpr const char* kFreeTds = "FreeTDS";
constexpr const char* kMicrosoft = "ODBC Driver 18 for SQL Server";

// A row's string goes through ConnectionProperties::Parse and then MapSqlServerProperties, and the
// result is compared as a whole, so the expected texts fix the order of the keys too: Server comes
// before Database, UID and PWD whatever order the input has. A string without a Data Source maps
// to localhost.
TEST(OdbcConnectionKeysTest, SqlServerStringsAsTheDriverGetsThem) {
  const struct {
    const char* label;
    const char* driver;
    const char* in;
    const char* out;  // null: refused
    // The default is what a string that names no time-out must yield; the rows with Connect
    // Timeout=5 and Connection Timeout=0 override it.
    int login_timeout = 15;
    // Travels beside the text, not in it: the row with Packet Size=4096 expects the number here
    // and no such key in its string. It stays empty when the input has no such key.
    std::optional<int> packet_size = std::nullopt;
    const char* refusal = "";  // the start of the provider's error
  } cases[] = {
      {"the instance library's string", kFreeTds,
       "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=master;Data "
       "Source=.",
       "Driver={FreeTDS};Server=localhost;Database=master;UID=sa;PWD=pw;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"the same for Microsoft's driver", kMicrosoft,
       "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=master;Data "
       "Source=.",
       "Driver={ODBC Driver 18 for SQL Server};Server=localhost;Database=master;UID=sa;PWD=pw;Encrypt=no"},
      {"(local) and the short key names", kFreeTds,
       "provider=sqlncli11;server=(LOCAL);database=d;uid=u;pwd=p",
       "Driver={FreeTDS};Server=localhost;Database=d;UID=u;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"localhost in any letter case", kMicrosoft, "Provider=MSOLEDBSQL;Data Source=LocalHost",
       "Driver={ODBC Driver 18 for SQL Server};Server=localhost;Encrypt=no"},
      {"host,port", kFreeTds, "Provider=SQLOLEDB;Data Source=db.example,1533",
       "Driver={FreeTDS};Server=db.example;Port=1533;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"host,port for Microsoft's driver", kMicrosoft, "Provider=SQLOLEDB;Data Source=db.example,1533",
       "Driver={ODBC Driver 18 for SQL Server};Server=tcp:db.example,1533;Encrypt=no"},
      {"a tcp: prefix", kFreeTds, "Provider=SQLOLEDB;Data Source=tcp:127.0.0.1,1433",
       "Driver={FreeTDS};Server=127.0.0.1;Port=1433;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"host\\instance", kFreeTds, "Provider=SQLOLEDB;Data Source=.\\SQLEXPRESS",
       "Driver={FreeTDS};Server=localhost\\SQLEXPRESS;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"host\\instance for Microsoft's driver", kMicrosoft, "Provider=SQLOLEDB;Data Source=srv\\SQLEXPRESS",
       "Driver={ODBC Driver 18 for SQL Server};Server=srv\\SQLEXPRESS;Encrypt=no"},
      {"a port wins over an instance", kFreeTds, "Provider=SQLOLEDB;Data Source=srv\\SQLEXPRESS,1500",
       "Driver={FreeTDS};Server=srv;Port=1500;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"values in braces, '}' doubled", kFreeTds,
       "Provider=SQLOLEDB;Data Source=srv;User ID=sa;Password='a;b}c';Initial Catalog={x}",
       "Driver={FreeTDS};Server=srv;Database={{x}}};UID=sa;PWD={a;b}}c};TDS_Version=7.4;ClientCharset=UTF-8"},
      {"what the data-link dialog writes", kFreeTds,
       "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=master;Data "
       "Source=srv;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Workstation ID=PC1;Use "
       "Encryption for Data=False;Tag with column collation when possible=False;Network Library=dbmssocn;"
       "Initial File Name=;Locale Identifier=2052;Mode=ReadWrite;Connect Timeout=5;Application Name=Vesk;"
       "Current Language=us_english",
       "Driver={FreeTDS};Server=srv;Database=master;UID=sa;PWD=pw;APP=Vesk;WSID=PC1;Language=us_english;"
       "Encryption=off;TDS_Version=7.4;ClientCharset=UTF-8",
       5, 4096},
      {"encryption asked of Microsoft's driver", kMicrosoft,
       "Provider=MSOLEDBSQL;Data Source=srv;Use Encryption for Data=True;TrustServerCertificate=yes",
       "Driver={ODBC Driver 18 for SQL Server};Server=srv;Encrypt=yes;TrustServerCertificate=yes"},
      {"MSOLEDBSQL19 encrypts unless told not to", kMicrosoft, "Provider=MSOLEDBSQL19;Data Source=srv",
       "Driver={ODBC Driver 18 for SQL Server};Server=srv;Encrypt=yes"},
      {"encryption asked of FreeTDS", kFreeTds, "Provider=MSOLEDBSQL19;Data Source=srv;Encrypt=Mandatory",
       "Driver={FreeTDS};Server=srv;Encryption=require;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"Connection Timeout=0 waits without limit", kFreeTds, "Provider=SQLOLEDB;Connection Timeout=0",
       "Driver={FreeTDS};Server=localhost;TDS_Version=7.4;ClientCharset=UTF-8", 0},
      {"Integrated Security=False is a SQL Server login", kFreeTds,
       "Provider=SQLOLEDB;Integrated Security=False;User ID=sa",
       "Driver={FreeTDS};Server=localhost;UID=sa;TDS_Version=7.4;ClientCharset=UTF-8"},
      {"Integrated Security=SSPI", kFreeTds, "Provider=SQLOLEDB;Integrated Security=SSPI", nullptr, 15,
       std::nullopt, "Windows logins (Integrated Security, Trusted_Connection) are not available here"},
      {"Trusted_Connection=yes", kMicrosoft, "Provider=SQLNCLI;Trusted_Connection=yes", nullptr, 15,
       std::nullopt, "Windows logins (Integrated Security, Trusted_Connection) are not available here"},
      {"a key no SQL Server provider knows", kFreeTds, "Provider=SQLOLEDB;Password=pw;Colour=blue", nullptr,
       15, std::nullopt, "The connection string key 'Colour' is not known to the provider"},
      {"a time-out that is no number", kFreeTds, "Provider=SQLOLEDB;Connect Timeout=soon", nullptr, 15,
       std::nullopt, "Invalid value for the connection string key 'Connect Timeout'"},
      {"a port out of range", kFreeTds, "Provider=SQLOLEDB;Data Source=srv,99999", nullptr, 15, std::nullopt,
       "Invalid port in the connection string key 'Data Source'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ConnectionProperties properties = ConnectionProperties::Parse(c.in);
    if (c.out == nullptr) {
      try {
        MapSqlServerProperties(properties, c.driver);
        // Reached only if the mapping threw nothing; without it a string accepted by mistake would
        // pass the row unnoticed.
        ADD_FAILURE() << "accepted";
      } catch (const ProviderError& error) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; it leaves the rest of the message open.
        EXPECT_EQ(error.Description().rfind(c.refusal, 0), 0u) << error.Description();
        // The error names the provider with the value found in the string itself.
        EXPECT_EQ(error.Source(), properties.Find("Provider").value());
        // The row with the unknown key 'Colour' is the refused one that carries Password=pw, so it
        // is the row that gives this check something to find.
        EXPECT_EQ(error.Description().find("pw"), std::string::npos);
      }
      continue;
    }
    const ConnectRequest request = MapSqlServerProperties(properties, c.driver);
    // An exact match also proves what is dropped: Persist Security Info, Auto Translate, Locale
    // Identifier and the like are accepted but must leave no trace in the driver's string.
    EXPECT_EQ(request.text, c.out);
    EXPECT_EQ(request.login_timeout_seconds, c.login_timeout);
    EXPECT_EQ(request.packet_size, c.packet_size);
    // Both spellings count, so "pwd=p" must yield the secret p. The secret is the parsed value,
    // not its braced form: 'a;b}c' is listed as a;b}c although the text holds {a;b}}c}. Without a
    // password the list must be empty.
    const std::optional<std::string> password = properties.FindAny({"Password", "PWD"});
    EXPECT_EQ(request.secrets, password ? std::vector<std::string>{*password} : std::vector<std::string>{});
  }
}

// Unlike the SQL Server mapping, this one refuses no unfamiliar key: StepAPI goes through, and
// names and order stay. Only Provider and Connect Timeout are taken out, the latter to become the
// login time-out.
TEST(OdbcConnectionKeysTest, MsdasqlHandsItsKeysOnAsTheyStand) {
  const ConnectRequest request = MapOdbcProperties(ConnectionProperties::Parse(
      "Provider=MSDASQL.1;Driver=SQLite3;Database=/tmp/a b;PWD='x;y';Connect Timeout=3;StepAPI=1"));
  // Parse has removed the single quotes, so the mapping must protect the semicolon in x;y with
  // braces, or the driver manager would end the value there. The space in "/tmp/a b" needs none.
  EXPECT_EQ(request.text, "Driver=SQLite3;Database=/tmp/a b;PWD={x;y};StepAPI=1");
  EXPECT_EQ(request.login_timeout_seconds, 3);
  EXPECT_EQ(request.secrets, std::vector<std::string>{"x;y"});

  // Values written in ODBC's braces, as MSDASQL strings name a driver, stay as they are; a value
  // whose braces do not close it is braced anew.
  const ConnectRequest braced = MapOdbcProperties(ConnectionProperties::Parse(
      "Provider=MSDASQL;Driver={ODBC Driver 18 for SQL Server};Server=srv;PWD=\"{a;b}}c}\";APP={x}y}"));
  // In {a;b}}c} the inner }} is an escaped brace and the last } closes the value, so it passes
  // unchanged. In {x}y} the brace after x closes too early, so the whole value is wrapped again
  // with each } doubled, giving {{x}}y}}}.
  EXPECT_EQ(braced.text, "Driver={ODBC Driver 18 for SQL Server};Server=srv;PWD={a;b}}c};APP={{x}}y}}}");
  // A password written in braces is kept in two forms, the bare one and the one in the string,
  // since a message could quote either and masking works by matching text.
  EXPECT_EQ(braced.secrets, (std::vector<std::string>{"a;b}c", "{a;b}}c}"}));
}

TEST(OdbcConnectionKeysTest, ProviderNamesAndDriverChoice) {
  for (const char* name : {"SQLOLEDB", "sqloledb.1", "SQLNCLI", "SQLNCLI10", "SQLNCLI11", "MSOLEDBSQL",
                           "MSOLEDBSQL19", "msoledbsql.1"}) {
    // Letter case and a version suffix such as ".1" do not matter.
    EXPECT_EQ(FamilyOf(name), ProviderFamily::kSqlServer) << name;
  }
  EXPECT_EQ(FamilyOf("MSDASQL"), ProviderFamily::kOdbc);
  EXPECT_EQ(FamilyOf("msdasql.1"), ProviderFamily::kOdbc);
  // SQLOLEDBX shows that starting with a known name is not enough, and the empty name belongs to
  // no family.
  for (const char* name : {"EmbeddedSqlServer", "Microsoft.Jet.OLEDB.4.0", "SQLOLEDBX", ""}) {
    EXPECT_EQ(FamilyOf(name), std::nullopt) << name;
  }

  const std::vector<std::string> installed = {"SQLite3", "FreeTDS", "ODBC Driver 17 for SQL Server"};
  // With no driver asked for, Microsoft's is preferred even though FreeTDS stands before it in the
  // list.
  EXPECT_EQ(ChooseDriver(std::nullopt, installed), "ODBC Driver 17 for SQL Server");
  // The match ignores letter case, and the answer keeps the spelling of the installed list.
  EXPECT_EQ(ChooseDriver(std::nullopt, {"SQLite3", "freetds"}), "freetds");
  // A driver asked for by name beats the preference for Microsoft's.
  EXPECT_EQ(ChooseDriver("FreeTDS", installed), "FreeTDS");
  // An empty name counts as none given, so the choice falls back to the installed list.
  EXPECT_EQ(ChooseDriver("", {"FreeTDS"}), "FreeTDS");
  // SQLite3 cannot serve a SQL Server provider, so there is nothing to choose.
  EXPECT_EQ(ChooseDriver(std::nullopt, {"SQLite3"}), std::nullopt);
  // A driver may also be given as the path of its library, and its kind must still be found,
  // because the dialect of the connection string depends on it.
  EXPECT_EQ(KindOfDriver("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"), DriverKind::kFreeTds);
  EXPECT_EQ(KindOfDriver("ODBC Driver 17 for SQL Server"), DriverKind::kMicrosoft);
}

TEST(OdbcDiagnosticsTest, TheDriversTagsGoAndNoSecretShows) {
  // The first secret contains the second. It must be masked as a whole: were s3cret replaced
  // first, the longer text would no longer match and its UID would stay readable. The row that
  // expects a single ******** checks this.
  const std::vector<std::string> secrets = {"Driver={FreeTDS};UID=sa;PWD=s3cret", "s3cret"};
  const struct {
    const char* record;
    const char* text;
  } cases[] = {
      {"[unixODBC][Driver Manager]Data source name not found and no default driver specified",
       "Data source name not found and no default driver specified"},
      {"[FreeTDS][SQL Server]Invalid object name 'PZ'.", "Invalid object name 'PZ'."},
      {"[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login failed for user 'sa'.",
       "Login failed for user 'sa'."},
      {"  [FreeTDS] [SQL Server] Unable to connect ", "Unable to connect "},
      {"no such table: x (1)", "no such table: x (1)"},
      {"[unixODBC]Cannot use Driver={FreeTDS};UID=sa;PWD=s3cret here", "Cannot use ******** here"},
      {"[X]the password s3cret, twice: s3cret", "the password ********, twice: ********"},
      {"[unclosed tag", "[unclosed tag"},
  };
  // Only closed tags at the start go, with the blanks around them. The trailing blank of "Unable
  // to connect " stays, and so does a bracket that never closes.
  for (const auto& c : cases) EXPECT_EQ(DiagnosticText(c.record, secrets), c.text) << c.record;

  // HYT00 is ODBC's state for an expired time-out. It selects the fixed text "Query timeout
  // expired" and a code of its own, whatever the driver wrote.
  const ProviderError timeout = StatementError("HYT00", "[FreeTDS][SQL Server]Timeout expired", secrets, "S");
  EXPECT_EQ(timeout.Description(), "Query timeout expired");
  EXPECT_EQ(timeout.Code(), kDB_E_ABORTLIMITREACHED);
  // Any state such as 42S02 that is not a time-out keeps the driver's words, less the tags, under
  // the general code for a failed command.
  const ProviderError failed =
      StatementError("42S02", "[FreeTDS][SQL Server]Invalid object name 'x'.", secrets, "S");
  EXPECT_EQ(failed.Description(), "Invalid object name 'x'.");
  EXPECT_EQ(failed.Code(), kDB_E_ERRORSINCOMMAND);
  // A connection failure takes no state and carries the plain failure code.
  EXPECT_EQ(ConnectError("[FreeTDS][SQL Server]Login failed for s3cret", secrets, "S").Code(), kE_FAIL);
}

// A decimal shows as the components show a BCD field: no trailing zeros of its fraction, and a
// zero before a fraction that the driver writes without one.
TEST(OdbcFieldText, DecimalsShowWithoutTrailingZerosAndWithALeadingZero) {
  // Zeros are cut only behind a decimal point, so "120" keeps its last one while "2.00" loses the
  // point as well. A zero result also drops its sign: "-0.00" becomes "0".
  const std::pair<const char*, const char*> rows[] = {
      {"1.50", "1.5"},   {"2.00", "2"},  {"120", "120"}, {".50", "0.5"},
      {"-.25", "-0.25"}, {"-0.00", "0"}, {".000", "0"},
  };
  for (const auto& [driver, shown] : rows) EXPECT_EQ(DecimalText(driver), shown) << driver;
}

}  // namespace
}  // namespace ado::odbc
