/*
 * Tests how connection strings are parsed, masked and matched to a provider. Each test runs a
 * table or a few strings through ConnectionProperties::Parse, then looks up a value, reads the
 * error text or passes the result on to ProviderFor. Passwords get special care: neither an error
 * message nor the masked form may contain one.
 */
#include "ado/connection_string.h"

#include <gtest/gtest.h>

#include "ado/provider.h"

namespace ado {
namespace {

TEST(ConnectionStringTest, ValuesAsTheSyntaxReadsThem) {
  // Keys match regardless of case. A doubled quote inside a quoted value stands for one, while a
  // quote within an unquoted value is an ordinary character. Of repeated keys the last counts, so
  // "a" then "b" gives "b", except for Provider, where the first does.
  const struct {
    const char* text;
    const char* key;
    const char* value;  // null: not set
  } cases[] = {
      {"Data Source=srv;Initial Catalog=master", "initial catalog", "master"},
      {"  data source  =  my folder  ;", "DATA SOURCE", "my folder"},
      {"Password='a;b''c'", "password", "a;b'c"},
      {"Password=\"say \"\"hi\"\"\" ; User ID=sa", "password", "say \"hi\""},
      {"Password=it's", "password", "it's"},
      {"Initial Catalog=a;initial catalog=b", "Initial Catalog", "b"},
      {"Provider=EmbeddedSqlServer;provider=Other", "Provider", "EmbeddedSqlServer"},
      {"a=1;;b=2;", "b", "2"},
      {"a=", "a", ""},
      {"a=1", "b", nullptr},
  };
  for (const auto& c : cases) {
    const auto value = ConnectionProperties::Parse(c.text).Find(c.key);
    // Keeps a key that is not set apart from one set to nothing: "a=" must give an empty value,
    // not none.
    if (c.value == nullptr) {
      EXPECT_FALSE(value.has_value()) << c.text;
    } else {
      EXPECT_EQ(value.value_or("<unset>"), c.value) << c.text;
    }
  }
}

TEST(ConnectionStringTest, MalformedTextIsAProviderErrorThatDoesNotEchoIt) {
  // In order: a part without an equals sign, a quote that is never closed, text after the closing
  // quote, and an empty key.
  for (const char* text : {"Password=secret;junk", "Password='secret", "Password='secret' x", "=secret"}) {
    try {
      ConnectionProperties::Parse(text);
      ADD_FAILURE() << text;
    } catch (const ProviderError& error) {
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
    }
  }
}

TEST(ConnectionStringTest, MaskedFormHidesPasswordsAndReadsBack) {
  const std::string masked = MaskConnectionString("Provider=X;Data Source='a;b';PWD=secret;password=other");
  EXPECT_EQ(masked.find("secret"), std::string::npos);
  EXPECT_EQ(masked.find("other"), std::string::npos);
  // The value holds a semicolon, so the masked form must still quote it to read back whole.
  EXPECT_EQ(ConnectionProperties::Parse(masked).Find("Data Source").value_or(""), "a;b");
  // A string that does not parse is replaced as a whole, so no part of it can show through.
  EXPECT_EQ(MaskConnectionString("Password='secret"), "(connection string not shown: it does not parse)");
}

TEST(ConnectionStringTest, ProviderIsRequiredAndMustBeKnown) {
  struct Row {
    const char* text;
    const char* message;
  };
  // Blanks and separators alone count as empty, and a Provider without a value counts as not
  // named.
  const Row rows[] = {
      {"", "The connection string is empty"},
      {" ; ", "The connection string is empty"},
      {"Data Source=x", "The connection string names no Provider"},
      {"Provider=;Data Source=x", "The connection string names no Provider"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x",
       "Provider 'Microsoft.Jet.OLEDB.4.0' cannot be found. It may not be properly installed"},
  };
  for (const Row& row : rows) {
    try {
      ProviderFor(ConnectionProperties::Parse(row.text));
      ADD_FAILURE() << "no error for \"" << row.text << "\"";
    } catch (const ProviderError& error) {
      EXPECT_STREQ(error.what(), row.message) << "for \"" << row.text << "\"";
    }
  }
  // Known names match in any case, and also with a version suffix such as ".1".
  for (const char* known : {"provider=embeddedsqlserver", "Provider=SQLOLEDB.1", "Provider=msdasql"}) {
    EXPECT_NE(ProviderFor(ConnectionProperties::Parse(known)), nullptr) << known;
  }
}

}  // namespace
}  // namespace ado
