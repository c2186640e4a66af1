// make-sample-db: writes a sample accounting database as a SQLite file.
//   make-sample-db [--vouchers N] [--items N] [--typed] FILE
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "sample_db.h"

namespace {

constexpr const char* kUsage =
    "usage: make-sample-db [--vouchers N] [--items N] [--typed] FILE\n"
    "  --typed  SQL Server's column types, with values a SQL Server converts, rejects or merges\n";

// Returns 2, so that a bad command line differs from a failed write, which exits with 1.
int Usage(const char* message) {
  std::fprintf(stderr, "%s\n%s", message, kUsage);
  return 2;
}

// The whole text must be a number: "12x" stops at the x, an empty text has no digits, and "-1" is
// refused as negative.
bool ParseCount(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  sample_db::Options options;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long long value = 0;
    // An option given last, without its count, fails this test and ends up reported as unknown.
    if ((arg == "--vouchers" || arg == "--items") && i + 1 < argc) {
      if (!ParseCount(argv[++i], value)) return Usage(("not a count: " + std::string(argv[i])).c_str());
      // Items are capped at 100000 before narrowing to int; voucher rows stay long long.
      if (arg == "--vouchers")
        options.voucher_rows = value;
      else
        options.item_rows = static_cast<int>(value > 100000 ? 100000 : value);
    } else if (arg == "--typed") {
      options.typed = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("Writes a sample accounting database (SQLite) to FILE.\n%s", kUsage);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option: " + arg).c_str());
    } else if (file.empty()) {
      file = arg;
    } else {
      return Usage("only one FILE");
    }
  }
  // Also reached when FILE was given as an empty argument.
  if (file.empty()) return Usage("missing FILE");
  try {
    // Replaces a file already at this path; SQLite errors arrive as exceptions.
    sample_db::Write(file, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-sample-db: %s\n", error.what());
    return 1;
  }
  return 0;
}
