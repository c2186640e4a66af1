// The plug-in loaded and unloaded by a host, with no DoIt call in between.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "MorlintDLL.h"
#include "oleaut/oleaut.h"
#include "sharemm.h"
#include "win/dialog.h"
#include "win/module.h"

namespace {

TEST(PluginLifecycleTest, LoadAndUnloadLeaveTheSharedHeapAsItWas) {
  void* held_elsewhere = SharemmGetMem(16);  // a block of another module, live across the load
  const int64_t live_before = SharemmLiveBlockCount();
  const int64_t strings_before = OleLiveStringCount();

  win::HMODULE plugin = win::LoadLibrary(VESK_PLUGIN_PATH);
  ASSERT_NE(plugin, nullptr) << win::LastLoadError();
  EXPECT_GT(SharemmLiveBlockCount(), live_before)
      << "the class library's objects should come from the shared memory manager, bound at load";
  EXPECT_NE(win::GetProcAddress(plugin, "DoIt"), nullptr);
  EXPECT_EQ(win::GetProcAddress(plugin, "doit"), nullptr) << "names match with letter case";
  EXPECT_EQ(win::ModuleFileName(plugin), VESK_PLUGIN_PATH);
  // A host thread that starts and ends while the library is loaded touches none of it.
  std::thread([] {}).join();

  ASSERT_TRUE(win::FreeLibrary(plugin));
  EXPECT_EQ(dlopen(VESK_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed in the process";
  EXPECT_EQ(SharemmLiveBlockCount(), live_before) << "blocks taken at load were not given back at unload";
  EXPECT_EQ(OleLiveStringCount(), strings_before);
  EXPECT_EQ(MorlintLogCount(), 0);
  EXPECT_TRUE(win::ShownMessageBoxes().empty());
  EXPECT_EQ(SharemmFreeMem(held_elsewhere), 0) << "the unload freed a block it did not own";
}

TEST(PluginLifecycleTest, LoadsAgainAfterUnload) {
  const int64_t live_before = SharemmLiveBlockCount();
  for (int round = 0; round < 2; ++round) {
    win::HMODULE plugin = win::LoadLibrary(VESK_PLUGIN_PATH);
    ASSERT_NE(plugin, nullptr) << win::LastLoadError();
    ASSERT_TRUE(win::FreeLibrary(plugin));
    EXPECT_EQ(SharemmLiveBlockCount(), live_before) << "round " << round;
  }
}

// A host that ends without freeing the library: the unload runs as the process exits, after the
// host's own exit handlers, and must end it cleanly.
TEST(PluginLifecycleTest, ProcessMayEndWithTheLibraryLoaded) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool loaded = win::LoadLibrary(VESK_PLUGIN_PATH) != nullptr;
    std::exit(loaded ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
