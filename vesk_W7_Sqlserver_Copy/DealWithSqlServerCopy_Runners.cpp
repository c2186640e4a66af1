// The statement runners: one statement each on the window's query or command. A provider error is
// logged with the statement and reported as false, so the caller goes on with its next statement;
// every other error passes to the caller.
#include "DealWithSqlServerCopy.h"
#include "UntMorlintAPI.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

void LogFailedStatement(const AnsiString& statement, const rtl::EOleException& error) {
  LogToHost("SQL=" + statement + rtl::Ansi("不能执行") + error.Message());
}

}  // namespace

bool TForm_DealWithDAZ::OpenQuery(AnsiString statement) {
  // Closing releases the rows of the previous statement, whatever becomes of this one.
  FADOQuery->Close();
  FADOQuery->SQL().Clear();
  FADOQuery->SQL().Add(statement);
  try {
    FADOQuery->Open();
  } catch (const rtl::EOleException& error) {
    LogFailedStatement(statement, error);
    return false;
  }
  return true;
}

bool TForm_DealWithDAZ::ExecuteSql(AnsiString statement) {
  // Outside the handler: an error in setting the text passes to the caller, whatever its kind.
  FQuery->SetCommandText(rtl::AnsiToUtf16(statement.view()));
  try {
    FQuery->Execute();  // rows the statement returns are dropped unread
  } catch (const rtl::EOleException& error) {
    LogFailedStatement(statement, error);
    return false;
  }
  return true;
}
