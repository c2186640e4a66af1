/*
 * Keeps one session that the attached commands and queries share. The connection string is stored
 * unparsed; the first OpenSession or SetConnected(true) parses it, picks the provider and opens
 * the session, and later calls reuse it. Commands and queries enter themselves through Attach, and
 * the two lists let the connection close its queries and clear the pointers back to itself.
 */
#include <algorithm>

#include "ado/adodb.h"
#include "ado/provider.h"
#include "layer_errors.h"
#include "layout_values.h"
#include "rtl/codepage.h"

namespace ado {

TADOConnection::TADOConnection(vcl::TComponent* owner) : vcl::TComponent(detail::RequireCom(owner)) {}

TADOConnection::~TADOConnection() {
  for (TADOQuery* query : queries_) {
    query->Close();
    query->connection_ = nullptr;
  }
  // The pointer is cleared directly because the command's SetConnection would call Detach and
  // erase from the list this loop is walking.
  for (TADOCommand* command : commands_) command->connection_ = nullptr;
  session_.reset();
}

void TADOConnection::SetConnectionString(const WideString& text) {
  if (session_ != nullptr)
    detail::RaiseDatabaseError(*this, "Cannot perform this operation on an open connection");
  connection_string_ = text;
}

void TADOConnection::SetConnected(bool connected) {
  if (!connected) {
    // Closing the connection closes the queries that run on it, as their rows came through it.
    for (TADOQuery* query : queries_) query->Close();
    session_.reset();
    return;
  }
  if (session_ != nullptr) return;
  // session_ is assigned after Open has returned, so a failure leaves the connection closed and a
  // later call tries again. A malformed string also surfaces here, as EOleException, since parsing
  // runs inside ProviderCall.
  session_ = detail::ProviderCall([&] {
    const ConnectionProperties properties = ConnectionProperties::Parse(rtl::Utf16ToUtf8(connection_string_));
    return ProviderFor(properties)->Open(properties);
  });
}

// The reference holds until the session is reset by SetConnected(false) or the destructor.
Session& TADOConnection::OpenSession() {
  SetConnected(true);
  return *session_;
}

bool TADOConnection::SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                                       vcl::TLayoutContext& context) {
  if (name == "CommandTimeout") {
    CommandTimeout = detail::LayoutInteger(name, value);
  } else if (name == "ConnectionTimeout") {
    ConnectionTimeout = detail::LayoutInteger(name, value);
  } else if (name == "LoginPrompt") {
    LoginPrompt = detail::LayoutBoolean(name, value);
  } else if (name == "KeepConnection") {
    KeepConnection = detail::LayoutBoolean(name, value);
  } else if (name == "ConnectionString") {
    SetConnectionString(rtl::Utf8ToUtf16(detail::LayoutText(name, value)));
  } else if (name == "CursorLocation") {
    const std::string& text = detail::LayoutText(name, value);
    // An unknown name is answered with false and leaves CursorLocation unchanged, while a value of
    // the wrong kind raises in LayoutText.
    if (text != "clUseClient" && text != "clUseServer") return false;
    CursorLocation = text == "clUseClient" ? TCursorLocation::clUseClient : TCursorLocation::clUseServer;
  } else {
    return vcl::TComponent::SetLayoutProperty(name, value, context);
  }
  return true;
}

void TADOConnection::Attach(TADOCommand* command) { commands_.push_back(command); }
void TADOConnection::Detach(TADOCommand* command) noexcept { std::erase(commands_, command); }
void TADOConnection::Attach(TADOQuery* query) { queries_.push_back(query); }
void TADOConnection::Detach(TADOQuery* query) noexcept { std::erase(queries_, query); }

}  // namespace ado
