// The statements of whole jobs, recorded where the plug-in hands them to the data-access layer's
// provider, in order and byte for byte: the restore's (with the removal of an earlier VUDIDI in
// the second job) and the conversion tables', as the server receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "faults_fixture.h"

namespace job_test {
namespace {

// These texts are compared byte for byte, so odd spellings, double blanks and mixed case must stay
// as they are.
const std::string kCreateAidInfo =
    "Create Table vesk_J4_aidInfo(AidType varchar(250),AidCode varchar(250),AidName "
    "varchar(250),AidDec varchar(250),AidVouSourceFiledName "
    "varchar(250),AidBalSourceFiledName varchar(250))";

// Listed in the order of sending. The last two literals of each row name the matching columns of
// the other tables: for departments, tr_dept in vesk_J4_aidVou and deptno in vesk_J4_aidBal.
const std::string kAidInfoInserts[] = {
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '项目' as AidType,proj_code as AidCode,proj_name as AidName,'' as AidDec,'tr_proj' "
    "as AidVouSourceFiledName, 'proj_code' as  AidBalSourceFiledName  from fg_item Where "
    "proj_code is not null and proj_name <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '部门' as AidType,deptno as AidCode,deptname as AidName,'' as AidDec,'tr_dept' as "
    "AidVouSourceFiledName, 'deptno' as  AidBalSourceFiledName  from dept Where deptno is "
    "not null and deptno <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '个人' as AidType,empno as AidCode,lastname as AidName,'' as AidDec,'tr_indivi' as "
    "AidVouSourceFiledName, 'indivi' as  AidBalSourceFiledName  from employee Where empno is "
    "not null and empno <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '客户' as AidType,compno as AidCode,compname as AidName,'' as AidDec,'tr_custom' "
    "as AidVouSourceFiledName, 'customno' as  AidBalSourceFiledName  from customfile Where "
    "compno is not null and compno <>''",
    "insert into "
    "vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select '供应商' as AidType,compno as AidCode,compname as AidName,'' as AidDec,'tr_vendor' "
    "as AidVouSourceFiledName, 'vendorno' as  AidBalSourceFiledName  from supplyfile Where "
    "compno is not null and compno <>''",
};

// Creates the table from gl_trn00, so it must come before the inserts for the other voucher
// tables. Those inserts name no target columns and rely on the same eleven columns in the same
// order.
const std::string kCreateAidVou =
    "select * into vesk_J4_aidVou From (select id, tr_date, tr_cr, tr_de, ac_code, tr_note, "
    "tr_dept, tr_proj, tr_indivi, tr_custom, tr_vendor From gl_trn00 where id is not null "
    "and id <> '') as temp";

// Followed by the number of the voucher table, 01 to 15, and kAidVouInsertEnd.

const std::string kAidVouInsertStart =
    "insert into vesk_J4_aidVou select id, tr_date, tr_cr, tr_de, ac_code, tr_note, tr_dept, "
    "tr_proj, tr_indivi, tr_custom, tr_vendor From gl_trn";

// The leading blank separates the table number from the condition, as in "gl_trn07 where".
const std::string kAidVouInsertEnd = " where id is not null and id <> ''";

// 614 characters, ending in a blank.

const std::string kCreateAidBal =
    "select * into vesk_J4_aidBal From (select ac_code, bf_bala,de_ap00, cr_ap00, null as "
    "deptno, null as proj_code, indivi, null as customno, null as vendorno from gl_indi "
    "union select ac_code,bf_bala, de_ap00, cr_ap00, null as deptno, proj_code, null as "
    "indivi, null as customno, null as vendorno from gl_proj union select ac_code, bf_bala, "
    "de_ap00, cr_ap00, deptno, null as proj_code, null as indivi, null as customno, null as "
    "vendorno from gl_dept union select ac_code, baln_init, null as de_ap00, null as "
    "cr_ap00, null as deptno, null as proj_code, null as indivi, null as customno,  compno "
    "from ve_total) as temp ";

// A query's statement lines end in a line break.
const std::string kLineEnd = "\r\n";

// Every statement of one job, for a working copy whose path, its single quotes doubled, is
// `quoted_copy`, with the voucher tables listed in the order `listed`.
std::vector<std::string> JobStatements(bool earlier_vudidi, const std::string& quoted_copy,
                                       const std::vector<std::string>& listed) {
  // Only this lookup and the voucher-table listing carry the line break; the other statements are
  // expected without one.
  std::vector<std::string> statements = {"select * from sysdatabases WHERE name='VUDIDI'" + kLineEnd};
  if (earlier_vudidi) {
    // The leading blank is part of the expected text. The database goes offline before it is
    // dropped.
    statements.push_back(" ALTER DATABASE VUDIDI SET OFFLINE WITH ROLLBACK IMMEDIATE");
    statements.push_back("drop DATABASE VUDIDI");
  }
  // The path stands inside a quoted SQL literal, which is why its single quotes must be doubled:
  // job's 1 becomes job''s 1.
  statements.push_back("exec sp_attach_db @dbname = N'VUDidi', @filename1 = N'" + quoted_copy + "'");
  statements.push_back(kVoucherTableListing + kLineEnd);
  for (size_t i = 0; i < listed.size(); ++i) {
    // The first table creates pz and the rest add to it: with gl_trn00 and gl_trn01 listed, the
    // first gives "select * into pz from [gl_trn00]" and the second "insert into PZ select * from
    // [gl_trn01]".
    statements.push_back((i == 0 ? "select * into pz from [" : "insert into PZ select * from [") + listed[i] +
                         "]");
  }
  statements.push_back(kCreateAidInfo);
  for (const std::string& insert : kAidInfoInserts) statements.push_back(insert);
  statements.push_back(kCreateAidVou);
  for (int k = 1; k <= 15; ++k) {
    char number[8];
    // Pads to two digits, so 1 gives gl_trn01 and 15 gives gl_trn15.
    std::snprintf(number, sizeof number, "%02d", k);
    statements.push_back(kAidVouInsertStart + number + kAidVouInsertEnd);
  }
  // Its four selects each yield nine columns, with null where a source has none. A union takes its
  // names from the first select, so in the last one baln_init lands in bf_bala and compno in
  // vendorno.
  statements.push_back(kCreateAidBal);
  return statements;
}

using JobStatementsTest = FaultsTest;

TEST_F(JobStatementsTest, AWholeJobSendsTheseStatementsInThisOrder) {
  // Checks the expected text itself, where a blank lost between two joined literals would be hard
  // to see.
  ASSERT_EQ(kCreateAidBal.size(), 614u);
  // The order matters: both jobs use one server, and the database that the first leaves attached
  // is the earlier VUDIDI of the second.
  for (const bool earlier_vudidi : {false, true}) {
    SCOPED_TRACE(earlier_vudidi ? "a VUDIDI of an earlier job exists" : "a fresh server");
    // Drops the first job's statements from the record, so the second is compared alone.
    faulty_->Reset();
    uint64_t elapsed_ms = 0;
    // The apostrophe puts the quoting to the test. Each job has its own folder, since the first
    // job's copy is still attached when the second begins.
    const std::string work = earlier_vudidi ? "job's 2" : "job's 1";
    ASSERT_EQ(RunJob(work, elapsed_ms), vcl::mrOk);

    // Only the quote in the folder name is doubled here, so the scratch path itself must contain
    // none.
    const std::string quoted_copy =
        (scratch_.path() / "job''s ").string() + (earlier_vudidi ? "2" : "1") + "/TempLateTemp/SqlCopy.Tmp";
    ASSERT_EQ(Utf8(window_->FTempFile), (scratch_.path() / work / "TempLateTemp" / "SqlCopy.Tmp").string());
    // Asks the server for the order instead of assuming one, over a plain connection that leaves
    // the record untouched. The tables the job has added do not begin with gl_trn, so the listing
    // is the same after the job.
    const std::vector<std::string> listed =
        ServerValues(ServerConnection(server_, "vudidi"), kVoucherTableListing, "name");
    ASSERT_GE(listed.size(), 17u) << "gl_trn00 to gl_trn15 and gl_trnadj";
    // With 17 tables listed this makes 43 statements, or 45 when an earlier VUDIDI is removed.
    const std::vector<std::string> expected = JobStatements(earlier_vudidi, quoted_copy, listed);
    const std::vector<std::string> sent = faulty_->Statements();
    // Does not stop the test on a mismatch, so the loop over the shorter length can still show
    // where the two lists part.
    EXPECT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < std::min(sent.size(), expected.size()); ++i) {
      EXPECT_EQ(sent[i], expected[i]) << "statement " << i;
    }
  }
}

}  // namespace
}  // namespace job_test
