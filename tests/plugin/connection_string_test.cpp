// The restored database's connection string, derived from the server's.
#include <gtest/gtest.h>

#include "DealWithSqlServerCopy.h"

namespace {

// One row: a server connection string and the exact text expected from it; the label only names
// the row in a failure.
struct DerivationCase {
  const char* label;
  const char* server;
  const char* restored;
};

// A database key whose whole value is "master", ignoring case, surrounding blanks and quotes, has
// just that word replaced, and each such key is changed. Only when no key matches does the first
// "master" anywhere in the text change. So "Initial Catalog=masters" is no match as a value, but
// the fallback replaces its first six letters and leaves the "s", giving "vudidis". Without any
// "master" the text comes back as it was.
const DerivationCase kDerivationCases[] = {
    {"catalogue entry", "Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=srv",
     "Provider=SQLOLEDB.1;Initial Catalog=vudidi;Data Source=srv"},
    {"capitals", "Initial Catalog=MASTER;Data Source=srv", "Initial Catalog=vudidi;Data Source=srv"},
    {"mixed case", "Initial Catalog=Master;Data Source=srv", "Initial Catalog=vudidi;Data Source=srv"},
    {"Database, its key in any case, blanks kept", "Data Source=srv; dataBASE = Master ;x=1",
     "Data Source=srv; dataBASE = vudidi ;x=1"},
    {"quoted values", "Initial Catalog='master';Data Source=\"a;master\"",
     "Initial Catalog='vudidi';Data Source=\"a;master\""},
    {"the database named twice", "Initial Catalog=master;Database=MASTER",
     "Initial Catalog=vudidi;Database=vudidi"},
    // Only the database changes, wherever else "master" stands.
    {"a password", "Provider=SQLOLEDB;User ID=sa;Password=Master99;Initial Catalog=master;Data Source=srv",
     "Provider=SQLOLEDB;User ID=sa;Password=Master99;Initial Catalog=vudidi;Data Source=srv"},
    {"a user name", "User ID=webmaster;Initial Catalog=master", "User ID=webmaster;Initial Catalog=vudidi"},
    {"a server name", "Data Source=master-srv\\SQL;Initial Catalog=master",
     "Data Source=master-srv\\SQL;Initial Catalog=vudidi"},
    {"a folder", "Provider=EmbeddedSqlServer;Data Source=/srv/mastery;Initial Catalog=master",
     "Provider=EmbeddedSqlServer;Data Source=/srv/mastery;Initial Catalog=vudidi"},
    // No database key holds "master": its first occurrence, in any case, wherever it stands.
    {"no database key", "Data Source=master;User ID=MASTER", "Data Source=vudidi;User ID=MASTER"},
    {"the database key names another", "Initial Catalog=books;Data Source=Mastersrv",
     "Initial Catalog=books;Data Source=vudidisrv"},
    {"master only inside the database's value", "Initial Catalog=masters", "Initial Catalog=vudidis"},
    {"no connection string", "x;Initial Catalog=master", "x;Initial Catalog=vudidi"},
    {"absent", "Initial Catalog=books;Data Source=srv", "Initial Catalog=books;Data Source=srv"},
    {"empty", "", ""},
};

// Runs every row through the derivation; a failing row does not stop the ones after it.
TEST(RestoredConnectionString, ReplacesTheDatabaseMasterAndNothingElse) {
  for (const DerivationCase& c : kDerivationCases) {
    SCOPED_TRACE(c.label);
    // Compares the full text, so a change in key case, blanks, quotes or the order of entries
    // fails the row too.
    EXPECT_EQ(RestoredConnectionString(AnsiString(c.server)).str(), c.restored);
  }
}

}  // namespace
