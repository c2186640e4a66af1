// The restored database's connection string, derived from the server's.
#include <gtest/gtest.h>

#include "DealWithSqlServerCopy.h"

namespace {

struct DerivationCase {
  const char* label;
  const char* server;
  const char* restored;
};

const DerivationCase kDerivationCases[] = {
    {"catalogue entry", "Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=srv",
     "Provider=SQLOLEDB.1;Initial Catalog=vudidi;Data Source=srv"},
    {"capitals", "Initial Catalog=MASTER;Data Source=srv", "Initial Catalog=vudidi;Data Source=srv"},
    {"mixed case", "Initial Catalog=Master;Data Source=srv", "Initial Catalog=vudidi;Data Source=srv"},
    {"twice: first only", "Initial Catalog=master;Data Source=master",
     "Initial Catalog=vudidi;Data Source=master"},
    {"inside another value first", "User ID=webmaster;Initial Catalog=master",
     "User ID=webvudidi;Initial Catalog=master"},
    {"absent", "Initial Catalog=books;Data Source=srv", "Initial Catalog=books;Data Source=srv"},
    {"empty", "", ""},
};

TEST(RestoredConnectionString, ReplacesTheFirstMasterInAnyCaseByLowerCaseVudidi) {
  for (const DerivationCase& c : kDerivationCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RestoredConnectionString(AnsiString(c.server)).str(), c.restored);
  }
}

}  // namespace
