// The components over the ODBC providers, through the real driver manager: the SQLite ODBC driver
// stands in for a data source that answers, FreeTDS meets loopback ports that refuse or never
// answer. Each test skips where its driver is not installed.
#include "ado/odbc_provider.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "ado/adodb.h"
#include "loopback_port.h"
#include "oleaut/oleaut.h"
#include "rtl/codepage.h"

namespace ado {
namespace {

namespace fs = std::filesystem;
using vesk_test::LoopbackPort;

// Compares the registered name exactly, letter case included.
bool DriverInstalled(const std::string& name) {
  const std::vector<std::string> drivers = InstalledOdbcDrivers();
  return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would end the helper and not the test. The name must be a string literal, as it is joined to the
// message at compile time.
#define REQUIRE_DRIVER(name)                                                                           \
  if (!DriverInstalled(name)) {                                                                        \
    GTEST_SKIP() << "the ODBC driver " name " is not installed (scripts/install-deps.sh installs it)"; \
  }

// Gives a test its own temporary folder for database files and a connection whose owner also holds
// the commands and queries made later. VESK_ODBC_DRIVER is saved and restored because tests change
// it for the whole process.
class OdbcProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(CoInitialize(nullptr), 0);
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/vesk-odbc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    owner_ = new vcl::TComponent(nullptr);
    connection_ = new TADOConnection(owner_);
    const char* driver = getenv("VESK_ODBC_DRIVER");
    // Copied into a string, since a later setenv may invalidate the pointer that getenv returned.
    if (driver != nullptr) saved_driver_ = driver;
  }
  void TearDown() override {
    // Frees the connection, commands and queries with their owner, before the database files are
    // removed and COM is shut down.
    delete owner_;
    // A variable that was not set must be unset again, which is not the same as setting it to an
    // empty text.
    if (saved_driver_) {
      setenv("VESK_ODBC_DRIVER", saved_driver_->c_str(), 1);
    } else {
      unsetenv("VESK_ODBC_DRIVER");
    }
    fs::remove_all(root_);
    CoUninitialize();
  }
  // Only stores the string; the tests that execute a command at once rely on that to open the
  // connection.
  void Use(const std::string& connection_string) {
    connection_->SetConnectionString(rtl::Utf8ToUtf16(connection_string));
  }
  // The message of the connection's failure to open, and how long the attempt took.
  std::string OpenFailure(std::chrono::milliseconds* took = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    try {
      connection_->SetConnected(true);
      // Records the failure and lets the function go on to return an empty text; took is then left
      // untouched.
      ADD_FAILURE() << "connected";
    } catch (const rtl::EOleException& error) {
      if (took != nullptr) {
        *took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      }
      return rtl::AnsiToUtf8(error.Message().view());
    }
    return {};
  }
  // The command belongs to owner_, so callers use the pointer without deleting it.
  TADOCommand* Command(const std::u16string& text) {
    auto* command = new TADOCommand(owner_);
    command->SetConnection(connection_);
    command->SetCommandText(text);
    return command;
  }

  fs::path root_;
  vcl::TComponent* owner_ = nullptr;
  TADOConnection* connection_ = nullptr;
  // Empty when the variable was not set before the test.
  std::optional<std::string> saved_driver_;
};

TEST_F(OdbcProviderTest, FieldsOfEachKindComeBackAsTexts) {
  REQUIRE_DRIVER("SQLite3");
  Use("Provider=MSDASQL;Driver=SQLite3;Database=" + (root_ / "kinds.db").string());
  Command(
      u"create table t (i int, d decimal(10,2), f double, s varchar(20), ts datetime, dt date, n varchar(5))")
      ->Execute();
  // Execute returns the number of rows affected, here the two inserted.
  EXPECT_EQ(Command(u"insert into t values (42, 1.50, 2.25, '项目', '2024-01-02 03:04:05', '2024-01-02', "
                    u"NULL), (-7, 3, 100, '', '2024-12-31 23:59:58.250', '1999-09-09', 'x')")
                ->Execute(),
            2);
  auto* query = new TADOQuery(owner_);
  query->SetConnection(connection_);
  // Descending order brings 42 before -7, which is the order of the expected rows.
  query->SQL().Add("select * from t order by i desc");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 2);
  // A null pointer stands for NULL, as opposed to the empty text in the second row. 1.50 must come
  // back as 1.5 and the fraction .250 as .25.
  const std::vector<std::vector<const char*>> expected = {
      {"42", "1.5", "2.25", "项目", "2024-01-02 03:04:05", "2024-01-02", nullptr},
      {"-7", "3", "100", "", "2024-12-31 23:59:58.25", "1999-09-09", "x"},
  };
  const char* names[] = {"I", "D", "F", "S", "TS", "DT", "N"};  // any letter case
  for (const auto& row : expected) {
    for (size_t i = 0; i < row.size(); ++i) {
      const TField& field = query->FieldByName(names[i]);
      EXPECT_EQ(field.IsNull(), row[i] == nullptr) << names[i];
      // A NULL field has no text to compare, and a null pointer must not reach the string
      // comparison.
      if (row[i] != nullptr) {
        EXPECT_EQ(rtl::AnsiToUtf8(field.AsString().view()), row[i]) << names[i];
      }
    }
    query->Next();
  }
}

