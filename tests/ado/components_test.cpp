// The components' own behaviour, over a provider that records what reaches it.
#include <gtest/gtest.h>

#include <thread>

#include "ado/adodb.h"
#include "fake_provider.h"
#include "oleaut/oleaut.h"
#include "vcl/layout_value.h"

namespace ado::testing {

std::unique_ptr<Session> FakeProvider::Open(const ConnectionProperties&) {
  // Counted before the error is thrown, so `opens` includes the attempts that failed.
  ++server_.opens;
  if (server_.open_error) throw *server_.open_error;
  class FakeSession : public Session {
   public:
    // The session holds only a reference. What it records stays readable after it is gone, but the
    // FakeServer must outlive it.
    explicit FakeSession(FakeServer& server) : server_(server) {}
    StatementOutcome Execute(std::string_view statement, int timeout_seconds) override {
      // Recorded before the error is thrown, so a statement that the provider rejects still shows
      // up in `executed`. An empty `executed` therefore proves that nothing got this far.
      server_.executed.emplace_back(statement);
      server_.timeouts.push_back(timeout_seconds);
      if (server_.execute_error) throw *server_.execute_error;
      // Every statement gets the same records back, whatever its text, with 1 as the second value.
      return {server_.records, 1};
    }
    int DescribeParameters(std::string_view statement) override {
      server_.described.emplace_back(statement);
      if (server_.describe_error) throw *server_.describe_error;
      return 0;
    }

   private:
    FakeServer& server_;
  };
  return std::make_unique<FakeSession>(server_);
}

namespace {

// Gives each test a fresh FakeServer and three components wired to it. The tests set errors or
// records on `server_`, drive the components, and then read what the session wrote down.
class ComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the components: creating one on a thread without CoInitialize throws, as
    // the last test shows.
    ASSERT_GE(CoInitialize(nullptr), 0);
    RegisterProvider("Fake", std::make_shared<FakeProvider>(server_));
    owner_ = new vcl::TComponent(nullptr);
    connection_ = new TADOConnection(owner_);
    connection_->SetName("FTargetConnection");
    connection_->SetConnectionString(u"Provider=Fake;Password=secret");
    command_ = new TADOCommand(owner_);
    command_->SetName("FQuery");
    command_->SetConnection(connection_);
    query_ = new TADOQuery(owner_);
    query_->SetName("FADOQuery");
    query_->SetConnection(connection_);
  }
  void TearDown() override {
    // Frees the components through their owner while the provider is still registered and COM is
    // still initialised. `server_` is a member of the fixture, so it outlives them.
    delete owner_;
    ClearRegisteredProviders();
    CoUninitialize();
  }

  template <class Error, class Call>
  std::string MessageOf(Call call) {
    try {
      call();
    } catch (const Error& error) {
      return error.Message().str();
    }
    // Reached only if the call threw nothing. An exception of another type is not caught here and
    // fails the test by itself.
    ADD_FAILURE() << "no error";
    return {};
  }

  FakeServer server_;
  vcl::TComponent* owner_ = nullptr;
  TADOConnection* connection_ = nullptr;
  TADOCommand* command_ = nullptr;
  TADOQuery* query_ = nullptr;
};

TEST_F(ComponentsTest, ProviderMessagesLoseTrailingBlanksControlCharactersAndFullStops) {
  // The whole tail of stops, blanks and control characters goes, even when they alternate as in ".
  // . \r\n\t". The stop and the line break after "Line one" stay because text follows them. An
  // empty description falls back to a text for the error code.
  const struct {
    const char* description;
    const char* message;
  } cases[] = {
      {"Invalid object name 'x'.", "Invalid object name 'x'"},
      {"Line one.\r\nLine two. . \r\n\t", "Line one.\r\nLine two"},
      {"", "Unspecified error"},
  };
  for (const auto& c : cases) {
    server_.execute_error = ProviderError(c.description, kE_FAIL, "Fake");
    command_->SetCommandText(u"insert into t select * from x");
    EXPECT_EQ(MessageOf<rtl::EOleException>([&] { command_->Execute(); }), c.message) << c.description;
  }
  // This code has no text of its own, so the message shows the code itself in hexadecimal.
  server_.execute_error = ProviderError("", 0x12345678, "Fake");
  EXPECT_EQ(MessageOf<rtl::EOleException>([&] { command_->Execute(); }), "OLE error 12345678");
}

