#include "ado/parameter_scan.h"

namespace ado {
namespace {

bool EndsParameterName(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
}

}  // namespace

ScannedStatement ScanParameters(std::string_view statement) {
  ScannedStatement scanned;
  scanned.text.reserve(statement.size());
  char quote = 0;  // the quote that is open, or 0
  size_t i = 0;
  while (i < statement.size()) {
    const char c = statement[i];
    if (quote != 0) {
      // A doubled quote inside a quoted part closes and reopens it, which leaves the state as it was.
      if (c == quote) quote = 0;
      scanned.text += c;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      scanned.text += c;
      ++i;
      continue;
    }
    if (c != ':') {
      scanned.text += c;
      ++i;
      continue;
    }
    if (i + 1 < statement.size() && statement[i + 1] == ':') {
      scanned.text += ':';
      i += 2;
      continue;
    }
    size_t end = i + 1;
    while (end < statement.size() && !EndsParameterName(statement[end])) ++end;
    scanned.parameters.emplace_back(statement.substr(i + 1, end - i - 1));
    scanned.text += '?';
    i = end;
  }
  return scanned;
}

}  // namespace ado