// A text longer than several parts of the read arrives whole: the parts joined without a gap or a
// stray character at their seams.
TEST_F(OdbcProviderTest, ALongTextArrivesWhole) {
  REQUIRE_DRIVER("SQLite3");
  Use("Provider=MSDASQL;Driver=SQLite3;Database=" + (root_ / "long.db").string());
  std::string text;
  // Three rounds add 6 + 2 + 2 = 10 bytes, so the loop stops at exactly 12000 bytes after 3600
  // rounds. Mixing three-byte characters with ASCII lets a cut at a byte count fall inside a
  // character.
  for (int i = 0; text.size() < 12000; ++i) text += i % 3 == 0 ? "凭证" : "ab";
  Command(u"create table t (note varchar(20000))")->Execute();
  EXPECT_EQ(Command(u"insert into t values ('" + rtl::Utf8ToUtf16(text) + u"')")->Execute(), 1);
  auto* query = new TADOQuery(owner_);
  query->SetConnection(connection_);
  query->SQL().Add("select * from t");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 1);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts.
  EXPECT_TRUE(rtl::AnsiToUtf8(query->FieldByName("NOTE").AsString().view()) == text);
}

// The usual MSDASQL form names the driver in ODBC's braces; the driver manager gets them as written.
TEST_F(OdbcProviderTest, AnMsdasqlStringNamesItsDriverInBraces) {
  REQUIRE_DRIVER("SQLite3");
  Use("Provider=MSDASQL;Driver={SQLite3};Database=" + (root_ / "braced.db").string());
  Command(u"create table t (i int)")->Execute();
  EXPECT_EQ(Command(u"insert into t values (1), (2)")->Execute(), 2);
}

TEST_F(OdbcProviderTest, TheDriverManagersFailureComesWithoutItsTagsAndWithoutThePassword) {
  // Any registered driver will do, because the driver manager itself has to fail on the unknown
  // name.
  if (InstalledOdbcDrivers().empty()) GTEST_SKIP() << "no ODBC driver manager, or no driver registered";
  Use("Provider=MSDASQL;Driver=No Such Driver;UID=sa;PWD=s3cret");
  const std::string message = OpenFailure();
  EXPECT_EQ(message.find('['), std::string::npos) << message;
  EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  // Stripping tags and masking the password must not remove the part that tells the user which
  // driver was not found.
  EXPECT_NE(message.find("No Such Driver"), std::string::npos) << message;
}

TEST_F(OdbcProviderTest, AClosedLoopbackPortFailsAtOnceInTheDriversWords) {
  REQUIRE_DRIVER("FreeTDS");
  setenv("VESK_ODBC_DRIVER", "FreeTDS", 1);
  const LoopbackPort closed(LoopbackPort::Kind::kClosed);
  Use("Provider=SQLOLEDB.1;Password=s3cret;Persist Security Info=True;User ID=sa;Initial Catalog=master;"
      "Data Source=127.0.0.1," +
      std::to_string(closed.port()) + ";Connect Timeout=5");
  std::chrono::milliseconds took{};
  EXPECT_EQ(OpenFailure(&took), "Unable to connect: Adaptive Server is unavailable or does not exist");
  // A refused connection has to be reported on refusal; taking the full 5 seconds would mean that
  // the login time-out had ended it.
  EXPECT_LT(took, std::chrono::seconds(5));
}

// The one test that waits in real time: the login time-out is what ends the attempt.
TEST_F(OdbcProviderTest, AListenerThatNeverAnswersFailsAfterTheLoginTimeout) {
  REQUIRE_DRIVER("FreeTDS");
  setenv("VESK_ODBC_DRIVER", "FreeTDS", 1);
  // The 8 seconds lie well beyond the 4-second limit below, so the listener's closing cannot pass
  // for the time-out.
  const LoopbackPort silent(LoopbackPort::Kind::kSilent, std::chrono::seconds(8));
  Use("Provider=SQLOLEDB;Data Source=127.0.0.1," + std::to_string(silent.port()) +
      ";User ID=sa;Password=s3cret;Connect Timeout=2");
  std::chrono::milliseconds took{};
  EXPECT_EQ(OpenFailure(&took), "Timeout expired");
  // One accepted connection shows that the driver got through to the port and waited for an answer
  // there, without trying again.
  EXPECT_EQ(silent.accepted(), 1);
  // Leaves 200 ms below the 2-second time-out for coarse timers.
  EXPECT_GE(took, std::chrono::milliseconds(1800));
  EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the listener closes after 8 s; the time-out is 2 s";
}

}  // namespace
}  // namespace ado
