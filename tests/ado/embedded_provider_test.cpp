// The components over the embedded server: what a client of the restored database sees.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "ado/adodb.h"
#include "oleaut/oleaut.h"
#include "sqlserver/server.h"

namespace ado {
namespace {

namespace fs = std::filesystem;

class EmbeddedProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(CoInitialize(nullptr), 0);
    char pattern[] = "/tmp/vesk-ado-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    owner_ = new vcl::TComponent(nullptr);
    connection_ = new TADOConnection(owner_);
  }
  void TearDown() override {
    delete owner_;
    sqlserver::ShutdownEngine();
    fs::remove_all(root_);
    CoUninitialize();
  }
  std::u16string ConnectionString(const fs::path& folder, const std::string& extra = "") {
    const std::string text =
        "Provider=EmbeddedSqlServer;Data Source=" + folder.string() + ";Initial Catalog=master" + extra;
    return std::u16string(text.begin(), text.end());
  }

  fs::path root_;
  vcl::TComponent* owner_ = nullptr;
  TADOConnection* connection_ = nullptr;
};

TEST_F(EmbeddedProviderTest, AMissingServerFolderIsAProviderErrorWithoutThePassword) {
  connection_->SetConnectionString(ConnectionString(root_ / "missing", ";User ID=sa;Password=secret"));
  try {
    connection_->SetConnected(true);
    ADD_FAILURE() << "connected";
  } catch (const rtl::EOleException& error) {
    EXPECT_EQ(error.Message().str(),
              "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied");
    EXPECT_EQ(error.Message().str().find("secret"), std::string::npos);
  }
}

TEST_F(EmbeddedProviderTest, RowsComeBackAsAnsiTextAndStatementsOpenAClosedConnection) {
  fs::create_directory(root_ / "server");
  connection_->SetConnectionString(ConnectionString(root_ / "server"));
  auto* command = new TADOCommand(owner_);
  command->SetConnection(connection_);
  auto* query = new TADOQuery(owner_);
  query->SetName("FADOQuery");
  query->SetConnection(connection_);
  command->SetCommandText(u"create table t (code varchar(10), name varchar(10))");
  command->Execute();
  command->SetCommandText(u"insert into t values ('A', N'项目'), ('B', NULL), (3, '')");
  command->Execute();

  query->SQL().Add("select code, name from t where code <> 'a  '");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 2);
  EXPECT_EQ(query->FieldByName("NAME").IsNull(), true);
  EXPECT_EQ(query->FieldByName("code").AsString().str(), "B");
  query->Next();
  EXPECT_EQ(query->FieldByName("code").AsString().str(), "3");
  EXPECT_EQ(query->FieldByName("name").AsString().str(), "");

  query->Close();
  query->SQL().Clear();
  query->SQL().Add("select name from t where code = 'A'");
  query->Open();
  EXPECT_EQ(query->FieldByName("name").AsString().str(), "项目");

  // A failing statement is a provider error with SQL Server's text, full stop cut.
  command->SetCommandText(u"insert into PZ select * from [gl_trn]]x]");
  try {
    command->Execute();
    ADD_FAILURE() << "ran";
  } catch (const rtl::EOleException& error) {
    EXPECT_EQ(error.Message().str(), "Invalid object name 'PZ'");
  }
}

}  // namespace
}  // namespace ado
