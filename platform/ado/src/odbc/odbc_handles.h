// ODBC handles owned by objects, and the first diagnostic record of a handle.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <string_view>

namespace ado::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC functions take UTF-16");

// An environment (parent SQL_NULL_HANDLE, asking for ODBC 3 behaviour), connection or statement
// handle, freed with the object. Allocation failing raises ProviderError.
class Handle {
 public:
  Handle(SQLSMALLINT type, SQLHANDLE parent);
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SQLHANDLE get() const noexcept { return handle_; }
  SQLSMALLINT type() const noexcept { return type_; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

struct Diagnostic {
  std::string sqlstate;
  std::string text;  // UTF-8, as the driver words it, tags included
};

// The handle's first diagnostic record, if it has one.
std::optional<Diagnostic> FirstDiagnostic(const Handle& handle);

// A connection handle of `environment`. The driver manager converts the texts of a driver without
// the wide functions through the character set of the thread's locale as it stands when the handle
// is made; where that is plain ASCII (the C locale), the layer takes 8-bit text as UTF-8, and so the
// handle is made under a UTF-8 locale.
Handle ConnectionHandle(const Handle& environment);

// UTF-8 text as the wide functions take it, and back.
std::u16string Wide(std::string_view utf8);
std::string Narrow(std::u16string_view utf16);
inline SQLWCHAR* WidePointer(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

}  // namespace ado::odbc
