// job_bench: one whole job (DoIt) on a generated accounting database of about a million voucher
// rows, with the real clock, and the job's steps once more on their own so that its time can be
// split into the fixed waits, the copy, the restore and the table building; beside it the sqlite3
// shell runs the equivalent SQLite statements on a copy of the same file.
//   job_bench [--vouchers N] [--rounds N] [--dir FOLDER] [--keep]
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DealWithSqlServerCopy.h"
#include "MorlintDLL.h"
#include "UntMorlintAPI.h"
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

std::string Connection(const fs::path& server) {
  return "Provider=EmbeddedSqlServer;Data Source=" + server.string() + ";Initial Catalog=master";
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

  const fs::path source = dir / "source.db";
  const double t = Now();
  sample_db::Write(source.string(), {.voucher_rows = vouchers, .item_rows = 2000});
  std::printf("sample: %lld voucher rows, %.1f MiB, written in %.0f ms\n", vouchers,
              static_cast<double>(fs::file_size(source)) / (1 << 20), Now() - t);
  std::printf("instance library: %s\n",
              (fs::path(win::ExecutablePath()).parent_path() / "trumk/app/Vandrel.dll").c_str());

  // Each round: the steps on their own, the whole job, and the shell, each on files of its own.
  // The figures are the fastest of the rounds, since SQLite's writes and syncs vary from run to run.
  const std::vector<std::string> voucher_tables = VoucherTables(source);
  const std::string script_text = job_bench::ConversionScript(voucher_tables);
  double copy_ms = 1e18, restore_ms = 1e18, tables_ms = 1e18, shell_ms = 1e18;
  double job_ms = 1e18, before_copy_ms = 0, copy_in_job_ms = 0, after_copy_ms = 0;
  std::string returned;
  int shell_status = 0;
  for (int round = 0; round < rounds; ++round) {
    const fs::path steps = dir / ("steps" + std::to_string(round));
    const fs::path job = dir / ("job" + std::to_string(round));
    for (const fs::path& folder :
         {steps / "server", steps / "TempLateTemp", job / "server", job / "TempLateTemp"}) {
      fs::create_directories(folder);
    }

    setenv("VANDREL_CONNECTION", Connection(steps / "server").c_str(), 1);
    {
      auto* window = new TForm_DealWithDAZ(vcl::Application);
      window->StartTimer->SetEnabled(false);
      window->FTempFile = rtl::Ansi((steps / "TempLateTemp/SqlCopy.Tmp").string());
      double step_start = Now();
      const bool copied = window->CopySourceFile(rtl::Ansi(source.string()), window->FTempFile);
      copy_ms = std::min(copy_ms, Now() - step_start);
      step_start = Now();
      const bool restored = window->RestoreDatabase();
      restore_ms = std::min(restore_ms, Now() - step_start);
      step_start = Now();
      const bool built = window->PrepareConversionTables();
      tables_ms = std::min(tables_ms, Now() - step_start);
      delete window;
      if (!copied || !restored || !built) std::printf("round %d: a step failed\n", round);
      PrintLog();
      if (round == 0) {
        const fs::path restored_file = steps / "TempLateTemp/SqlCopy.Tmp";
        std::printf("\nrows   %-16s %10s\n", "table", "built");
        for (const char* table : {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou", "vesk_J4_aidBal"}) {
          std::printf("       %-16s %10lld\n", table, static_cast<long long>(Count(restored_file, table)));
        }
      }
    }

    // The working copy's writes, observed at the file layer, place the copy within the job.
    setenv("VANDREL_CONNECTION", Connection(job / "server").c_str(), 1);
    win::FaultInjectingFileSystem observed;
    observed.WatchPathsEndingWith("SqlCopy.Tmp");
    double first_write = 0, last_write = 0;
    observed.SetObserver([&](win::FaultInjectingFileSystem::Operation operation, int number) {
      if (operation != win::FaultInjectingFileSystem::Operation::kWrite) return;
      last_write = Now();
      if (number == 1) first_write = last_write;
    });
    win::SetFileSystemForTesting(&observed);
    BSTR result = nullptr;
    const double start = Now();
    DoIt(&result, 0, job.string().append("/").c_str(), source.c_str(), 0);
    const double end = Now();
    win::SetFileSystemForTesting(nullptr);
    returned = rtl::AnsiToUtf8(rtl::Utf16ToAnsi(result != nullptr ? result : u"").view());
    SysFreeString(result);
    PrintLog();
    if (end - start < job_ms) {
      job_ms = end - start;
      before_copy_ms = first_write - start;
      copy_in_job_ms = last_write - first_write;
      after_copy_ms = end - last_write;
    }

    const fs::path shell_db = dir / ("shell" + std::to_string(round) + ".db");
    fs::copy_file(source, shell_db, fs::copy_options::overwrite_existing);
    const fs::path script = dir / "conversion.sql";
    std::ofstream(script) << script_text;
    const std::string command = "sqlite3 -bail '" + shell_db.string() + "' < '" + script.string() + "'";
    const double shell_start = Now();
    shell_status |= std::system(command.c_str());
    shell_ms = std::min(shell_ms, Now() - shell_start);
  }
  std::printf("DoIt returned: %s\n", returned.c_str());

  const double fixed_ms = 3000;
  const double statements_ms = restore_ms + tables_ms;
  const double rest_ms = (before_copy_ms - 1000) + (after_copy_ms - 2000 - statements_ms);
  std::printf("\nfastest of %d rounds\n", rounds);
  std::printf("whole job (DoIt)                    %8.0f ms\n", job_ms);
  std::printf("  start to the copy's first write    %8.0f ms   (the 1000 ms tick among it)\n",
              before_copy_ms);
  std::printf("  copy                               %8.0f ms   (alone: %.0f ms)\n", copy_in_job_ms, copy_ms);
  std::printf("  copy's last write to the end       %8.0f ms   (the 2000 ms pause among it)\n",
              after_copy_ms);
  std::printf("steps alone: restore %.0f ms, table building %.0f ms\n", restore_ms, tables_ms);
  std::printf("fixed waits %.0f ms; everything beyond waits, copy and statements %.0f ms (target <= 50 ms)\n",
              fixed_ms, rest_ms);
  std::printf("sqlite3 shell, same statements      %8.0f ms   (exit %d)\n", shell_ms, shell_status);
  std::printf("table building / shell              %8.2f      (target <= 1.10)\n", tables_ms / shell_ms);

  DealWithSqlServerCopy_Finalize();
  // Only what the benchmark made goes; the folder itself only when nothing else is left in it.
  if (!keep) {
    std::error_code ignored;
    fs::remove(source, ignored);
    fs::remove(dir / "conversion.sql", ignored);
    for (int round = 0; round < rounds; ++round) {
      fs::remove_all(dir / ("steps" + std::to_string(round)), ignored);
      fs::remove_all(dir / ("job" + std::to_string(round)), ignored);
      fs::remove(dir / ("shell" + std::to_string(round) + ".db"), ignored);
    }
    fs::remove(dir, ignored);
  }
  return returned == "0" ? 1 : 0;
}
