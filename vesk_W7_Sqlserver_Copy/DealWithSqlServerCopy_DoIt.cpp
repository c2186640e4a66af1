// DoIt, the library's one export: lends the host's window to the application object, runs the job
// window modally and hands back the restored database's connection string, or "0".
#include <memory>
#include <string>
#include <string_view>

#include "DealWithSqlServerCopy.h"
#include "UntMorlintAPI.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

// The working folder under the host's work folder; the work folder ends with its separator.
constexpr const char* kWorkingFolderName = "TempLateTemp/";
// The host log's text for an error that would otherwise leave DoIt, followed by its message.
constexpr const char* kFailedPrefix = "DoIt failed: ";

// Puts `text` into the caller's result variable, releasing what it held.
void SetResultText(BSTR* result, std::u16string_view text) {
  if (SysReAllocStringLen(result, text.data(), static_cast<uint32_t>(text.size())) == 0)
    throw rtl::EOutOfMemory();
}

// Allocates the new string first and only then frees the one the variable held, so the variable
// never points at a released string.
void SetResultString(BSTR* result, const std::u16string& text) {
  BSTR fresh = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
  if (fresh == nullptr) throw rtl::EOutOfMemory();
  BSTR previous = *result;
  *result = fresh;
  SysFreeString(previous);
}

// For the length of one call the application object holds the host's window, so every window the
// plug-in shows is owned by it; the handle it held before comes back on every way out.
class ApplicationHandleLoan {
 public:
  explicit ApplicationHandleLoan(vcl::HWND host_window) : saved_(vcl::Application->Handle()) {
    vcl::Application->SetHandle(host_window);
  }
  ~ApplicationHandleLoan() { vcl::Application->SetHandle(saved_); }
  ApplicationHandleLoan(const ApplicationHandleLoan&) = delete;
  ApplicationHandleLoan& operator=(const ApplicationHandleLoan&) = delete;

 private:
  vcl::HWND saved_;
};

void RunJob(BSTR* result, uintptr_t app_handle, const char* work_folder, const char* source_file) {
  SetResultText(result, u"0");
  ApplicationHandleLoan loan(static_cast<vcl::HWND>(app_handle));
  // Declared after the loan, so the window is freed before the handle goes back.
  std::unique_ptr<TForm_DealWithDAZ> window(new TForm_DealWithDAZ(vcl::Application));
  window->FSourceFile = AnsiString(source_file);  // null counts as empty
  window->FTempFolder = AnsiString(work_folder) + kWorkingFolderName;
  if (window->ShowModal() == vcl::mrOk) {
    SetResultString(result, rtl::AnsiToUtf16(RestoredConnectionString(SqlConnectionString()).view()));
  } else {
    SetResultText(result, u"0");
  }
}

// Logs from the export without raising in turn: an error here would cross into the host.
void LogFromExport(const char* what, const AnsiString& detail) noexcept {
  try {
    LogToHost(AnsiString(what) + detail);
  } catch (...) {
    // Nothing is left to report with; the result already holds "0" or the call was refused.
  }
}

}  // namespace

extern "C" void VESK_STDCALL DoIt(BSTR* result, uintptr_t app_handle, const char* work_folder,
                                  const char* source_file, uintptr_t /*unused*/) {
  // Without a result variable the host could learn nothing of the job, not even its failure:
  // the call is refused before anything runs, and the refusal is logged.
  if (result == nullptr) {
    LogFromExport("DoIt was called without a result variable; the job was not run", AnsiString());
    return;
  }
  try {
    RunJob(result, app_handle, work_folder, source_file);
  } catch (const rtl::Exception& error) {
    LogFromExport(kFailedPrefix, error.Message());
  } catch (const std::exception& error) {
    LogFromExport(kFailedPrefix, AnsiString(error.what()));
  } catch (...) {
    LogFromExport(kFailedPrefix, AnsiString("unknown error"));
  }
}
