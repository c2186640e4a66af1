// Times the job window's working copy (CopySourceFile, headless, progress and message handling on)
// on a 1 GiB source from the page cache, beside `dd bs=1025` and `cp` on the same file in the same
// run, and measures the copy's peak resident memory for an empty, a 1 GiB and a 4 GiB source, each
// in a fresh process.
//
//   copy_bench [--dir FOLDER] [--size-mib N] [--rounds N] [--large-gib N]
//   copy_bench --copy-once SOURCE DESTINATION     (one copy; prints the process's VmHWM)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DealWithSqlServerCopy.h"
#include "UntMorlintAPI.h"
#include "vcl/forms.h"
#include "win/module.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "copy_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// The process set up as the plug-in's load and the host set it up.
class PluginProcess {
 public:
  PluginProcess() {
    SetHInstance(win::ModuleOfAddress(reinterpret_cast<const void*>(&Seconds)));
    vcl::InitializeClassLibrary();
    DealWithSqlServerCopy_Initialize();
    CoInitialize(nullptr);
  }
  ~PluginProcess() {
    CoUninitialize();
    DealWithSqlServerCopy_Finalize();
    vcl::FinalizeClassLibrary();
  }
};

// One working copy through a fresh job window whose timer is off, as the job sequence leaves it.
bool CopyThroughJobWindow(const std::string& source, const std::string& destination) {
  std::unique_ptr<TForm_DealWithDAZ> window(new TForm_DealWithDAZ(vcl::Application));
  window->StartTimer->SetEnabled(false);
  return window->CopySourceFile(AnsiString(source), AnsiString(destination));
}

struct ChildRun {
  double seconds = 0;
  std::string output;  // what the child wrote to its standard output
};

// Runs a program to its end; standard output is captured. A failing program ends the benchmark.
ChildRun Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) Die("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ChildRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
    Die("cannot start " + argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) Die("waitpid");
  run.seconds = Seconds(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "copy_bench: %s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(2);
  }
  return run;
}

// A source of `bytes` bytes of varied data, written in 1 MiB blocks; it stays in the page cache.
void MakeSource(const std::string& path, int64_t bytes) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) Die("cannot create " + path);
  std::vector<uint64_t> block(1 << 17);
  uint64_t state = 88172645463325252ull;
  for (int64_t written = 0; written < bytes;) {
    for (uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const size_t n = static_cast<size_t>(std::min<int64_t>(bytes - written, block.size() * 8));
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) Die("cannot write " + path);
    written += static_cast<int64_t>(n);
  }
  ::close(fd);
}

// A source that is mostly a hole: fast to make and to read, the copy still writes every byte.
void MakeSparseSource(const std::string& path, int64_t bytes) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, bytes) != 0) Die("cannot make " + path);
  const char mark[] = "marked";
  if (::pwrite(fd, mark, sizeof mark, bytes / 2) < 0) Die("cannot write " + path);
  ::close(fd);
}

void ReadThrough(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

// Removes the last copy and waits until every write of the machine has reached its disk.
void FreshStart(const std::string& copy) {
  std::filesystem::remove(copy);
  ::sync();
}

bool SameSize(const std::string& a, const std::string& b) {
  return std::filesystem::file_size(a) == std::filesystem::file_size(b);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long VmHwmKib() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

int CopyOnce(const std::string& source, const std::string& destination) {
  PluginProcess process;
  const bool copied = CopyThroughJobWindow(source, destination);
  std::printf("VmHWM %ld kB\n", VmHwmKib());
  return copied && SameSize(source, destination) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--copy-once") return CopyOnce(argv[2], argv[3]);

  std::string dir = std::filesystem::temp_directory_path().string();
  int64_t size_mib = 1024;
  int rounds = 3;
  int64_t large_gib = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--dir")
      dir = argv[i + 1];
    else if (flag == "--size-mib")
      size_mib = std::atoll(argv[i + 1]);
    else if (flag == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--large-gib")
      large_gib = std::atoll(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: %s [--dir FOLDER] [--size-mib N] [--rounds N] [--large-gib N]\n", argv[0]);
      return 2;
    }
  }
  std::string work = dir + "/copy-bench-XXXXXX";
  if (::mkdtemp(work.data()) == nullptr) Die("cannot make a folder in " + dir);
  const std::string source = work + "/source.mdf";
  const std::string copy = work + "/SqlCopy.Tmp";
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();

  std::printf("source: %lld MiB in %s, %d rounds, median times\n", static_cast<long long>(size_mib),
              work.c_str(), rounds);
  MakeSource(source, size_mib << 20);
  ReadThrough(source);

  std::vector<double> ours, dd, cp;
  {
    PluginProcess process;
    for (int round = 0; round < rounds; ++round) {
      // Interleaved, each writing a fresh file, so that no tool always meets the same cache state.
      // Each starts once the writes of the one before have gone to the disk, so that none pays for
      // another's write-back.
      FreshStart(copy);
      const auto start = Clock::now();
      if (!CopyThroughJobWindow(source, copy) || !SameSize(source, copy)) Die("the working copy failed");
      ours.push_back(Seconds(Clock::now() - start));

      FreshStart(copy);
      dd.push_back(Run({"dd", "if=" + source, "of=" + copy, "bs=1025", "status=none"}).seconds);
      FreshStart(copy);
      cp.push_back(Run({"cp", source, copy}).seconds);
      std::filesystem::remove(copy);
    }
  }
  auto print_rounds = [](const char* label, const std::vector<double>& seconds) {
    std::printf("  %-6s", label);
    for (const double s : seconds) std::printf(" %6.3f", s);
    std::printf("\n");
  };
  std::printf("rounds (s):\n");
  print_rounds("ours", ours);
  print_rounds("dd", dd);
  print_rounds("cp", cp);
  const double dd_median = Median(dd);
  std::printf("%-34s %8.3f s  %5.2f x dd\n", "CopySourceFile (job window)", Median(ours),
              Median(ours) / dd_median);
  std::printf("%-34s %8.3f s  %5.2f x dd\n", "dd bs=1025", dd_median, 1.0);
  std::printf("%-34s %8.3f s  %5.2f x dd\n", "cp", Median(cp), Median(cp) / dd_median);

  // Peak memory, each copy in a fresh process that reports its own VmHWM (a spawned process's
  // ru_maxrss would include its parent's from before the exec). The empty source is the peer: the
  // same process with the window built and nothing to copy.
  std::printf("peak resident memory (VmHWM of a fresh process per copy):\n");
  const std::string empty = work + "/empty.mdf";
  const std::string large = work + "/large.mdf";
  MakeSource(empty, 0);
  MakeSparseSource(large, large_gib << 30);
  const std::pair<std::string, std::string> memory_runs[] = {
      {"empty source (peer)", empty},
      {std::to_string(size_mib) + " MiB source", source},
      {std::to_string(large_gib) + " GiB sparse source", large},
  };
  for (const auto& [label, path] : memory_runs) {
    const ChildRun run = Run({self, "--copy-once", path, copy});
    std::filesystem::remove(copy);
    long kib = -1;
    std::sscanf(run.output.c_str(), "VmHWM %ld kB", &kib);
    std::printf("  CopySourceFile, %-24s %8ld kB  (%.1f s)\n", label.c_str(), kib, run.seconds);
  }
  std::filesystem::remove_all(work);
  return 0;
}
