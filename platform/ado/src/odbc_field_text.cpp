/*
 * Rewrites a decimal's text and formats floats, dates and times with snprintf, all without shared
 * state.
 */
#include "odbc_field_text.h"

#include <cstdio>

namespace ado::odbc {

std::string DecimalText(std::string text) {
  // A whole number must leave here, or the loop below would cut "100" down to "1".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // ".00" has become empty by now, "-.00" is "-" and "-0.00" is "-0"; each of them is zero.
  if (text.empty() || text == "-" || text == "-0") return "0";
  // Microsoft's driver writes a fraction without its leading zero (".5", "-.5").
  const size_t sign = text[0] == '-' ? 1 : 0;
  if (text[sign] == '.') text.insert(sign, 1, '0');
  return text;
}

std::string FloatText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string DateText(int year, unsigned month, unsigned day) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", year, month, day);
  return buffer;
}

std::string TimeText(unsigned hour, unsigned minute, unsigned second, uint32_t nanoseconds) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hour, minute, second);
  std::string text = buffer;
  if (nanoseconds == 0) return text;
  // Nine digits keep the leading zeros: 5000000 gives ".005000000", which is trimmed to ".005".
  std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(nanoseconds));
  text += buffer;
  while (text.back() == '0') text.pop_back();
  return text;
}

}  // namespace ado::odbc
