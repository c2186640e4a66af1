// A host program's view of the real plug-in for whole-job tests: the shared memory manager loaded
// first, COM on the thread, the manual clock, a host installation with the full instance library
// pointed at a fresh embedded server, a small sample database, and the plug-in loaded, called and
// unloaded as the host does it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MorlintDLL.h"
#include "job_fixtures.h"
#include "oleaut/oleaut.h"
#include "win/clock.h"
#include "win/dialog.h"
#include "win/file.h"
#include "win/module.h"

namespace job_test {

using DoItFunction = void (*)(BSTR*, uintptr_t, const char*, const char*, uintptr_t);

inline constexpr const char* kJobFailed = "数据预处理出现异常！";
inline constexpr const char* kAttachFailed = "不能还原数据库，创建失败";
inline constexpr const char* kNoConnection = "无法连接到数据库！异常信息：";

class JobTest : public ::testing::Test {
 public:  // the outcome table's rows arrange through it
  void SetUp() override {
    // The host brings in the shared memory manager itself before it loads the plug-in.
    sharemm_ = win::LoadLibrary((fs::path(VESK_PLUGIN_PATH).parent_path() / "libsharemm.so").c_str());
    ASSERT_NE(sharemm_, nullptr) << win::LastLoadError();
    live_blocks_ = reinterpret_cast<int64_t (*)()>(win::GetProcAddress(sharemm_, "SharemmLiveBlockCount"));
    ASSERT_NE(live_blocks_, nullptr);
    CoInitialize(nullptr);
    win::UseManualClock(true);
    MorlintClearLog();
    win::ClearShownMessageBoxes();
    fs::create_directories(server_);
    sample_db::Write(sample_.string(), {.voucher_rows = 96, .item_rows = 10});
    UseHost(Vandrel::kBoth);
    SetInstanceSettings(ServerConnection(server_), std::nullopt);
  }
  void TearDown() override {
    Unload();
    SetInstanceSettings(std::nullopt, std::nullopt);
    win::SetExecutablePathForTesting("");
    CoUninitialize();
    if (sharemm_ != nullptr) win::FreeLibrary(sharemm_);
  }

  void Load() {
    plugin_ = win::LoadLibrary(VESK_PLUGIN_PATH);
    ASSERT_NE(plugin_, nullptr) << win::LastLoadError();
    do_it_ = reinterpret_cast<DoItFunction>(win::GetProcAddress(plugin_, "DoIt"));
    ASSERT_NE(do_it_, nullptr);
  }
  void Unload() {
    if (plugin_ != nullptr) win::FreeLibrary(plugin_);
    plugin_ = nullptr;
    do_it_ = nullptr;
  }
  // A host installation of its own, with this variant of the instance library (none: nullopt).
  void UseHost(std::optional<Vandrel> variant) {
    hosts_.push_back(std::make_unique<HostInstallation>(
        scratch_.path() / ("host" + std::to_string(hosts_.size())), variant));
    win::SetExecutablePathForTesting(hosts_.back()->program.string());
  }
  // A work folder with its working folder, as the host prepares it.
  fs::path NewWorkFolder() {
    const fs::path work = scratch_.path() / ("work" + std::to_string(works_++));
    fs::create_directories(work / "TempLateTemp");
    return work;
  }

  struct Outcome {
    std::string result;
    uint64_t elapsed_ms;
  };
  Outcome RunJob(const fs::path& work, const fs::path& source) {
    if (plugin_ == nullptr) Load();
    BSTR result = nullptr;
    const uint64_t start = win::TickCount();
    do_it_(&result, 0, (work.string() + "/").c_str(), source.c_str(), 0);
    Outcome outcome{Utf8FromUtf16(result), win::TickCount() - start};
    SysFreeString(result);
    return outcome;
  }
  std::string Restored() const {
    return "Provider=EmbeddedSqlServer;Data Source=" + server_.string() + ";Initial Catalog=vudidi";
  }

  ScratchFolder scratch_;
  const fs::path server_ = scratch_.path() / "server";
  const fs::path sample_ = scratch_.path() / "sample.db";
  std::vector<std::unique_ptr<HostInstallation>> hosts_;
  int works_ = 0;
  win::HMODULE plugin_ = nullptr;
  DoItFunction do_it_ = nullptr;
  win::HMODULE sharemm_ = nullptr;
  int64_t (*live_blocks_)() = nullptr;
};

}  // namespace job_test
