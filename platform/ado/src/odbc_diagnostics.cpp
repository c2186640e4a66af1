/*
 * Turns a driver's diagnostic text into a ProviderError fit to show the caller. Both error
 * builders send the record through DiagnosticText, which strips the leading tags and then masks
 * secrets in the order of the list, so a longer secret that contains another must come first.
 */
#include "odbc_diagnostics.h"

namespace ado::odbc {

std::string DiagnosticText(std::string_view record, const std::vector<std::string>& secrets) {
  while (true) {
    while (!record.empty() && record.front() == ' ') record.remove_prefix(1);
    if (record.empty() || record.front() != '[') break;
    const size_t close = record.find(']');
    // A bracket that is never closed is part of the message, so it stays.
    if (close == std::string_view::npos) break;
    record.remove_prefix(close + 1);
  }
  std::string text(record);
  for (const std::string& secret : secrets) {
    // An empty secret would be found at every position and fill the text with masks.
    if (secret.empty()) continue;
    // The search goes on after the eight asterisks just written. Without that step, a secret such
    // as "*" would match its own mask and the loop would not end.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8)) {
      text.replace(at, secret.size(), "********");
    }
  }
  return text;
}

ProviderError StatementError(std::string_view sqlstate, std::string_view record,
                             const std::vector<std::string>& secrets, const std::string& source) {
  // Only statements get this fixed wording; a login that times out goes through ConnectError and
  // keeps the driver's words.
  if (sqlstate == "HYT00") return ProviderError("Query timeout expired", kDB_E_ABORTLIMITREACHED, source);
  return ProviderError(DiagnosticText(record, secrets), kDB_E_ERRORSINCOMMAND, source);
}

ProviderError ConnectError(std::string_view record, const std::vector<std::string>& secrets,
                           const std::string& source) {
  return ProviderError(DiagnosticText(record, secrets), kE_FAIL, source);
}

}  // namespace ado::odbc
