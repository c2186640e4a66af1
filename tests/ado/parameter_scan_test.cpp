/*
 * Checks that ScanParameters turns :name markers into ? and lists the names in order of
 * appearance, leaving quoted text and @name variables alone.
 */
#include "ado/parameter_scan.h"

#include <gtest/gtest.h>

namespace ado {
namespace {

// A doubled colon shrinks to one, and square brackets do not quote: [c:d] yields the parameter
// "d]". A blank, comma, semicolon, closing parenthesis or line break ends a name.
TEST(ParameterScanTest, MarkersReplaceNamedParametersOutsideQuotes) {
  const struct {
    const char* statement;
    const char* text;
    std::vector<std::string> parameters;
  } cases[] = {
      {"select * from t where a = :a and b=:bee)", "select * from t where a = ? and b=?)", {"a", "bee"}},
      {"select ':x', \":y\", `:z` from t", "select ':x', \":y\", `:z` from t", {}},
      {"select 'it''s :x' from t", "select 'it''s :x' from t", {}},
      {"select a::int, [c:d] from t", "select a:int, [c? from t", {"d]"}},
      {"select :p,:q;:r\r\n", "select ?,?;?\r\n", {"p", "q", "r"}},
      {"exec sp_attach_db @dbname = N'VUDidi', @filename1 = N'C:\\work\\SqlCopy.Tmp'",
       "exec sp_attach_db @dbname = N'VUDidi', @filename1 = N'C:\\work\\SqlCopy.Tmp'",
       {}},
  };
  for (const auto& c : cases) {
    const ScannedStatement scanned = ScanParameters(c.statement);
    EXPECT_EQ(scanned.text, c.text) << c.statement;
    EXPECT_EQ(scanned.parameters, c.parameters) << c.statement;
  }
}

}  // namespace
}  // namespace ado
