#include "sample_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace sample_db {
namespace {

// One value of a row: SQL NULL, a text or a number.
using Value = std::variant<std::monostate, std::string, double>;
const Value kNull{};

class Writer {
 public:
  explicit Writer(const std::string& path) : path_(path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      Fail("open");
    }
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }

  // Creates `table` with `columns` and makes it the target of Row().
  void Table(const std::string& table, const std::vector<std::string>& columns) {
    std::string create = "CREATE TABLE \"" + table + "\" (";
    std::string insert = "INSERT INTO \"" + table + "\" VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
      create += (i > 0 ? ", " : "") + columns[i];
      insert += i > 0 ? ",?" : "?";
    }
    Exec(create + ")");
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    const std::string sql = insert + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) Fail(sql);
  }

  void Row(const std::vector<Value>& values) {
    sqlite3_reset(insert_);
    for (size_t i = 0; i < values.size(); ++i) {
      const int column = static_cast<int>(i) + 1;
      if (const auto* text = std::get_if<std::string>(&values[i])) {
        sqlite3_bind_text(insert_, column, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
      } else if (const auto* number = std::get_if<double>(&values[i])) {
        sqlite3_bind_double(insert_, column, *number);
      } else {
        sqlite3_bind_null(insert_, column);
      }
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail(sqlite3_sql(insert_));
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(path_ + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open") + " (" +
                             what + ")");
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

std::string Format(const char* pattern, long long a) {
  char text[64];
  std::snprintf(text, sizeof(text), pattern, a);
  return text;
}
std::string Format(const char* pattern, long long a, long long b) {
  char text[64];
  std::snprintf(text, sizeof(text), pattern, a, b);
  return text;
}

// An amount with two decimals from a row number, spread but repeatable.
double Amount(long long n, long long salt) {
  return static_cast<double>((n * 7919 + salt * 104729) % 1000000) / 100.0;
}

const std::vector<std::string> kVoucherColumns = {
    "id VARCHAR(20)",        "tr_date DATETIME",      "tr_cr NUMERIC(18,2)",  "tr_de NUMERIC(18,2)",
    "ac_code VARCHAR(20)",   "tr_note VARCHAR(100)",  "tr_dept VARCHAR(20)",  "tr_proj VARCHAR(20)",
    "tr_indivi VARCHAR(20)", "tr_custom VARCHAR(20)", "tr_vendor VARCHAR(20)"};

// Voucher rows: every 50th lacks its id and every 50th other one has an empty id, so the filter of
// vesk_J4_aidVou drops them; PZ keeps them.
// One voucher row: its id and note come from the caller, the rest from the row number.
void WriteVoucherRow(Writer& writer, long long number, long long i, long long items, const Value& id,
                     const std::string& note) {
  const double amount = Amount(i, number);
  writer.Row({id, Format("2024-%02lld-%02lld", i % 12 + 1, i % 28 + 1), i % 2 == 0 ? amount : 0.0,
              i % 2 == 1 ? amount : 0.0, Format("%lld", 1001 + (i % 9) * 100), note,
              i % 3 == 0 ? Value(Format("D%03lld", i % items)) : kNull,
              i % 3 == 1 ? Value(Format("P%03lld", i % items)) : kNull,
              i % 4 == 0 ? Value(Format("E%03lld", i % items)) : kNull,
              i % 5 == 0 ? Value(Format("C%03lld", i % items)) : kNull,
              i % 5 == 1 ? Value(Format("S%03lld", i % items)) : kNull});
}

void WriteVoucherTable(Writer& writer, const std::string& table, long long number, long long rows,
                       long long items) {
  writer.Table(table, kVoucherColumns);
  for (long long i = 0; i < rows; ++i) {
    const Value id =
        i % 50 == 7 ? kNull : Value(i % 50 == 32 ? std::string() : Format("V%02lld%08lld", number, i));
    WriteVoucherRow(writer, number, i, items, id, Format("凭证 %lld-%lld", number, i));
  }
}

using VoucherTableWriter = void (*)(Writer& writer, const std::string& table, long long number,
                                    long long rows, long long items);

// gl_trn00 to gl_trn15 sharing the voucher rows; another voucher table of the same layout,
// gl_trnadj, which reaches PZ but not vesk_J4_aidVou; the template and the balance table among the
// gl_trn names, neither of which reaches PZ.
void WriteVoucherTables(Writer& writer, const Options& options, VoucherTableWriter write) {
  const long long items = options.item_rows > 0 ? options.item_rows : 1;
  const long long voucher_rows = options.voucher_rows > 0 ? options.voucher_rows : 0;
  for (long long t = 0; t < 16; ++t) {
    const long long rows = voucher_rows / 16 + (t < voucher_rows % 16 ? 1 : 0);
    write(writer, Format("gl_trn%02lld", t), t, rows, items);
  }
  write(writer, "gl_trnadj", 90, voucher_rows / 32 + 1, items);
  write(writer, "gl_trntm", 91, 3, items);
  writer.Table("gl_trnbala", {"ac_code VARCHAR(20)", "yr_bala NUMERIC(18,2)"});
  for (int i = 0; i < 3; ++i) writer.Row({Format("%lld", 1001 + i * 100), Amount(i, 92)});
}

// An item list: row 1 has a null code and row 2 an empty code (for fg_item: an empty name), which
// the item inserts drop.
void WriteItemList(Writer& writer, const std::string& table, const std::string& code, const std::string& name,
                   const char* code_pattern, const char* name_pattern, int rows, bool filter_on_name) {
  writer.Table(table, {code + " VARCHAR(20)", name + " VARCHAR(60)"});
  for (int i = 0; i < rows; ++i) {
    Value code_value = Format(code_pattern, i);
    Value name_value = Format(name_pattern, i);
    if (i == 1) code_value = kNull;
    if (i == 2) (filter_on_name ? name_value : code_value) = std::string();
    writer.Row({code_value, name_value});
  }
}

// A balance table: every fifth row repeats the row before it, which the union merges.
void WriteBalanceTable(Writer& writer, const std::string& table, const std::string& key,
                       const char* key_pattern, int rows, long long salt) {
  writer.Table(table, {"ac_code VARCHAR(20)", "bf_bala NUMERIC(18,2)", "de_ap00 NUMERIC(18,2)",
                       "cr_ap00 NUMERIC(18,2)", key + " VARCHAR(20)"});
  long long source = 0;
  for (int i = 0; i < rows; ++i) {
    if (i % 5 != 4) source = i;
    writer.Row({Format("%lld", 1001 + source % 9 * 100), Amount(source, salt), Amount(source, salt + 1),
                Amount(source, salt + 2), Format(key_pattern, source)});
  }
}

// ---- the typed variant ----
//
// gl_trn00, gl_trn01 and gl_trn06 to gl_trn15, gl_trnadj, gl_trntm: int ids (every 50th row id 0,
// which `id <> ''` leaves out on an int column), datetime, numeric(18,2) and varchar columns.
// gl_trn02: tr_note varchar(400), its first note 300 characters, too long for gl_trn00's
// varchar(100). gl_trn03: numeric(12,0) ids, which `id <> ''` cannot compare (8114). gl_trn04: text
// ids that are numbers, one of them empty, and text dates. gl_trn05: text ids, one of them no
// number (245 on the way into an int column).
// Item lists: dept has int codes (0 left out), employee numeric codes (its insert fails with 8114),
// supplyfile one name of 300 characters (its insert fails with 8152).
// Balance tables: every fifth row repeats the one before with its key in other letter case and a
// trailing blank, or its account with a trailing blank; ve_total has int accounts and money.
std::vector<std::string> TypedVoucherColumns(const std::string& id, const std::string& note,
                                             const std::string& date) {
  return {"id " + id,
          "tr_date " + date,
          "tr_cr NUMERIC(18,2)",
          "tr_de NUMERIC(18,2)",
          "ac_code VARCHAR(20)",
          "tr_note " + note,
          "tr_dept VARCHAR(20)",
          "tr_proj VARCHAR(20)",
          "tr_indivi VARCHAR(20)",
          "tr_custom VARCHAR(20)",
          "tr_vendor VARCHAR(20)"};
}

void WriteTypedVoucherTable(Writer& writer, const std::string& table, long long number, long long rows,
                            long long items) {
  const bool numeric_ids = number == 3, text_ids = number == 4 || number == 5;
  writer.Table(table, TypedVoucherColumns(numeric_ids ? "NUMERIC(12,0)"
                                          : text_ids  ? "VARCHAR(20)"
                                                      : "INT",
                                          number == 2 ? "VARCHAR(400)" : "VARCHAR(100)",
                                          number == 4 ? "VARCHAR(20)" : "DATETIME"));
  for (long long i = 0; i < rows; ++i) {
    const long long n = number * 100000 + i + 1;
    Value id = i % 50 == 7 ? kNull : i % 50 == 32 ? Value(0.0) : Value(static_cast<double>(n));
    if (text_ids && i % 50 != 7) id = i % 50 == 32 ? std::string() : Format("%lld", n);
    if (number == 5 && i == 1) id = Format("X%05lld", n);
    std::string note = Format("凭证 %lld-%lld", number, i);
    if (number == 2 && i == 0) note = std::string(300, 'n');
    WriteVoucherRow(writer, number, i, items, id, note);
  }
}

std::string OtherCase(std::string text) {
  for (char& c : text)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text + " ";
}

void WriteTypedBalanceTable(Writer& writer, const std::string& table, const std::string& key,
                            const char* key_pattern, int rows, long long salt) {
  writer.Table(table, {"ac_code VARCHAR(20)", "bf_bala NUMERIC(18,2)", "de_ap00 NUMERIC(18,2)",
                       "cr_ap00 NUMERIC(18,2)", key + " VARCHAR(20)"});
  for (int i = 0; i < rows; ++i) {
    const long long source = i % 5 == 4 ? i - 1 : i;
    std::string account = Format("%lld", 1001 + source % 9 * 100), code = Format(key_pattern, source);
    if (i % 5 == 4) (i % 2 == 0 ? code : account) = i % 2 == 0 ? OtherCase(code) : account + " ";
    writer.Row({account, Amount(source, salt), Amount(source, salt + 1), Amount(source, salt + 2), code});
  }
}

void WriteTyped(Writer& writer, const Options& options) {
  WriteVoucherTables(writer, options, &WriteTypedVoucherTable);

  const int rows = options.item_rows;
  WriteItemList(writer, "fg_item", "proj_code", "proj_name", "P%03lld", "项目%lld", rows, true);
  writer.Table("dept", {"deptno INT", "deptname VARCHAR(60)"});
  for (int i = 0; i < rows; ++i)
    writer.Row({i == 1 ? kNull : Value(static_cast<double>(i)), Format("部门%lld", i)});
  writer.Table("employee", {"empno NUMERIC(10,0)", "lastname VARCHAR(60)"});
  for (int i = 0; i < rows; ++i) writer.Row({static_cast<double>(100 + i), Format("职员%lld", i)});
  WriteItemList(writer, "customfile", "compno", "compname", "C%03lld", "客户%lld", rows, false);
  WriteItemList(writer, "supplyfile", "compno", "compname", "S%03lld", "供应商%lld", rows, false);
  writer.Exec("UPDATE supplyfile SET compname = '" + std::string(300, 's') + "' WHERE rowid = 1");

  WriteTypedBalanceTable(writer, "gl_indi", "indivi", "E%03lld", rows, 1);
  WriteTypedBalanceTable(writer, "gl_proj", "proj_code", "P%03lld", rows, 2);
  WriteTypedBalanceTable(writer, "gl_dept", "deptno", "D%03lld", rows, 3);
  writer.Table("ve_total", {"ac_code INT", "baln_init MONEY", "compno VARCHAR(20)"});
  for (int i = 0; i < rows; ++i) {
    const long long source = i % 5 == 4 ? i - 1 : i;
    writer.Row({static_cast<double>(1001 + source % 9 * 100), Amount(source, 4),
                i % 5 == 4 ? Value(OtherCase(Format("C%03lld", source))) : Value(Format("C%03lld", source))});
  }
}

}  // namespace

void Write(const std::string& path, const Options& options) {
  Writer writer(path);
  if (options.typed) {
    writer.Exec("PRAGMA journal_mode=OFF");
    writer.Exec("BEGIN");
    WriteTyped(writer, options);
    writer.Exec("COMMIT");
    return;
  }
  writer.Exec("PRAGMA journal_mode=OFF");
  writer.Exec("PRAGMA synchronous=OFF");
  writer.Exec("BEGIN");
  WriteVoucherTables(writer, options, &WriteVoucherTable);

  const int rows = options.item_rows;
  WriteItemList(writer, "fg_item", "proj_code", "proj_name", "P%03lld", "项目%lld", rows, true);
  WriteItemList(writer, "dept", "deptno", "deptname", "D%03lld", "部门%lld", rows, false);
  WriteItemList(writer, "employee", "empno", "lastname", "E%03lld", "职员%lld", rows, false);
  WriteItemList(writer, "customfile", "compno", "compname", "C%03lld", "客户%lld", rows, false);
  WriteItemList(writer, "supplyfile", "compno", "compname", "S%03lld", "供应商%lld", rows, false);

  WriteBalanceTable(writer, "gl_indi", "indivi", "E%03lld", rows, 1);
  WriteBalanceTable(writer, "gl_proj", "proj_code", "P%03lld", rows, 2);
  WriteBalanceTable(writer, "gl_dept", "deptno", "D%03lld", rows, 3);
  // The same balance in gl_indi and gl_proj with neither key: one row of the union.
  writer.Table("ve_total", {"ac_code VARCHAR(20)", "baln_init NUMERIC(18,2)", "compno VARCHAR(20)"});
  for (int i = 0; i < rows; ++i) {
    const long long source = i % 5 == 4 ? i - 1 : i;
    writer.Row({Format("%lld", 1001 + source % 9 * 100), Amount(source, 4), Format("C%03lld", source)});
  }
  writer.Exec("INSERT INTO gl_indi VALUES ('9999', 1.5, 2.5, 3.5, NULL)");
  writer.Exec("INSERT INTO gl_proj VALUES ('9999', 1.5, 2.5, 3.5, NULL)");
  writer.Exec("COMMIT");
}

}  // namespace sample_db
