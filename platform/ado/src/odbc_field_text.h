// The texts of fetched values that the driver does not word as the components show them.
#pragma once

#include <cstdint>
#include <string>

namespace ado::odbc {

// A decimal's text without the trailing zeros of its fraction and with a leading zero before it:
// "1.50" -> "1.5", "2.00" -> "2", ".50" -> "0.5", "-0.00" -> "0".
std::string DecimalText(std::string text);
// A float with up to 15 significant digits: 1.5 -> "1.5", 100 -> "100".
std::string FloatText(double value);
// "yyyy-mm-dd", "hh:mm:ss", and both joined by a blank for a timestamp, whose fraction (in
// nanoseconds) follows after a full stop only when it is not zero, without trailing zeros.
std::string DateText(int year, unsigned month, unsigned day);
std::string TimeText(unsigned hour, unsigned minute, unsigned second, uint32_t nanoseconds = 0);

}  // namespace ado::odbc
