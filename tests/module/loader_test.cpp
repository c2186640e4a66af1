// The loader refuses the plug-in when a host library it imports from is missing or lacks the
// imported function, and then none of the plug-in's code runs; also for a host that loads it with
// lazy binding, since the plug-in asks for its imports to be bound at load. Each case runs in a
// child process, so that no library a case loads is in the process for the next one.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "win/module.h"

namespace {

namespace fs = std::filesystem;

struct LoaderCase {
  const char* name;
  const char* library;   // the host library that is missing or replaced
  const char* stand_in;  // the replacement without its functions, or null: none at all
  std::string expected;  // in the loader's text
  bool lazy = false;     // the host loads with lazy binding (RTLD_LAZY) instead of win::LoadLibrary
};

void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

// The installation folder without `library`: the plug-in and every other library beside it.
fs::path MakeInstallation(const LoaderCase& c) {
  const fs::path bin = fs::path(VESK_PLUGIN_PATH).parent_path();
  const fs::path dir = fs::temp_directory_path() / ("vesk-loader-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(VESK_PLUGIN_PATH, dir / fs::path(VESK_PLUGIN_PATH).filename());
  for (const auto& entry : fs::directory_iterator(bin)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with("lib") && file.ends_with(".so") && file != c.library)
      fs::copy_file(entry.path(), dir / file);
  }
  if (c.stand_in != nullptr) fs::copy_file(c.stand_in, dir / c.library);
  return dir;
}

// In the child: loads the other host library first where it is there (so that its log can be
// read), then the plug-in. Answers "loaded", or the loader's text followed by the log's size.
std::string TryLoad(const fs::path& dir, const LoaderCase& c) {
  std::string log_entries = "-";
  const fs::path morlint = dir / "libMorlintDLL.so";
  void* host_log = nullptr;
  if (std::string(c.library) != "libMorlintDLL.so") host_log = win::LoadLibrary(morlint.c_str());
  const fs::path plugin_path = dir / fs::path(VESK_PLUGIN_PATH).filename();
  std::string error;
  if (c.lazy) {
    if (dlopen(plugin_path.c_str(), RTLD_LAZY | RTLD_LOCAL) != nullptr) return "loaded";
    error = dlerror();
  } else {
    if (win::LoadLibrary(plugin_path.c_str()) != nullptr) return "loaded";
    error = win::LastLoadError();
  }
  if (host_log != nullptr) {
    auto count = reinterpret_cast<int32_t (*)()>(win::GetProcAddress(host_log, "MorlintLogCount"));
    log_entries = count != nullptr ? std::to_string(count()) : "?";
  }
  const bool still_loaded =
      dlopen((dir / fs::path(VESK_PLUGIN_PATH).filename()).c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
  return error + "\nlog entries: " + log_entries + (still_loaded ? "\nstill loaded" : "");
}

std::string RunInChild(const fs::path& dir, const LoaderCase& c) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string answer = TryLoad(dir, c);
    (void)!write(pipe_fds[1], answer.data(), answer.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return answer;
}

class LoaderTest : public testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderTest, RefusesThePluginAndRunsNoneOfIt) {
  const LoaderCase& c = GetParam();
  const fs::path dir = MakeInstallation(c);
  const std::string answer = RunInChild(dir, c);
  fs::remove_all(dir);
  EXPECT_NE(answer.find(c.expected), std::string::npos) << answer;
  EXPECT_EQ(answer.find("still loaded"), std::string::npos) << answer;
  if (std::string(c.library) != "libMorlintDLL.so") {
    EXPECT_NE(answer.find("log entries: 0"), std::string::npos) << answer;
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostLibraries, LoaderTest,
    testing::Values(LoaderCase{"WithoutMorlintDLL", "libMorlintDLL.so", nullptr,
                               "libMorlintDLL.so: cannot open shared object file"},
                    LoaderCase{"WithoutSharemm", "libsharemm.so", nullptr,
                               "libsharemm.so: cannot open shared object file"},
                    LoaderCase{"MorlintDLLWithoutWriteLog", "libMorlintDLL.so", VESK_EMPTY_MORLINT_PATH,
                               "undefined symbol: WriteLog"},
                    LoaderCase{"MorlintDLLWithoutWriteLogLoadedLazily", "libMorlintDLL.so",
                               VESK_EMPTY_MORLINT_PATH, "undefined symbol: WriteLog", true},
                    LoaderCase{"SharemmWithoutGetMem", "libsharemm.so", VESK_EMPTY_SHAREMM_PATH,
                               "undefined symbol: SharemmGetMem"}),
    [](const testing::TestParamInfo<LoaderCase>& row) { return std::string(row.param.name); });

// The complete installation loads, as a check on the cases above.
TEST(LoaderTest, LoadsWithBothHostLibraries) {
  const LoaderCase complete{"Complete", "none", nullptr, ""};
  const fs::path dir = MakeInstallation(complete);
  const std::string answer = RunInChild(dir, complete);
  fs::remove_all(dir);
  EXPECT_EQ(answer, "loaded");
}

}  // namespace