TEST_F(ComponentsTest, MisuseIsADatabaseErrorNamedAfterTheComponent) {
  // An empty command opens the closed connection first, then refuses to run.
  EXPECT_EQ(MessageOf<rtl::EDatabaseError>([&] { command_->Execute(); }),
            "FQuery: Missing CommandText property");
  EXPECT_TRUE(connection_->Connected());
  EXPECT_TRUE(server_.executed.empty());

  // On a closed query RecordCount is an error, while IsEmpty below simply answers true.
  EXPECT_EQ(MessageOf<rtl::EDatabaseError>([&] { query_->RecordCount(); }),
            "FADOQuery: Cannot perform this operation on a closed dataset");
  EXPECT_TRUE(query_->IsEmpty());

  // A statement without a result set runs, then the query reports it and stays closed.
  query_->SQL().Add("create table t (x int)");
  EXPECT_EQ(MessageOf<rtl::EDatabaseError>([&] { query_->Open(); }),
            "FADOQuery: CommandText does not return a result set");
  // The list holds this one statement, so the empty command above left no trace. The line break at
  // its end comes from SQL(), which ends each added line with one.
  EXPECT_EQ(server_.executed, std::vector<std::string>{"create table t (x int)\r\n"});
  EXPECT_FALSE(query_->Active());
}

TEST_F(ComponentsTest, StatementsAreScannedDescribedOnSetAndNeedValuesForParameters) {
  server_.describe_error = ProviderError("cannot describe", kE_FAIL, "Fake");
  command_->SetCommandText(u"select * from t where a = :a");
  // Setting the text opened the connection to ask for parameter information; its error is ignored.
  EXPECT_EQ(server_.described, std::vector<std::string>{"select * from t where a = ?"});
  // `:a` was given no value, and the run fails before the statement reaches the session's Execute.
  EXPECT_THROW(command_->Execute(), rtl::EOleException);
  EXPECT_TRUE(server_.executed.empty());

  // An opening that fails while the text is set is ignored too; running the statement reports it.
  connection_->SetConnected(false);
  server_.open_error = ProviderError("no server", kE_FAIL, "Fake");
  command_->SetCommandText(u"drop table t");
  EXPECT_EQ(MessageOf<rtl::EOleException>([&] { command_->Execute(); }), "no server");
}

TEST_F(ComponentsTest, OpenQueryRowsStayReadableWhileCommandsRunAndCloseWithTheConnection) {
  // The fake returns these rows for the inserts in the loop too. The names read at the end show
  // that the open query keeps its own rows and position meanwhile.
  server_.records = RecordSet{{"name"}, {{{false, "gl_trn00"}}, {{false, "gl_trn01"}}}};
  query_->SQL().Add("select name from sysobjects");
  query_->Open();
  ASSERT_EQ(query_->RecordCount(), 2);
  std::vector<std::string> names;
  while (!query_->Eof()) {
    // The column is called "name", so this also shows that fields are found regardless of case.
    names.push_back(query_->FieldByName("Name").AsString().str());
    command_->SetCommandText(u"insert into PZ select * from x");
    command_->Execute();
    query_->Next();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"gl_trn00", "gl_trn01"}));
  EXPECT_EQ(MessageOf<rtl::EDatabaseError>([&] { query_->FieldByName("missing"); }),
            "FADOQuery: Field 'missing' not found");
  // The connection is still open at this point, and its string may only be changed while it is
  // closed.
  EXPECT_EQ(MessageOf<rtl::EDatabaseError>([&] { connection_->SetConnectionString(u"Provider=Fake"); }),
            "FTargetConnection: Cannot perform this operation on an open connection");
  connection_->SetConnected(false);
  EXPECT_FALSE(query_->Active());
}

TEST_F(ComponentsTest, EachStatementReachesTheProviderWithItsComponentsTimeLimit) {
  command_->CommandTimeout = 0;  // as the job window's layout sets FQuery; FADOQuery keeps 30
  command_->SetCommandText(u"insert into PZ select * from x");
  command_->Execute();
  // One column and no rows: the query opens as an empty result set instead of reporting that there
  // is none.
  server_.records = RecordSet{{"name"}, {}};
  query_->SQL().Add("select name from sysobjects");
  query_->Open();
  // The limits appear in the order of execution. DescribeParameters records no limit, so setting
  // the text adds no entry.
  EXPECT_EQ(server_.timeouts, (std::vector<int>{0, 30}));
}

