// Which folders and databases a connection reaches.
#include <fstream>

#include "server_fixture.h"

namespace sqlserver::testing {
namespace {

using ServerConnectionTest = ServerTest;

// Gives the number of the error that opening fails with, or -1 on success. Zero cannot stand for
// success, because malformed settings are reported under number 0. A connection that does open is
// closed at once.
int OpenFailure(const std::string& folder, const std::string& database) {
  try {
    Connection::Open(folder, database);
  } catch (const ServerError& error) {
    return error.Number();
  }
  return -1;  // opened
}

TEST_F(ServerConnectionTest, AnEmptyFolderBecomesAServerAndOthersAreRefused) {
  EXPECT_EQ(OpenFailure((root_ / "missing").string(), "master"), 17);
  EXPECT_EQ(OpenFailure("", "master"), 17);
  // A folder holding other files is no server: no catalogue is made in it.
  EXPECT_EQ(OpenFailure(root_.string(), "master"), 17);
  EXPECT_FALSE(fs::exists(root_ / "master.db"));

  auto master = Connect();
  EXPECT_TRUE(fs::exists(server_ / "master.db"));
  EXPECT_EQ(Rows(*master, "select name from sysdatabases"), std::vector<std::string>{"master"});
  EXPECT_EQ(Rows(*master, "select name from sysobjects where OBJECTPROPERTY(id, 'IsUserTable') = 1"),
            std::vector<std::string>{});
}

TEST_F(ServerConnectionTest, AnUnknownDatabaseFailsWithTheLoginText) {
  // The first connection turns the folder into a server, so the failure below concerns the
  // database alone.
  Connect();
  try {
    Connect("vudidi");
    ADD_FAILURE() << "opened";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.Number(), 4060);
    EXPECT_STREQ(error.what(), "Cannot open database \"vudidi\" requested by the login. The login failed.");
  }
}

TEST_F(ServerConnectionTest, EmptyBatchGivesNoResultSetAndParametersAreCounted) {
  auto master = Connect();
  // A batch without a query gives no result set at all, while a query that finds no rows still
  // gives an empty one.
  EXPECT_FALSE(master->Execute("\r\n").result_set.has_value());
  EXPECT_TRUE(master->Execute("select name from sysdatabases where 1 = 0").result_set.has_value());
  EXPECT_EQ(master->CountParameters("select name from sysdatabases where name = ? or dbid = ?"), 2);
  // Only question marks count as parameters; the named arguments of a procedure call do not.
  EXPECT_EQ(master->CountParameters("exec sp_attach_db @dbname = N'a', @filename1 = N'b'"), 0);
  // Counting runs nothing.
  EXPECT_TRUE(Rows(*master, "select name from sysdatabases where name = 'a'").empty());
}

TEST_F(ServerConnectionTest, MalformedServerSettingsAreReported) {
  std::ofstream(server_ / "server.conf") << "collation = sometimes\n";
  // The answer is 0 and not 17, so the folder is accepted as a server's and it is the settings
  // that are reported.
  EXPECT_EQ(OpenFailure(server_.string(), "master"), 0);
}

}  // namespace
}  // namespace sqlserver::testing
