/*
 * Builds one SQL script as text; nothing is executed here. The script merges the listed voucher
 * tables into pz, then fills vesk_J4_aidInfo, vesk_J4_aidVou and vesk_J4_aidBal. Each target is
 * created before anything is inserted into it, so the statement order matters.
 */
#include "shell_script.h"

#include <cstdio>

namespace job_bench {
namespace {

std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    // Doubling an embedded quote keeps it inside the identifier: a"b becomes "a""b".
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// Columns: type label, code column, name column, voucher field, balance field, source table.
// ConversionScript reads them by position.
const char* const kItems[][6] = {
    {"项目", "proj_code", "proj_name", "tr_proj", "proj_code", "fg_item"},
    {"部门", "deptno", "deptname", "tr_dept", "deptno", "dept"},
    {"个人", "empno", "lastname", "tr_indivi", "indivi", "employee"},
    {"客户", "compno", "compname", "tr_custom", "customno", "customfile"},
    {"供应商", "compno", "compname", "tr_vendor", "vendorno", "supplyfile"},
};

constexpr const char* kVoucherSelect =
    "select id, tr_date, tr_cr, tr_de, ac_code, tr_note, tr_dept, tr_proj, tr_indivi, tr_custom, tr_vendor "
    "From gl_trn%02d where id is not null and id <> ''";

}  // namespace

std::string ConversionScript(const std::vector<std::string>& voucher_tables) {
  std::string script;
  // The first table gives pz its columns; later ones must match its column count. An empty list
  // creates no pz.
  for (size_t i = 0; i < voucher_tables.size(); ++i) {
    script += i == 0 ? "create table pz as select * from " + Quoted(voucher_tables[i]) + ";\n"
                     : "insert into pz select * from " + Quoted(voucher_tables[i]) + ";\n";
  }
  script +=
      "Create Table vesk_J4_aidInfo(AidType varchar(250),AidCode varchar(250),AidName varchar(250),AidDec "
      "varchar(250),AidVouSourceFiledName varchar(250),AidBalSourceFiledName varchar(250));\n";
  for (const auto& item : kItems) {
    // The 项目 row drops empty names, the others empty codes; null codes are dropped for all.
    const std::string filtered = std::string(item[0]) == "项目" ? item[2] : item[1];
    script += std::string("insert into vesk_J4_aidInfo select '") + item[0] + "', " + item[1] + ", " +
              item[2] + ", '', '" + item[3] + "', '" + item[4] + "' from " + item[5] + " where " + item[1] +
              " is not null and " + filtered + " <> '';\n";
  }
  char select[512];
  // Reads gl_trn00 to gl_trn15 whatever voucher_tables holds; %02d pads 3 to gl_trn03.
  for (int k = 0; k <= 15; ++k) {
    std::snprintf(select, sizeof(select), kVoucherSelect, k);
    script += (k == 0 ? std::string("create table vesk_J4_aidVou as ") : "insert into vesk_J4_aidVou ") +
              select + ";\n";
  }
  // Columns pair by position, so compno lands in vendorno and baln_init in bf_bala; union also
  // removes duplicate rows.
  script +=
      "create table vesk_J4_aidBal as select * from (select ac_code, bf_bala, de_ap00, cr_ap00, null as "
      "deptno, "
      "null as proj_code, indivi, null as customno, null as vendorno from gl_indi union select ac_code, "
      "bf_bala, "
      "de_ap00, cr_ap00, null, proj_code, null, null, null from gl_proj union select ac_code, bf_bala, "
      "de_ap00, "
      "cr_ap00, deptno, null, null, null, null from gl_dept union select ac_code, baln_init, null, null, "
      "null, "
      "null, null, null, compno from ve_total) as temp;\n";
  return script;
}

}  // namespace job_bench
