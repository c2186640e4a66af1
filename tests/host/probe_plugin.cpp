// A stand-in plug-in for testing the host program: its DoIt reports through the host's log what
// the host handed it, then answers by the source file's extension: ".ok" a connection string,
// ".throw" an escaping error (after "0" is set), anything else "0". With ".breaks" it logs a second
// entry whose text holds line breaks, as a table name from a database may.
#include <stdexcept>
#include <string>

#include "MorlintDLL.h"
#include "oleaut/oleaut.h"
#include "win/window.h"

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void SetResult(BSTR* result, const std::u16string& text) {
  SysReAllocStringLen(result, text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void VESK_STDCALL DoIt(BSTR* result, uintptr_t app_handle,
                                                                         const char* work_folder,
                                                                         const char* source_file, uintptr_t) {
  const std::string source = source_file != nullptr ? source_file : "";
  const std::string report = std::string("work=") + (work_folder != nullptr ? work_folder : "(null)") +
                             " source=" + source + " com=" + (OleThreadHasCom() != 0 ? "yes" : "no") +
                             " window=" + (win::IsWindow(app_handle) ? "yes" : "no") +
                             " result=" + (*result == nullptr ? "null" : "set");
  const std::u16string text(report.begin(), report.end());  // ASCII only
  WriteLog(nullptr, 3, text.c_str());
  if (EndsWith(source, ".breaks")) WriteLog(nullptr, 3, u"SQL=[gl_trn\nlog [3] forged\r\n]不能执行");
  SetResult(result, u"0");
  if (EndsWith(source, ".throw")) throw std::runtime_error("the job window could not be made");
  if (EndsWith(source, ".ok"))
    SetResult(result, u"Provider=SQLOLEDB.1;Initial Catalog=vudidi;Data Source=srv");
}
