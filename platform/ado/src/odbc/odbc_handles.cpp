/*
 * Owns ODBC handles and reads their diagnostics. A Handle is allocated in its constructor and
 * freed in its destructor; connection handles come from ConnectionHandle, which may switch the
 * thread's locale during allocation. FirstDiagnostic fetches a handle's first record and converts
 * it from UTF-16 to UTF-8.
 */
#include "odbc_handles.h"

#include <locale.h>

#include <vector>

#include "ado/provider.h"
#include "rtl/codepage.h"

namespace ado::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
    handle_ = SQL_NULL_HANDLE;
    throw ProviderError("The ODBC driver manager could not allocate a handle", kE_FAIL, "ODBC");
  }
  // ODBC requires the version to be set on an environment before a connection is allocated from
  // it.
  if (type == SQL_HANDLE_ENV) {
    SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
}

// ODBC wants connections freed before their environment, so the parent Handle must outlive its
// children.
Handle::~Handle() {
  if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
}

namespace {

// Switches the calling thread to a UTF-8 locale for the object's life when its locale is plain ASCII.
class Utf8ForPlainAscii {
 public:
  Utf8ForPlainAscii() {
    if (!rtl::ThreadLocaleIsPlainAscii()) return;
    utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // uselocale affects the calling thread alone. If newlocale failed, the locale stays as it was
    // and the destructor has nothing to undo.
    if (utf8_ != static_cast<locale_t>(0)) previous_ = uselocale(utf8_);
  }
  ~Utf8ForPlainAscii() {
    if (utf8_ == static_cast<locale_t>(0)) return;
    // The old locale goes back first, since freeing one still in use is undefined.
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8ForPlainAscii(const Utf8ForPlainAscii&) = delete;
  Utf8ForPlainAscii& operator=(const Utf8ForPlainAscii&) = delete;

 private:
  locale_t utf8_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

Handle ConnectionHandle(const Handle& environment) {
  // Lives until the returned handle has been allocated, then restores the locale.
  const Utf8ForPlainAscii charset;
  return Handle(SQL_HANDLE_DBC, environment.get());
}

std::optional<Diagnostic> FirstDiagnostic(const Handle& handle) {
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  std::vector<SQLWCHAR> text(1024);
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRecW(handle.type(), handle.get(), 1, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &length);
  // `length` leaves out the terminator, so 1023 characters fit the first buffer and 1024 do not. A
  // length of 1500 leads to a second read with room for 1501.
  if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
    text.resize(static_cast<size_t>(length) + 1);
    rc = SQLGetDiagRecW(handle.type(), handle.get(), 1, state, &native, text.data(),
                        static_cast<SQLSMALLINT>(text.size()), &length);
  }
  if (!SQL_SUCCEEDED(rc)) return std::nullopt;
  // Keeps the count between 0 and the buffer's size less its terminator, whatever length the
  // driver reported.
  const size_t chars = std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), text.size() - 1);
  return Diagnostic{Narrow(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5)),
                    Narrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), chars))};
}

std::u16string Wide(std::string_view utf8) { return rtl::Utf8ToUtf16(utf8); }
std::string Narrow(std::u16string_view utf16) { return rtl::Utf16ToUtf8(utf16); }

}  // namespace ado::odbc
