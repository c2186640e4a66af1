/*
 * Runs a statement through the connection's session and keeps the whole result in memory, where a
 * cursor moves forward over it. A change to the statement's lines closes the result and prepares
 * the text anew, so that Open finds the provider's text and the parameter count ready. Open then
 * moves the columns and rows in and sets the cursor on the first row. Moving the cursor and
 * reading fields raise an error while the query is closed.
 */
#include "ado/adodb.h"
#include "ado/provider.h"
#include "layer_errors.h"
#include "layout_values.h"
#include "rtl/codepage.h"
#include "statement_preparation.h"

namespace ado {
namespace {

bool SameFieldName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TADOQuery::TADOQuery(vcl::TComponent* owner) : vcl::TComponent(detail::RequireCom(owner)) {
  sql_.OnChange = [this] { StatementChanged(); };
}

TADOQuery::~TADOQuery() {
  // The handler holds this object's address, so it is removed before anything else is taken down.
  sql_.OnChange = nullptr;
  SetConnection(nullptr);
}

void TADOQuery::SetConnection(TADOConnection* connection) noexcept {
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Attach(this);
}

// The old rows belong to the old text and go first. ParamCheck and the connection count as they
// are at this moment; setting another connection later does not prepare the text again.
void TADOQuery::StatementChanged() {
  Close();
  const detail::PreparedStatement prepared =
      detail::PrepareStatement(rtl::AnsiToUtf8(sql_.Text().view()), ParamCheck, connection_);
  statement_ = prepared.text;
  parameter_count_ = prepared.parameter_count;
}

void TADOQuery::Open() {
  if (active_) return;
  if (connection_ == nullptr) detail::RaiseDatabaseError(*this, "Missing Connection or ConnectionString");
  Session& session = connection_->OpenSession();
  // Checked after the session is open, so a failing connection is reported before a missing value.
  detail::CheckParameterValues(parameter_count_);
  StatementOutcome outcome =
      detail::ProviderCall([&] { return session.Execute(statement_, CommandTimeout); });
  if (!outcome.records) detail::RaiseDatabaseError(*this, "CommandText does not return a result set");
  RecordSet& records = *outcome.records;
  columns_ = std::move(records.columns);
  rows_.reserve(records.rows.size());
  for (auto& values : records.rows) {
    std::vector<TField> row;
    row.reserve(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
      FieldValue& value = values.at(i);
      row.emplace_back(columns_[i], value.is_null, std::move(value.text));
    }
    rows_.push_back(std::move(row));
  }
  // One null field per column lets FieldByName answer on an empty result, where there is no
  // current row.
  for (const std::string& column : columns_) null_row_.emplace_back(column, true, std::string());
  current_ = 0;
  eof_ = rows_.empty();
  active_ = true;
}

void TADOQuery::Close() noexcept {
  active_ = false;
  columns_.clear();
  rows_.clear();
  null_row_.clear();
  current_ = 0;
  eof_ = true;
}

bool TADOQuery::IsEmpty() const noexcept { return !active_ || rows_.empty(); }

int TADOQuery::RecordCount() const {
  CheckActive();
  return static_cast<int>(rows_.size());
}

bool TADOQuery::Eof() const {
  CheckActive();
  return eof_;
}

void TADOQuery::Next() {
  CheckActive();
  // At the last row the row stays current and only the end is marked, as a dataset does.
  if (current_ + 1 < rows_.size()) {
    ++current_;
  } else {
    // With two rows the first call moves current_ to 1; the second leaves it there and sets eof_,
    // so fields still read the last row.
    eof_ = true;
  }
}

// The reference points into the stored rows and is valid only until Close. Of two columns with the
// same name the first is found.
const TField& TADOQuery::FieldByName(const std::string& name) const {
  CheckActive();
  const std::vector<TField>& row = rows_.empty() ? null_row_ : rows_[current_];
  for (const TField& field : row) {
    if (SameFieldName(field.FieldName(), name)) return field;
  }
  detail::RaiseDatabaseError(*this, "Field '" + name + "' not found");
}

void TADOQuery::CheckActive() const {
  if (!active_) detail::RaiseDatabaseError(*this, "Cannot perform this operation on a closed dataset");
}

bool TADOQuery::SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                                  vcl::TLayoutContext& context) {
  if (detail::SetStatementLayoutProperty(*this, name, value, context)) return true;
  return vcl::TComponent::SetLayoutProperty(name, value, context);
}

AnsiString TField::AsString() const { return is_null_ ? AnsiString() : rtl::Ansi(text_); }

// The last line gets its line break too: "a" and "b" give four characters more than "ab".
AnsiString TStrings::Text() const {
  AnsiString text;
  for (const AnsiString& line : lines_) {
    text += line;
    text += AnsiString("\r\n");
  }
  return text;
}

}  // namespace ado
