// Times sp_attach_db of a data file on the embedded server (a fresh server folder each round, the
// database taken offline and dropped again, which keeps the file) beside `PRAGMA quick_check` on
// the same file, the full read of every page that an attach once ran. Prints the median of each.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sqlserver/server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double TimeAttach(const fs::path& file) {
  // The server folder under TMPDIR: its catalogue's commit is part of the attach.
  std::string pattern = (fs::temp_directory_path() / "vesk-attach-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::exit(2);
  const fs::path server = pattern;
  double elapsed = 0;
  {
    auto master = sqlserver::Connection::Open(server.string(), "master");
    const Clock::time_point start = Clock::now();
    master->Execute("exec sp_attach_db @dbname = N'bench', @filename1 = N'" + file.string() + "'");
    elapsed = Milliseconds(Clock::now() - start);
    master->Execute("ALTER DATABASE bench SET OFFLINE; DROP DATABASE bench");
  }
  sqlserver::ShutdownEngine();
  fs::remove_all(server);
  return elapsed;
}

double TimeQuickCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  const Clock::time_point start = Clock::now();
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const int rc = sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (rc != SQLITE_OK) std::fprintf(stderr, "quick_check failed\n");
  return Milliseconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: attach_bench FILE [ROUNDS]\n");
    return 2;
  }
  const fs::path file = fs::absolute(argv[1]);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> attach, quick_check;
  for (int i = 0; i < rounds; ++i) {
    attach.push_back(TimeAttach(file));
    quick_check.push_back(TimeQuickCheck(file));
  }
  std::printf("file %s, %.1f MiB, %d rounds (median)\n", file.c_str(),
              static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0), rounds);
  std::printf("sp_attach_db            %10.2f ms\n", Median(attach));
  std::printf("PRAGMA quick_check      %10.2f ms\n", Median(quick_check));
  return 0;
}
