/*
 * Makes the data-access components creatable by class name and frees the shared objects behind
 * them.
 */
#include "ado/register.h"

#include "ado/adodb.h"
#include "ado/provider.h"
#include "sqlserver/server.h"
#include "vcl/layout_value.h"

namespace ado {

void RegisterComponentClasses() {
  vcl::RegisterComponentClass("TADOConnection",
                              [](vcl::TComponent* owner) { return new TADOConnection(owner); });
  vcl::RegisterComponentClass("TADOCommand", [](vcl::TComponent* owner) { return new TADOCommand(owner); });
  vcl::RegisterComponentClass("TADOQuery", [](vcl::TComponent* owner) { return new TADOQuery(owner); });
}

// The registry holds shared pointers to providers, so these are let go before the embedded
// provider and the engine are freed.
void FinalizeDataAccess() noexcept {
  FreeProviderRegistry();
  FreeEmbeddedSqlServerProvider();
  sqlserver::FinalizeEngine();
}

}  // namespace ado
