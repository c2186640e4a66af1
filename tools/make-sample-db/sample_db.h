// A sample accounting database, written as a SQLite file in the layout that the conversion step
// reads: the voucher tables gl_trn00 to gl_trn15, an extra voucher table gl_trnadj of the same
// layout, the template table gl_trntm and the balance table gl_trnbala, the item lists fg_item,
// dept, employee, customfile and supplyfile, and the balance tables gl_indi, gl_proj, gl_dept and
// ve_total.
//
// The content is deterministic: the same options always give the same rows. Some rows are meant to
// be dropped by the conversion's filters (null and empty voucher ids and item codes, empty project
// names), and the balance tables hold duplicate rows, within one table and across two, for the
// union to merge. Texts are UTF-8, some of them Chinese. The typed variant declares SQL Server's
// types and holds the values a SQL Server converts, rejects or merges.
#pragma once

#include <cstdint>
#include <string>

namespace sample_db {

struct Options {
  // Voucher rows in all of gl_trn00 .. gl_trn15 together, spread evenly (at least 0).
  int64_t voucher_rows = 1000;
  // Rows of each item list and each balance table.
  int item_rows = 20;
  // SQL Server's column types and the data they reject or merge (see WriteTyped in sample_db.cpp):
  // int, numeric and text voucher ids, texts too long for the first voucher table's columns, codes
  // that differ only in letter case and trailing blanks in the balance tables.
  bool typed = false;
};

// Writes the database to `path`, replacing a file that is there. Throws std::runtime_error with
// the path and SQLite's message when it cannot.
void Write(const std::string& path, const Options& options);

}  // namespace sample_db
