// job_bench: whole jobs (DoIt) on a generated accounting database, with the real clock, each split
// within its own round into the fixed waits, the copy, the attach and the other statements of the
// restore, the table building, and what is left (the overhead); beside each, the sqlite3 shell runs
// the equivalent SQLite statements on a copy of the same file. The figures given are the medians of
// the rounds' own figures.
//   job_bench [--vouchers N] [--rounds N] [--dir FOLDER] [--keep]
//
// The copy is timed at the file seam (from the source's open to the working copy's close), every
// statement at the data-access seam (a provider in front of the embedded server), so that nothing
// of the job runs twice and every figure of a round comes from that round.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "DealWithSqlServerCopy.h"
#include "MorlintDLL.h"
#include "UntMorlintAPI.h"
#include "ado/provider.h"
#include "rtl/codepage.h"
#include "rtl/memory.h"
#include "sample_db.h"
#include "sharemm.h"
#include "shell_script.h"
#include "vcl/forms.h"
#include "win/file.h"
#include "win/module.h"

namespace fs = std::filesystem;

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The voucher tables in the order SQLite lists them, as the listing on the server gives them.
std::vector<std::string> VoucherTables(const fs::path& file) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_prepare_v2(
      db,
      "select name from sqlite_master where type='table' and substr(name,1,6)='gl_trn' and name "
      "not in ('gl_trntm','gl_trnbala')",
      -1, &statement, nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return names;
}

