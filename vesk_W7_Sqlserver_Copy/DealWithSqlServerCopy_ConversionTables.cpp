// The conversion step: in the restored database it builds the voucher table PZ from every voucher
// table and the auxiliary tables vesk_J4_aidInfo, vesk_J4_aidVou and vesk_J4_aidBal. Every table is
// made on the server; only the list of voucher-table names comes back.
#include <cstdio>
#include <string>
#include <string_view>

#include "DealWithSqlServerCopy.h"
#include "UntMorlintAPI.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

// The user tables whose names begin with gl_trn, but for the template and balance tables.
constexpr const char* kVoucherTableListing =
    "select name from (SELECT name FROM sysobjects WHERE (OBJECTPROPERTY(id, "
    "N'IsUserTable') = 1) ) a where left(name,6)='gl_trn' and ltrim(name)<>'gl_trntm' and "
    "ltrim(name)<>'gl_trnbala'";

constexpr const char* kCreateAidInfo =
    "Create Table vesk_J4_aidInfo(AidType varchar(250),AidCode varchar(250),AidName "
    "varchar(250),AidDec varchar(250),AidVouSourceFiledName "
    "varchar(250),AidBalSourceFiledName varchar(250))";

// One insert per kind of auxiliary item: projects, departments, individuals, customers, suppliers.
constexpr const char* kAidInfoInserts[] = {
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '项目' as AidType,proj_code as AidCode,proj_name as AidName,'' as "
    "AidDec,'tr_proj' as AidVouSourceFiledName, 'proj_code' as  AidBalSourceFiledName  "
    "from fg_item Where proj_code is not null and proj_name <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '部门' as AidType,deptno as AidCode,deptname as AidName,'' as "
    "AidDec,'tr_dept' as AidVouSourceFiledName, 'deptno' as  AidBalSourceFiledName  from "
    "dept Where deptno is not null and deptno <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '个人' as AidType,empno as AidCode,lastname as AidName,'' as "
    "AidDec,'tr_indivi' as AidVouSourceFiledName, 'indivi' as  AidBalSourceFiledName  from "
    "employee Where empno is not null and empno <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '客户' as AidType,compno as AidCode,compname as AidName,'' as "
    "AidDec,'tr_custom' as AidVouSourceFiledName, 'customno' as  AidBalSourceFiledName  "
    "from customfile Where compno is not null and compno <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '供应商' as AidType,compno as AidCode,compname as AidName,'' as "
    "AidDec,'tr_vendor' as AidVouSourceFiledName, 'vendorno' as  AidBalSourceFiledName  "
    "from supplyfile Where compno is not null and compno <>''",
};

constexpr const char* kCreateAidVou =
    "select * into vesk_J4_aidVou From (select id, tr_date, tr_cr, tr_de, ac_code, "
    "tr_note, tr_dept, tr_proj, tr_indivi, tr_custom, tr_vendor From gl_trn00 where id is "
    "not null and id <> '') as temp";

constexpr const char* kAppendAidVouPrefix = "insert into vesk_J4_aidVou ";
// Filled with the number of the voucher table, 01 to 15.
constexpr const char* kAppendAidVouPattern =
    "select id, tr_date, tr_cr, tr_de, ac_code, tr_note, tr_dept, tr_proj, tr_indivi, "
    "tr_custom, tr_vendor From gl_trn%.2d where id is not null and id <> ''";

// The balances by individual, project and department and of ve_total; the plain unions merge
// duplicate rows.
constexpr const char* kCreateAidBal =
    "select * into vesk_J4_aidBal From (select ac_code, bf_bala,de_ap00, cr_ap00, null as "
    "deptno, null as proj_code, indivi, null as customno, null as vendorno from gl_indi "
    "union select ac_code,bf_bala, de_ap00, cr_ap00, null as deptno, proj_code, null as "
    "indivi, null as customno, null as vendorno from gl_proj union select ac_code, "
    "bf_bala, de_ap00, cr_ap00, deptno, null as proj_code, null as indivi, null as "
    "customno, null as vendorno from gl_dept union select ac_code, baln_init, null as "
    "de_ap00, null as cr_ap00, null as deptno, null as proj_code, null as indivi, null as "
    "customno,  compno from ve_total) as temp ";

// `name` quoted as a T-SQL identifier: in square brackets, every closing bracket doubled. The name
// is walked by characters of the ANSI code page, so the trail byte of a double-byte character
// (GBK's 0x5D, say) is not taken for a bracket; only a ']' that is a character of its own doubles.
AnsiString BracketedIdentifier(const AnsiString& name) {
  const std::string_view text = name.view();
  std::string quoted = "[";
  for (size_t i = 0; i < text.size();) {
    const size_t length = rtl::AnsiCharLength(text.substr(i));
    quoted.append(text.substr(i, length));
    if (length == 1 && text[i] == ']') quoted += ']';
    i += length;
  }
  quoted += ']';
  return AnsiString(quoted);
}

AnsiString ErrorMessage(const std::exception& error) {
  if (const auto* rtl_error = dynamic_cast<const rtl::Exception*>(&error)) return rtl_error->Message();
  return AnsiString(error.what());
}

}  // namespace

bool TForm_DealWithDAZ::PrepareConversionTables() {
  FTargetConnection->SetConnectionString(
      rtl::AnsiToUtf16(RestoredConnectionString(SqlConnectionString()).view()));
  try {
    FTargetConnection->SetConnected(true);
  } catch (const std::exception& error) {
    LogToHost(rtl::Ansi("无法连接到数据库！异常信息：") + ErrorMessage(error));
    return false;
  } catch (...) {
    LogToHost(rtl::Ansi("无法连接到数据库！异常信息："));
    return false;
  }

  OpenQuery(AnsiString(kVoucherTableListing));
  const int table_count = FADOQuery->RecordCount();
  for (int i = 0; i < table_count; ++i) {
    const AnsiString table = BracketedIdentifier(FADOQuery->FieldByName("Name").AsString());
    if (i == 0) {
      ExecuteSql(AnsiString("select * into pz from ") + table);
    } else {
      ExecuteSql(AnsiString("insert into PZ select * from ") + table);
    }
    FADOQuery->Next();
  }

  ExecuteSql(AnsiString(kCreateAidInfo));
  for (const char* insert : kAidInfoInserts) ExecuteSql(rtl::Ansi(insert));

  ExecuteSql(AnsiString(kCreateAidVou));
  for (int k = 1; k <= 15; ++k) {
    char select[256];
    std::snprintf(select, sizeof(select), kAppendAidVouPattern, k);
    ExecuteSql(AnsiString(kAppendAidVouPrefix) + AnsiString(select));
  }

  ExecuteSql(AnsiString(kCreateAidBal));
  return true;
}
