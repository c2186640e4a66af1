// Built where unixODBC was not found: the SQL Server and ODBC provider names are recognised, and
// opening one says that this build cannot serve it.
#include "ado/odbc_provider.h"
#include "odbc_connection_keys.h"

namespace ado {
namespace {

class UnavailableOdbcProvider : public Provider {
 public:
  std::unique_ptr<Session> Open(const ConnectionProperties& properties) override {
    const std::string name = properties.Find("Provider").value_or("");
    throw ProviderError("Provider '" + name +
                            "' is not available: this build has no ODBC driver manager (unixODBC was not "
                            "found when it was built)",
                        kE_FAIL, name);
  }
};

}  // namespace

std::shared_ptr<Provider> OdbcProviderFor(std::string_view provider_name) {
  if (!odbc::FamilyOf(provider_name)) return nullptr;
  return std::make_shared<UnavailableOdbcProvider>();
}

std::vector<std::string> InstalledOdbcDrivers() { return {}; }

}  // namespace ado
