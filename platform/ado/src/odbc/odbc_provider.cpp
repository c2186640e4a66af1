// The providers over the ODBC driver manager: which driver, which keys, and the session.
#include "ado/odbc_provider.h"

#include <cstdlib>

#include "odbc_connection_keys.h"
#include "odbc_handles.h"
#include "odbc_session.h"

namespace ado {
namespace {

// Holds nothing but the family fixed at construction, so one provider object can open several
// independent sessions.
class OdbcProvider : public Provider {
 public:
  explicit OdbcProvider(odbc::ProviderFamily family) : family_(family) {}

  std::unique_ptr<Session> Open(const ConnectionProperties& properties) override {
    // The name as the caller wrote it becomes the source of errors raised here and by the session.
    const std::string name = properties.Find("Provider").value_or("");
    // This family names its driver in the connection string itself, so no driver is looked for.
    if (family_ == odbc::ProviderFamily::kOdbc) {
      return std::make_unique<odbc::OdbcSession>(odbc::MapOdbcProperties(properties), name);
    }
    const char* setting = std::getenv("VESK_ODBC_DRIVER");
    // getenv returns null for an unset variable, and a std::string must not be built from null. A
    // variable set to empty text reaches ChooseDriver, which treats it as unset.
    const std::optional<std::string> driver = odbc::ChooseDriver(
        setting != nullptr ? std::optional<std::string>(setting) : std::nullopt, InstalledOdbcDrivers());
    if (!driver) {
      throw ProviderError(
          "No SQL Server ODBC driver is installed (looked for ODBC Driver 18 for SQL Server, ODBC Driver 17 "
          "for SQL Server and FreeTDS); install one, or name it in VESK_ODBC_DRIVER",
          kE_FAIL, name);
    }
    return std::make_unique<odbc::OdbcSession>(odbc::MapSqlServerProperties(properties, *driver), name);
  }

 private:
  odbc::ProviderFamily family_;
};

}  // namespace

// Returns null for a name outside both families, so the caller has to test the result before
// calling Open.
std::shared_ptr<Provider> OdbcProviderFor(std::string_view provider_name) {
  const std::optional<odbc::ProviderFamily> family = odbc::FamilyOf(provider_name);
  if (!family) return nullptr;
  return std::make_shared<OdbcProvider>(*family);
}

std::vector<std::string> InstalledOdbcDrivers() {
  std::vector<std::string> drivers;
  const odbc::Handle environment(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  SQLWCHAR name[512];
  SQLWCHAR attributes[2048];
  SQLSMALLINT name_length = 0, attributes_length = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // SQL_FETCH_FIRST starts the listing and SQL_FETCH_NEXT continues it. The loop ends on the first
  // call that fails or has no more drivers, keeping the names gathered so far.
  while (SQL_SUCCEEDED(SQLDriversW(environment.get(), direction, name, 512, &name_length, attributes, 2048,
                                   &attributes_length))) {
    // The reported length is that of the full name, even when it was cut to fit. The cap of 511
    // leaves out the terminator and keeps the view inside the buffer.
    const size_t chars = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(name_length, 0)), 511);
    drivers.push_back(odbc::Narrow(std::u16string_view(reinterpret_cast<const char16_t*>(name), chars)));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

}  // namespace ado
