// The restore step: obtains the server's connection string from the host installation's instance
// library, connects, removes an older VUDIDI and attaches the working copy as the database VUDidi.
#include <string>

#include "DealWithSqlServerCopy.h"
#include "UntMorlintAPI.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "vcl/dialogs.h"
#include "win/module.h"

namespace {

// GetSqlHinstance and ShowSqlinstance, C functions of the instance library: each stores a connection
// string in the caller's 8-bit string variable, in a block of the shared memory manager.
extern "C" {
typedef void(VESK_STDCALL* InstanceFunction)(char** connection_string);
}

// The instance library from its load to its release. Released exactly once, either explicitly by
// the statement block's clean-up or, on the ways out before that block, when this goes out of scope.
class InstanceLibrary {
 public:
  explicit InstanceLibrary(win::HMODULE handle) noexcept : handle_(handle) {}
  InstanceLibrary(const InstanceLibrary&) = delete;
  InstanceLibrary& operator=(const InstanceLibrary&) = delete;
  ~InstanceLibrary() { Release(); }

  // The function of that exact name, or null when the library does not export it.
  InstanceFunction Function(const char* name) const noexcept {
    return reinterpret_cast<InstanceFunction>(win::GetProcAddress(handle_, name));
  }
  void Release() noexcept {
    if (handle_ != nullptr) {
      win::FreeLibrary(handle_);
      handle_ = nullptr;
    }
  }

 private:
  win::HMODULE handle_;
};

// The host program's folder + "trumk/app/Vandrel.dll": the library belongs to the host
// installation, wherever this plug-in lies and whatever the current folder is.
std::string InstanceLibraryPath() {
  std::string path = win::ExecutablePath();
  const size_t last_separator = path.find_last_of('/');
  path.erase(last_separator == std::string::npos ? 0 : last_separator + 1);
  return path + "trumk/app/Vandrel.dll";
}

// Calls `function`, when the library exports it, with `variable`, and makes the text it stored
// the server's connection string. Without the function the string keeps its value.
void TakeConnectionString(InstanceFunction function, AnsiString& variable) {
  if (function == nullptr) return;
  function(variable.variable());
  SqlConnectionString() = variable;
}

// `text` as the body of a T-SQL string literal: every single quote doubled.
AnsiString QuotedLiteralBody(const AnsiString& text) {
  std::string body;
  body.reserve(text.length());
  for (char c : text.view()) {
    body += c;
    if (c == '\'') body += '\'';
  }
  return AnsiString(body);
}

}  // namespace

bool TForm_DealWithDAZ::RestoreDatabase() {
  bool result = false;
  RzLabel_ShowInfo->SetCaption(rtl::Ansi("还原数据库文件......"));

  // Declared before the library so that their references are dropped after it has been released.
  AnsiString first_text;
  AnsiString second_text;

  const std::string library_path = InstanceLibraryPath();
  win::HMODULE handle = win::LoadLibrary(library_path.c_str());
  if (handle == nullptr) {
    vcl::ShowMessage(rtl::Ansi("调用Vandrel.dll文件失败！"));
    throw rtl::EAbort();
  }
  InstanceLibrary library(handle);

  TakeConnectionString(library.Function("GetSqlHinstance"), first_text);

  // The first attempt's failure, of whatever kind, only means that the fallback string is tried.
  FTargetConnection->SetConnectionString(rtl::AnsiToUtf16(SqlConnectionString().view()));
  bool connected = false;
  try {
    FTargetConnection->SetConnected(true);
    connected = true;
  } catch (...) {
  }
  if (!connected) {
    TakeConnectionString(library.Function("ShowSqlinstance"), second_text);
    FTargetConnection->SetConnectionString(rtl::AnsiToUtf16(SqlConnectionString().view()));
    FTargetConnection->SetConnected(true);
  }

  // Every way out of the statement block: release the library, close the connection, fill the bar.
  auto clean_up = [&] {
    library.Release();
    FTargetConnection->SetConnected(false);
    Progress_Step->SetPercent(100);
  };
  try {
    OpenQuery("select * from sysdatabases WHERE name='VUDIDI'");
    if (!FADOQuery->IsEmpty()) {
      ExecuteSql(" ALTER DATABASE VUDIDI SET OFFLINE WITH ROLLBACK IMMEDIATE");
      ExecuteSql("drop DATABASE VUDIDI");
    }
    const AnsiString attach = AnsiString("exec sp_attach_db @dbname = N'VUDidi', @filename1 = N'") +
                              QuotedLiteralBody(FTempFile) + AnsiString("'");
    try {
      FQuery->SetCommandText(rtl::AnsiToUtf16(attach.view()));
      FQuery->Execute();
      result = true;
    } catch (const rtl::EOleException& error) {
      LogToHost(rtl::Ansi("不能还原数据库，创建失败") + error.Message());
    }
  } catch (...) {
    clean_up();
    throw;
  }
  clean_up();
  return result;
}
