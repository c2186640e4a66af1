// The host's log function: this library's module handle and the one way its messages reach the host.
#include "UntMorlintAPI.h"

#include <string>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

// Constant-initialised: set once at load, before any call can read it.
constinit void* g_instance = nullptr;

// Frees the OLE string when the call finishes, also when the conversion or the call raises.
class OleStringHolder {
 public:
  explicit OleStringHolder(BSTR text) noexcept : text_(text) {}
  ~OleStringHolder() { SysFreeString(text_); }
  OleStringHolder(const OleStringHolder&) = delete;
  OleStringHolder& operator=(const OleStringHolder&) = delete;
  BSTR get() const noexcept { return text_; }

 private:
  BSTR text_;
};

}  // namespace

void* HInstance() { return g_instance; }
void SetHInstance(void* module) { g_instance = module; }

void LogToHost(const rtl::AnsiString& message) {
  const std::u16string text = rtl::AnsiToUtf16(message.view());
  // An empty message still goes as a valid, empty OLE string: the host never receives null.
  OleStringHolder ole(SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size())));
  if (ole.get() == nullptr) throw rtl::EOutOfMemory();
  WriteLog(HInstance(), 3, ole.get());
}
