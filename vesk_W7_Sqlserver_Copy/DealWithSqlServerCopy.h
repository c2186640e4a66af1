// The exported entry DoIt and the job window TForm_DealWithDAZ: the window's timer starts the job
// (copy the data file, restore it as the database VUDidi, build the conversion tables) inside the
// window's modal run, and DoIt turns the window's modal result into the host's result string.
#pragma once

#include <cstdint>

#include "ado/adodb.h"
#include "oleaut/oleaut.h"
#include "raize/rzlabel.h"
#include "raize/rzpanel.h"
#include "raize/rzprgres.h"
#include "rtl/ansi_string.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

using rtl::AnsiString;

// The layout resource of the job window.
extern const char* const kJobWindowLayoutName;  // "TFORM_DEALWITHUFO"

class TForm_DealWithDAZ : public vcl::TForm {
 public:
  explicit TForm_DealWithDAZ(vcl::TComponent* owner);

  // Components, created by the layout and bound by name.
  raize::TRzPanel* RzPanel_Bottom = nullptr;
  raize::TRzProgressBar* Progress_Step = nullptr;
  vcl::TTimer* StartTimer = nullptr;
  raize::TRzPanel* RzPanel_Client = nullptr;
  raize::TRzLabel* RzLabel_ShowInfo = nullptr;
  ado::TADOConnection* FTargetConnection = nullptr;
  ado::TADOCommand* FQuery = nullptr;
  ado::TADOQuery* FADOQuery = nullptr;

  AnsiString FSourceFile;
  AnsiString FTempFile;
  AnsiString FTempFolder;

  // Event handlers, bound from the layout.
  void FormShow(vcl::TObject* sender);
  void StartTimerTimer(vcl::TObject* sender);

  // The job's steps.
  bool CopySourceFile(AnsiString source_file, AnsiString temp_file);
  bool RestoreDatabase();
  bool PrepareConversionTables();

  // Statement runners: a provider error is logged and reported as false.
  bool OpenQuery(AnsiString statement);
  bool ExecuteSql(AnsiString statement);

 protected:
  void DeclarePublished(vcl::TPublished& published) override;
};

// The server's connection string, naming its master database; set by the restore, read by DoIt
// and the conversion tables, kept from call to call until the library unloads.
AnsiString& SqlConnectionString();

// The connection string of the restored database: the value "master" (any letter case, quoted or
// not) of a key that names the database (Initial Catalog or Database, any letter case) replaced by
// "vudidi", all else byte for byte. Only when no such key holds "master", the first "master" of
// `server` in any letter case is replaced, wherever it stands.
AnsiString RestoredConnectionString(const AnsiString& server);

// Unit load and unload, run by the library's entry in its order.
void DealWithSqlServerCopy_Initialize();
void DealWithSqlServerCopy_Finalize();

// The library's one export. `result` receives "0" at once and, when the job succeeds, the restored
// database's connection string; the caller frees it with SysFreeString. A null `result` is refused
// (logged, nothing run). No error leaves the call: one that would is logged and the result stays "0".
// The work folder ends with its separator; null texts count as empty.
extern "C" void VESK_STDCALL DoIt(BSTR* result, uintptr_t app_handle, const char* work_folder,
                                  const char* source_file, uintptr_t unused);