TEST_F(ComponentsTest, FreeingTheConnectionLeavesItsUsersWithout) {
  // TearDown deletes `owner_` afterwards, so the freed connection must also have left its owner,
  // or it would be deleted twice.
  delete connection_;
  EXPECT_EQ(command_->Connection(), nullptr);
  EXPECT_EQ(query_->Connection(), nullptr);
}

TEST_F(ComponentsTest, LayoutSettingsOfTheJobWindowAreAccepted) {
  // Stands in for the layout reader's lookup: it knows the one name "FTargetConnection" and
  // returns null for any other component.
  struct Context : vcl::TLayoutContext {
    vcl::TComponent* connection;
    vcl::TNotifyEvent Method(const std::string&) override { return {}; }
    vcl::TComponent* Component(const std::string& name) override {
      return name == "FTargetConnection" ? connection : nullptr;
    }
  } context;
  context.connection = connection_;
  // This helper and the two below each set the kind together with the one field that belongs to
  // it.
  auto integer = [](int64_t v) {
    vcl::TLayoutValue value;
    value.kind = vcl::TLayoutValue::Kind::Integer;
    value.integer = v;
    return value;
  };
  auto boolean = [](bool v) {
    vcl::TLayoutValue value;
    value.kind = vcl::TLayoutValue::Kind::Boolean;
    value.boolean = v;
    return value;
  };
  auto ident = [](const char* v) {
    vcl::TLayoutValue value;
    value.kind = vcl::TLayoutValue::Kind::Identifier;
    value.text = v;
    return value;
  };

  auto* connection = new TADOConnection(owner_);
  EXPECT_TRUE(connection->SetLayoutProperty("CommandTimeout", integer(0), context));
  EXPECT_TRUE(connection->SetLayoutProperty("LoginPrompt", boolean(false), context));
  EXPECT_EQ(connection->CommandTimeout, 0);
  EXPECT_FALSE(connection->LoginPrompt);

  auto* command = new TADOCommand(owner_);
  EXPECT_TRUE(command->SetLayoutProperty("Connection", ident("FTargetConnection"), context));
  EXPECT_TRUE(command->SetLayoutProperty("CommandTimeout", integer(0), context));
  EXPECT_TRUE(command->SetLayoutProperty("Parameters", ident("<>"), context));
  EXPECT_EQ(command->Connection(), connection_);
  auto* query = new TADOQuery(owner_);
  EXPECT_TRUE(query->SetLayoutProperty("Connection", ident("FTargetConnection"), context));
  EXPECT_TRUE(query->SetLayoutProperty("Parameters", ident("<>"), context));
  EXPECT_EQ(query->Connection(), connection_);
  // The two failures differ: a known property that names an unknown component throws, while an
  // unknown property just returns false.
  EXPECT_THROW(query->SetLayoutProperty("Connection", ident("Nowhere"), context), rtl::EReadError);
  EXPECT_FALSE(query->SetLayoutProperty("NoSuchProperty", integer(1), context));
}

TEST(ComponentsWithoutComTest, CreatingAnyComponentFailsAsCoInitializeWasNotCalled) {
  // COM is initialised per thread, so a new thread is sure to start without it, whatever ran
  // before on the main thread.
  std::thread([] {
    ASSERT_EQ(OleThreadHasCom(), 0);
    for (int kind = 0; kind < 3; ++kind) {
      try {
        vcl::TComponent* made = kind == 0   ? static_cast<vcl::TComponent*>(new TADOConnection(nullptr))
                                : kind == 1 ? static_cast<vcl::TComponent*>(new TADOCommand(nullptr))
                                            : static_cast<vcl::TComponent*>(new TADOQuery(nullptr));
        // Reached only if the creation wrongly succeeded. The object has no owner, so it must be
        // freed here.
        delete made;
        ADD_FAILURE() << "component " << kind << " was created";
      } catch (const rtl::EOleSysError& error) {
        EXPECT_EQ(error.Message().str(), "CoInitialize has not been called");
        EXPECT_EQ(error.ErrorCode(), kCO_E_NOTINITIALIZED);
      }
    }
  }).join();
}

}  // namespace
}  // namespace ado::testing
