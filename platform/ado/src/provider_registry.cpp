#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "ado/odbc_provider.h"
#include "ado/provider.h"
#include "rtl/first_use.h"

namespace ado {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::shared_ptr<Provider>>> providers;
};

// Created on first use and freed by FinalizeDataAccess, so that no global object needs a
// constructor at load or a destructor at unload.
std::atomic<Registry*> g_registry{nullptr};

Registry& TheRegistry() { return rtl::CreatedOnFirstUse(g_registry); }

}  // namespace

void RegisterProvider(std::string_view name, std::shared_ptr<Provider> provider) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (auto& entry : registry.providers) {
    if (SameName(entry.first, name)) {
      entry.second = std::move(provider);
      return;
    }
  }
  registry.providers.emplace_back(std::string(name), std::move(provider));
}

void FreeProviderRegistry() noexcept { rtl::FreeCreated(g_registry); }

void ClearRegisteredProviders() noexcept {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.providers.clear();
}

std::shared_ptr<Provider> ProviderFor(const ConnectionProperties& properties) {
  // A string without a single key=value pair is told apart, so that a missing setting is named as such.
  if (properties.Pairs().empty()) throw ProviderError("The connection string is empty", kE_FAIL, "ADO");
  const std::optional<std::string> name = properties.Find("Provider");
  if (!name || name->empty()) {
    throw ProviderError("The connection string names no Provider", kE_FAIL, "ADO");
  }
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const auto& entry : registry.providers) {
      if (SameName(entry.first, *name)) return entry.second;
    }
  }
  if (SameName(*name, "EmbeddedSqlServer")) return EmbeddedSqlServerProvider();
  if (std::shared_ptr<Provider> odbc = OdbcProviderFor(*name)) return odbc;
  throw ProviderError("Provider '" + *name + "' cannot be found. It may not be properly installed", kE_FAIL,
                      "ADO");
}

}  // namespace ado
