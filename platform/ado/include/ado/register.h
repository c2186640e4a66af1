// The data-access units' load and unload: registering the component classes (TADOConnection,
// TADOCommand, TADOQuery) for layouts, and freeing what the providers keep for the process.
#pragma once

namespace ado {
void RegisterComponentClasses();
// Frees the provider registry and the embedded server's engine (which releases the data files it
// holds); run by the module's unload, once no connection is open.
void FinalizeDataAccess() noexcept;
}  // namespace ado
