// The data-access components: a connection, a command for statements without rows and a query
// that fetches its whole result to the client. They imitate the class library's ADO components as
// far as a client of one SQL Server needs them: text commands, no parameter values, client-side
// cursors; no server cursors, no batch updates, no asynchronous execution, no login prompt (the
// LoginPrompt property is kept and never shows anything). Which provider serves a connection is
// chosen by the connection string's Provider key (ado/provider.h). Provider failures arrive as
// rtl::EOleException with the provider's text cut of trailing blanks, control characters and full
// stops; a statement that runs past its component's CommandTimeout is cancelled by the provider
// and fails that way with "Query timeout expired". Misuse of a component raises
// rtl::EDatabaseError "<component name>: <text>". Creating a component on a thread without COM
// raises rtl::EOleSysError "CoInitialize has not been called".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes.h"

namespace ado {

using vcl::AnsiString;
using WideString = std::u16string;

class Session;  // a provider's open connection (ado/provider.h)
class TADOCommand;
class TADOQuery;

enum class TCursorLocation { clUseServer, clUseClient };
enum class TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum class TLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };

class TADOConnection : public vcl::TComponent {
 public:
  explicit TADOConnection(vcl::TComponent* owner);
  ~TADOConnection() override;

  const WideString& ConnectionString() const noexcept { return connection_string_; }
  // Raises EDatabaseError when the connection is open.
  void SetConnectionString(const WideString& text);
  bool Connected() const noexcept { return session_ != nullptr; }
  // Opening raises the provider's error; closing a closed connection does nothing.
  void SetConnected(bool connected);
  bool LoginPrompt = true;
  // Kept and not applied: a provider takes its login time-out from the connection string's Connect
  // Timeout (15 s when absent, as this default), and the connection runs no statements of its own
  // (commands and queries carry their own time-outs).
  int ConnectionTimeout = 15;
  int CommandTimeout = 30;
  bool KeepConnection = true;
  TCursorLocation CursorLocation = TCursorLocation::clUseClient;

  // The open session, opening the connection first when it is closed.
  Session& OpenSession();

  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& context) override;

 private:
  friend class TADOCommand;
  friend class TADOQuery;
  // Commands and queries that use this connection: closing it closes the queries, and freeing it
  // clears their reference to it.
  void Attach(TADOCommand* command);
  void Detach(TADOCommand* command) noexcept;
  void Attach(TADOQuery* query);
  void Detach(TADOQuery* query) noexcept;

  WideString connection_string_;
  std::unique_ptr<Session> session_;
  std::vector<TADOCommand*> commands_;
  std::vector<TADOQuery*> queries_;
};

// One value of a fetched row; null for SQL NULL.
class TField {
 public:
  TField(std::string name, bool is_null, std::string text)
      : name_(std::move(name)), is_null_(is_null), text_(std::move(text)) {}
  const std::string& FieldName() const noexcept { return name_; }
  bool IsNull() const noexcept { return is_null_; }
  // The value as 8-bit text in the ANSI code page; empty for null.
  AnsiString AsString() const;

 private:
  std::string name_;
  bool is_null_;
  std::string text_;
};

class TADOCommand : public vcl::TComponent {
 public:
  explicit TADOCommand(vcl::TComponent* owner);
  ~TADOCommand() override;

  TADOConnection* Connection() const noexcept { return connection_; }
  void SetConnection(TADOConnection* connection) noexcept;
  const WideString& CommandText() const noexcept { return command_text_; }
  // Runs the named-parameter scan when ParamCheck is on.
  void SetCommandText(const WideString& text);
  // Seconds the statement may run before the provider cancels it (0: no limit).
  int CommandTimeout = 30;
  bool ParamCheck = true;
  // Runs the statement as a text command with no parameter values; an empty text raises
  // EDatabaseError "<name>: Missing CommandText property" after opening a closed connection. Rows
  // the statement returns are dropped; the answer is the number of affected rows (-1 if unknown).
  int64_t Execute();

  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& context) override;

 private:
  friend class TADOConnection;
  TADOConnection* connection_ = nullptr;
  WideString command_text_;
  std::string statement_;  // the text sent to the provider (UTF-8), after the parameter scan
  size_t parameter_count_ = 0;
};

// The statement lines of a query, as the class library's TStrings holds them.
class TStrings {
 public:
  void Clear() {
    lines_.clear();
    Changed();
  }
  void Add(const AnsiString& line) {
    lines_.push_back(line);
    Changed();
  }
  int Count() const noexcept { return static_cast<int>(lines_.size()); }
  // Every line followed by CR LF.
  AnsiString Text() const;
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<AnsiString> lines_;
};

class TADOQuery : public vcl::TComponent {
 public:
  explicit TADOQuery(vcl::TComponent* owner);
  ~TADOQuery() override;

  TADOConnection* Connection() const noexcept { return connection_; }
  void SetConnection(TADOConnection* connection) noexcept;
  TStrings& SQL() noexcept { return sql_; }
  // Seconds the statement may run before the provider cancels it (0: no limit).
  int CommandTimeout = 30;
  bool ParamCheck = true;
  TCursorLocation CursorLocation = TCursorLocation::clUseClient;
  TCursorType CursorType = TCursorType::ctKeyset;
  TLockType LockType = TLockType::ltOptimistic;

  // Runs the statement and fetches every row; on the first row. A statement without a result set
  // runs and then raises EDatabaseError "<name>: CommandText does not return a result set".
  void Open();
  void Close() noexcept;
  bool Active() const noexcept { return active_; }
  // True for a closed query and for an open one without rows.
  bool IsEmpty() const noexcept;
  // Raises EDatabaseError "<name>: Cannot perform this operation on a closed dataset" when closed.
  int RecordCount() const;
  bool Eof() const;
  void Next();
  // The current row's field of that name, without regard to case; raises EDatabaseError
  // "<name>: Field '<field>' not found" otherwise.
  const TField& FieldByName(const std::string& name) const;

  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& context) override;

 private:
  friend class TADOConnection;
  void CheckActive() const;
  void StatementChanged();
  TADOConnection* connection_ = nullptr;
  TStrings sql_;
  std::string statement_;  // the text sent to the provider (UTF-8), after the parameter scan
  size_t parameter_count_ = 0;
  bool active_ = false;
  std::vector<std::string> columns_;
  std::vector<std::vector<TField>> rows_;
  std::vector<TField> null_row_;  // the fields of an open query without rows: all null
  size_t current_ = 0;
  bool eof_ = true;
};

}  // namespace ado
