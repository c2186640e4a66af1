/*
 * Probes the instance library by loading it and calling its own function, so the answer covers
 * whichever source the string comes from. The library path is built from the given folder and is
 * repeated in the warning. No connection is attempted, so a wrong string passes unnoticed.
 */
#include "instance_library_check.h"

#include "oleaut/oleaut.h"
#include "rtl/ansi_string.h"
#include "win/module.h"

namespace vesk_host {

std::string MissingConnectionWarning(const std::string& instance_folder) {
  using InstanceFunction = void(VESK_STDCALL*)(char**);
  const std::string library = instance_folder + "Vandrel.dll";
  win::HMODULE module = win::LoadLibrary(library.c_str());
  if (module == nullptr) return "";
  auto get = reinterpret_cast<InstanceFunction>(win::GetProcAddress(module, "GetSqlHinstance"));
  // Stays false when the function is missing, which suppresses the warning.
  bool empty = false;
  if (get != nullptr) {
    // Scoped so that the string is released before the library is.
    rtl::AnsiString connection;
    get(connection.variable());
    empty = connection.empty();
  }
  win::FreeLibrary(module);
  if (!empty) return "";
  return "vesk-host: the instance library " + library +
         " has no connection string to give, so the job cannot reach a server.\n"
         "  Set one, naming the database master, for example:\n"
         "    export VANDREL_CONNECTION=\"Provider=EmbeddedSqlServer;Data Source=/path/to/server-folder;"
         "Initial Catalog=master\"\n"
         "  or write it on the first line of " +
         instance_folder + "Vandrel.conf (see vesk-host --help).\n";
}

}  // namespace vesk_host