int64_t Count(const fs::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  int64_t count = -1;
  const std::string uri = "file:" + file.string() + "?immutable=1";
  sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (sqlite3_prepare_v2(db, ("select count(*) from " + table).c_str(), -1, &statement, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    count = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

void PrintLog() {
  for (int32_t i = 0; i < MorlintLogCount(); ++i) {
    void* module = nullptr;
    int32_t level = 0;
    const char16_t* text = nullptr;
    if (MorlintLogEntry(i, &module, &level, &text)) {
      std::printf("  log: %s\n", rtl::AnsiToUtf8(rtl::Utf16ToAnsi(text).view()).c_str());
    }
  }
  MorlintClearLog();
}

// Every statement the job sends, with its start and end, as it passes the data-access seam.
struct StatementTime {
  std::string text;
  double start_ms;
  double end_ms;
};

class TimedSession : public ado::Session {
 public:
  TimedSession(std::unique_ptr<ado::Session> target, std::vector<StatementTime>& record)
      : target_(std::move(target)), record_(record) {}
  ado::StatementOutcome Execute(std::string_view statement, int timeout_seconds) override {
    const double start = Now();
    try {
      ado::StatementOutcome outcome = target_->Execute(statement, timeout_seconds);
      record_.push_back({std::string(statement), start, Now()});
      return outcome;
    } catch (...) {
      record_.push_back({std::string(statement), start, Now()});
      throw;
    }
  }
  int DescribeParameters(std::string_view statement) override {
    return target_->DescribeParameters(statement);
  }

 private:
  std::unique_ptr<ado::Session> target_;
  std::vector<StatementTime>& record_;
};

// The embedded server behind a seam that times every statement; connections it opens count as the
// job's overhead.
class TimedProvider : public ado::Provider {
 public:
  std::unique_ptr<ado::Session> Open(const ado::ConnectionProperties& properties) override {
    return std::make_unique<TimedSession>(target_->Open(properties), statements);
  }
  std::vector<StatementTime> statements;

 private:
  std::shared_ptr<ado::Provider> target_ = ado::EmbeddedSqlServerProvider();
};
constexpr const char* kTimedProviderName = "TimedEmbeddedSqlServer";

// The copy's span at the file seam: from the source's open to the close of the working copy.
class CopyClock : public win::FileSystemWrapper {
 public:
  CopyClock(std::string source, std::string copy_suffix)
      : FileSystemWrapper(win::SystemFileSystem()),
        source_(std::move(source)),
        copy_suffix_(std::move(copy_suffix)) {}
  win::FileError Open(const std::string& path, win::FileAccess access, win::FileShare share,
                      win::FileCreation creation, win::HANDLE& file) override {
    const double now = Now();
    const win::FileError error = FileSystemWrapper::Open(path, access, share, creation, file);
    if (path == source_ && start_ms < 0) start_ms = now;
    if (error.ok() && copy_ == win::kInvalidHandleValue && path.size() >= copy_suffix_.size() &&
        path.compare(path.size() - copy_suffix_.size(), copy_suffix_.size(), copy_suffix_) == 0) {
      copy_ = file;
    }
    return error;
  }
  win::FileError Close(win::HANDLE file) override {
    const win::FileError error = FileSystemWrapper::Close(file);
    if (file == copy_ && end_ms < 0) end_ms = Now();
    return error;
  }
  double start_ms = -1;
  double end_ms = -1;

 private:
  std::string source_;
  std::string copy_suffix_;
  win::HANDLE copy_ = win::kInvalidHandleValue;
};

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// Sets the process's peak resident size back to what it holds now, so the next peak is the job's.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Round {
  double job = 0, copy = 0, attach = 0, restore_other = 0, tables = 0, overhead = 0;
  double shell = 0;
  long peak_kib = 0, resident_before_kib = 0, shell_peak_kib = 0;
  bool restored = false;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class Field>
double MedianOf(const std::vector<Round>& rounds, Field field) {
  std::vector<double> values;
  for (const Round& round : rounds) values.push_back(static_cast<double>(field(round)));
  return Median(values);
}

}  // namespace

int main(int argc, char** argv) {
  long long vouchers = 1000000;
  fs::path dir;
  bool keep = false;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--vouchers" && i + 1 < argc) {
      vouchers = std::atoll(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: job_bench [--vouchers N] [--rounds N] [--dir FOLDER] [--keep]\n");
      return 2;
    }
  }
  if (dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "vesk-job-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
  }
  fs::create_directories(dir);

  // What the library's load does, and COM as the host has it.
  rtl::SetMemoryManager(rtl::MemoryManager{SharemmGetMem, SharemmFreeMem, SharemmReallocMem});
  SetHInstance(win::ModuleOfAddress(reinterpret_cast<const void*>(&PrintLog)));
  vcl::InitializeClassLibrary();
  DealWithSqlServerCopy_Initialize();
  CoInitialize(nullptr);
  auto timed = std::make_shared<TimedProvider>();
  ado::RegisterProvider(kTimedProviderName, timed);

  const fs::path source = dir / "source.db";
  const double t = Now();
  sample_db::Write(source.string(), {.voucher_rows = vouchers, .item_rows = 2000});
  std::printf("sample: %lld voucher rows, %.1f MiB in %s, written in %.0f ms\n", vouchers,
              static_cast<double>(fs::file_size(source)) / (1 << 20), dir.c_str(), Now() - t);

  const std::vector<std::string> voucher_tables = VoucherTables(source);
  const fs::path script = dir / "conversion.sql";
  std::ofstream(script) << job_bench::ConversionScript(voucher_tables);
  const double fixed_ms = 3000;  // the first tick and the pause after a good restore
  std::vector<Round> results;
  std::string returned;
  int shell_status = 0;
  std::printf("\nround     job    copy  attach restore  tables overhead   shell   peak kB  shell kB\n");
  for (int index = 0; index < rounds; ++index) {
    Round round;
    const fs::path job = dir / ("job" + std::to_string(index));
    fs::create_directories(job / "server");
    fs::create_directories(job / "TempLateTemp");
    setenv("VANDREL_CONNECTION",
           ("Provider=" + std::string(kTimedProviderName) + ";Data Source=" + (job / "server").string() +
            ";Initial Catalog=master")
               .c_str(),
           1);
    timed->statements.clear();
    CopyClock copy_clock(source.string(), "SqlCopy.Tmp");
    win::SetFileSystemForTesting(&copy_clock);
    round.resident_before_kib = StatusKib("VmRSS");
    ResetPeakResident();
    BSTR result = nullptr;
    const double start = Now();
    DoIt(&result, 0, job.string().append("/").c_str(), source.c_str(), 0);
    const double end = Now();
    round.peak_kib = StatusKib("VmHWM");
    win::SetFileSystemForTesting(nullptr);
    returned = rtl::AnsiToUtf8(rtl::Utf16ToAnsi(result != nullptr ? result : u"").view());
    SysFreeString(result);
    PrintLog();

    // The restore's statements end with the attach; the table building's follow it.
    round.job = end - start;
    round.copy = copy_clock.end_ms - copy_clock.start_ms;
    bool attached = false;
    double statements = 0;
    for (const StatementTime& statement : timed->statements) {
      const double ms = statement.end_ms - statement.start_ms;
      statements += ms;
      if (!attached && statement.text.find("sp_attach_db") != std::string::npos) {
        round.attach = ms;
        attached = true;
      } else if (attached) {
        round.tables += ms;
      } else {
        round.restore_other += ms;
      }
    }
    round.restored = attached && returned != "0";
    round.overhead = round.job - fixed_ms - round.copy - statements;
    if (index == 0) {
      const fs::path restored_file = job / "TempLateTemp/SqlCopy.Tmp";
      std::printf("  rows built:");
      for (const char* table : {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou", "vesk_J4_aidBal"}) {
        std::printf(" %s %lld", table, static_cast<long long>(Count(restored_file, table)));
      }
      std::printf("\n");
    }

    // The shell on a copy of its own, its peak resident size from GNU time.
    const fs::path shell_db = dir / ("shell" + std::to_string(index) + ".db");
    fs::copy_file(source, shell_db, fs::copy_options::overwrite_existing);
    const fs::path shell_report = dir / "shell-time.txt";
    const std::string command = "/usr/bin/time -f '%M' -o '" + shell_report.string() + "' sqlite3 -bail '" +
                                shell_db.string() + "' < '" + script.string() + "'";
    const double shell_start = Now();
    shell_status |= std::system(command.c_str());
    round.shell = Now() - shell_start;
    std::ifstream(shell_report) >> round.shell_peak_kib;
    fs::remove(shell_db);

    std::printf("%5d %7.0f %7.0f %7.0f %7.0f %7.0f %8.0f %7.0f %9ld %9ld%s\n", index, round.job, round.copy,
                round.attach, round.restore_other, round.tables, round.overhead, round.shell, round.peak_kib,
                round.shell_peak_kib, round.restored ? "" : "  (the job failed)");
    results.push_back(round);
  }
  std::printf("DoIt returned: %s\n", returned.c_str());

  std::printf("\nmedian of %d rounds, each figure from its own round (ms)\n", rounds);
  std::printf("whole job (DoIt)                  %8.0f\n",
              MedianOf(results, [](const Round& r) { return r.job; }));
  std::printf("  fixed waits                     %8.0f\n", fixed_ms);
  std::printf("  copy                            %8.0f\n",
              MedianOf(results, [](const Round& r) { return r.copy; }));
  std::printf("  attach (sp_attach_db)           %8.0f\n",
              MedianOf(results, [](const Round& r) { return r.attach; }));
  std::printf("  the restore's other statements  %8.0f\n",
              MedianOf(results, [](const Round& r) { return r.restore_other; }));
  std::printf("  table building                  %8.0f\n",
              MedianOf(results, [](const Round& r) { return r.tables; }));
  std::printf("  overhead (job - waits - copy - statements) %5.0f   (target <= 50)\n",
              MedianOf(results, [](const Round& r) { return r.overhead; }));
  std::printf("sqlite3 shell, same statements    %8.0f   (exit %d)\n",
              MedianOf(results, [](const Round& r) { return r.shell; }), shell_status);
  std::printf("table building / shell            %8.2f\n",
              MedianOf(results, [](const Round& r) { return r.tables / r.shell; }));
  std::printf("peak resident (kB): job %.0f (resident before it %.0f), shell %.0f\n",
              MedianOf(results, [](const Round& r) { return r.peak_kib; }),
              MedianOf(results, [](const Round& r) { return r.resident_before_kib; }),
              MedianOf(results, [](const Round& r) { return r.shell_peak_kib; }));

  DealWithSqlServerCopy_Finalize();
  // Only what the benchmark made goes; the folder itself only when nothing else is left in it.
  if (!keep) {
    std::error_code ignored;
    fs::remove(source, ignored);
    fs::remove(script, ignored);
    fs::remove(dir / "shell-time.txt", ignored);
    for (int index = 0; index < rounds; ++index)
      fs::remove_all(dir / ("job" + std::to_string(index)), ignored);
    fs::remove(dir, ignored);
  }
  return returned == "0" ? 1 : 0;
}
