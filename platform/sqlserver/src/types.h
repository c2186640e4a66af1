// SQL Server's data types, as the server reads the declared types of a data file's columns, and the
// type a UNION gives a column by SQL Server's data type precedence.
//
// A SQL Server type name with its size means that type. SQLite's loose names keep what a SQLite file
// means by them: TEXT is varchar(max); VARCHAR, CHAR and NVARCHAR without a length are (max);
// NUMERIC and DECIMAL without a precision keep the stored value's digits; INTEGER is bigint (SQLite's
// integers are 64-bit); REAL is float. No type, BLOB and names SQL Server lacks are kNone: values
// stay as SQLite stores them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sqlserver::detail {

struct SqlType {
  enum class Kind {
    kNone,  // no SQL Server type: values as stored, no conversion
    kNull,  // the type of a bare NULL in a UNION branch: takes the other branches' type
    kChar,
    kVarChar,
    kNChar,
    kNVarChar,
    kBit,
    kTinyInt,
    kSmallInt,
    kInt,
    kBigInt,
    kDecimal,
    kSmallMoney,
    kMoney,
    kReal,
    kFloat,
    kDate,
    kSmallDateTime,
    kDateTime,
  };
  static constexpr int kMax = -1;  // (max)

  Kind kind = Kind::kNone;
  int length = 0;     // characters (n-types) or UTF-8 bytes; kMax for (max)
  int precision = 0;  // kDecimal: 0 keeps the stored digits
  int scale = 0;
  bool numeric_word = true;  // kDecimal written "numeric" rather than "decimal"
  std::string declared;      // kNone: the declared name as written, kept for new tables

  bool operator==(const SqlType& other) const noexcept;
};

// The SQL Server type of a declared column type (SQLite's decltype text; empty for none).
SqlType ParseDeclaredType(std::string_view declared);
// The name the type is declared with in a new table and named with in messages: varchar(20),
// numeric(18,2), varchar(max), int. kNone: the declared text.
std::string TypeName(const SqlType& type);
// The name a new SQLite table declares the type with, which ParseDeclaredType reads back as the
// type: TypeName, but (max) as a length beyond the longest sized text.
std::string DeclarationName(const SqlType& type);
// A type as one number, the form the translator hands the conversion function so that it reads a
// type without parsing it for every value; kNone has no code.
int64_t TypeCode(const SqlType& type);
SqlType TypeOfCode(int64_t code);
// The family name SQL Server uses in conversion messages: varchar, nvarchar, int, numeric, float, ...
std::string FamilyName(const SqlType& type);

bool IsText(const SqlType& type) noexcept;          // char, varchar, nchar, nvarchar
bool IsInteger(const SqlType& type) noexcept;       // bit, tinyint, smallint, int, bigint
bool IsExactNumeric(const SqlType& type) noexcept;  // decimal, money, smallmoney
bool IsApproximate(const SqlType& type) noexcept;   // real, float
bool IsDateTime(const SqlType& type) noexcept;      // date, smalldatetime, datetime

// The type of a UNION column whose branches have types a and b: the one of higher precedence, with
// the larger length, or for two decimals the precision and scale that hold both. kNull takes the
// other; kNone with anything typed stays kNone (values as stored).
SqlType UnionType(const SqlType& a, const SqlType& b);

}  // namespace sqlserver::detail
