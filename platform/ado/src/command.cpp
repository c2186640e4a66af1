/*
 * Prepares the command's text when it is set and runs the prepared form later. SetCommandText
 * stores the statement and its parameter count; Execute sends that stored statement through the
 * connection's session, opened on demand. The connection lists its commands, so both sides are
 * linked and unlinked together.
 */
#include "ado/adodb.h"
#include "ado/parameter_scan.h"
#include "ado/provider.h"
#include "layer_errors.h"
#include "layout_values.h"
#include "rtl/codepage.h"
#include "statement_preparation.h"

namespace ado {

TADOCommand::TADOCommand(vcl::TComponent* owner) : vcl::TComponent(detail::RequireCom(owner)) {}

TADOCommand::~TADOCommand() { SetConnection(nullptr); }

void TADOCommand::SetConnection(TADOConnection* connection) noexcept {
  // Detaching first keeps a single list entry when the same connection is set again.
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Attach(this);
}

void TADOCommand::SetCommandText(const WideString& text) {
  command_text_ = text;
  // ParamCheck and the connection count as they stand now; SetConnection does not prepare the text
  // again.
  const detail::PreparedStatement prepared =
      detail::PrepareStatement(rtl::Utf16ToUtf8(text), ParamCheck, connection_);
  statement_ = prepared.text;
  parameter_count_ = prepared.parameter_count;
}

int64_t TADOCommand::Execute() {
  if (connection_ == nullptr) detail::RaiseDatabaseError(*this, "Missing Connection or ConnectionString");
  // The connection opens before the text is checked, so a failed opening is reported ahead of an
  // empty CommandText.
  Session& session = connection_->OpenSession();
  if (command_text_.empty()) detail::RaiseDatabaseError(*this, "Missing CommandText property");
  detail::CheckParameterValues(parameter_count_);
  return detail::ProviderCall([&] { return session.Execute(statement_, CommandTimeout).rows_affected; });
}

bool TADOCommand::SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                                    vcl::TLayoutContext& context) {
  if (detail::SetStatementLayoutProperty(*this, name, value, context)) return true;
  if (name == "CommandText") {
    SetCommandText(rtl::Utf8ToUtf16(detail::LayoutText(name, value)));
    return true;
  }
  return vcl::TComponent::SetLayoutProperty(name, value, context);
}

}  // namespace ado
