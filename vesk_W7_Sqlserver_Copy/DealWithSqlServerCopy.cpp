// The unit's state and load/unload, and the job window: its construction from the layout, its
// published names and the job sequence run by its timer.
#include "DealWithSqlServerCopy.h"

#include "UntMorlintAPI.h"
#include "ado/register.h"
#include "raize/register.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "vcl/layout_value.h"
#include "win/clock.h"

// The layout text, compiled in from forms/TFORM_DEALWITHUFO.dfm.
extern const char* const kJobWindowLayoutText;

const char* const kJobWindowLayoutName = "TFORM_DEALWITHUFO";

namespace {

// Held through a pointer so that the unit has no global object with a dynamic initialiser or a
// destructor: the string lives from the unit's load to its unload, in that order.
AnsiString* g_sql_connection_string = nullptr;

// The pause after a successful restore, before the window's result is set.
constexpr uint32_t kPauseAfterRestoreMs = 2000;

}  // namespace

void DealWithSqlServerCopy_Initialize() {
  if (g_sql_connection_string == nullptr) g_sql_connection_string = new AnsiString();
  vcl::RegisterLayoutResource(kJobWindowLayoutName, kJobWindowLayoutText);
  vcl::RegisterComponentClasses();
  raize::RegisterComponentClasses();
  ado::RegisterComponentClasses();
}

void DealWithSqlServerCopy_Finalize() {
  delete g_sql_connection_string;  // releases the block, which may have come from another module
  g_sql_connection_string = nullptr;
}

AnsiString& SqlConnectionString() {
  // A call before the unit's load still gets a valid, empty string.
  if (g_sql_connection_string == nullptr) g_sql_connection_string = new AnsiString();
  return *g_sql_connection_string;
}

TForm_DealWithDAZ::TForm_DealWithDAZ(vcl::TComponent* owner) : vcl::TForm(owner) {
  LoadLayout(kJobWindowLayoutName);
}

void TForm_DealWithDAZ::DeclarePublished(vcl::TPublished& published) {
  published.Field("RzPanel_Bottom", RzPanel_Bottom);
  published.Field("Progress_Step", Progress_Step);
  published.Field("StartTimer", StartTimer);
  published.Field("RzPanel_Client", RzPanel_Client);
  published.Field("RzLabel_ShowInfo", RzLabel_ShowInfo);
  published.Field("FTargetConnection", FTargetConnection);
  published.Field("FQuery", FQuery);
  published.Field("FADOQuery", FADOQuery);
  published.Method("FormShow", this, &TForm_DealWithDAZ::FormShow);
  published.Method("StartTimerTimer", this, &TForm_DealWithDAZ::StartTimerTimer);
}

// The timer already runs from construction; enabling it again does not restart its count.
void TForm_DealWithDAZ::FormShow(vcl::TObject* /*sender*/) { StartTimer->SetEnabled(true); }

void TForm_DealWithDAZ::StartTimerTimer(vcl::TObject* /*sender*/) {
  // Off before anything else, and never on again: one job per window, however long it runs.
  StartTimer->SetEnabled(false);

  // Any error that escapes a step ends the job: it is logged, and the window closes with failure.
  auto end_with_error = [this](const AnsiString& message) {
    LogToHost(rtl::Ansi("数据预处理出现异常！") + message);
    SetModalResult(vcl::mrCancel);
  };
  try {
    FTempFile = FTempFolder + "SqlCopy.Tmp";
    // The copy's result decides nothing: the restore attaches whatever the working copy holds.
    CopySourceFile(FSourceFile, FTempFile);
    if (RestoreDatabase()) {
      win::Sleep(kPauseAfterRestoreMs);
      SetModalResult(vcl::mrOk);
    } else {
      SetModalResult(vcl::mrCancel);
    }
    if (!PrepareConversionTables()) SetModalResult(vcl::mrCancel);
  } catch (const rtl::Exception& error) {
    end_with_error(error.Message());
  } catch (const std::exception& error) {
    end_with_error(AnsiString(error.what()));
  } catch (...) {
    end_with_error(AnsiString());
  }
}
