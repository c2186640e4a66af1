// The module layer itself: loading by path, the loader's text, the executable's path.
#include <gtest/gtest.h>

#include "sharemm.h"
#include "win/module.h"

namespace {

// Each path must give a null handle and leave a matching text in LastLoadError. The texts are
// compared as fragments, since the loader may add more around them.
TEST(ModuleApiTest, FailedLoadsReportTheLoadersText) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // The C library is already in this process, so its bare name would load if it were passed
  // straight to dlopen; a null handle shows that it is taken as a path.
  for (const Case& c :
       {Case{"/nonexistent/libnothing.so", "/nonexistent/libnothing.so: cannot open shared object file"},
        Case{"libc.so.6", "cannot open shared object file"},  // no library search
        Case{"", "no library path given"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(win::LoadLibrary(c.path), nullptr);
    EXPECT_NE(win::LastLoadError().find(c.expected), std::string::npos) << win::LastLoadError();
  }
  EXPECT_EQ(win::LoadLibrary(nullptr), nullptr);
  EXPECT_EQ(win::GetProcAddress(nullptr, "DoIt"), nullptr);
  EXPECT_FALSE(win::FreeLibrary(nullptr));
}

// A library that came in as a dependency, found by one of its addresses, serves lookups by name.
TEST(ModuleApiTest, ModuleFoundByAddressServesLookups) {
  win::HMODULE sharemm = win::ModuleOfAddress(reinterpret_cast<const void*>(&SharemmLiveBlockCount));
  ASSERT_NE(sharemm, nullptr);
  EXPECT_EQ(win::GetProcAddress(sharemm, "SharemmFreeMem"), reinterpret_cast<void*>(&SharemmFreeMem));
  EXPECT_TRUE(win::ModuleFileName(sharemm).ends_with("/libsharemm.so"));
  // Loading a module that is already present gives the same handle but takes one more reference,
  // which the FreeLibrary below gives back.
  win::HMODULE loaded = win::LoadLibrary(win::ModuleFileName(sharemm).c_str());
  EXPECT_EQ(loaded, sharemm) << "one module, one handle";
  win::FreeLibrary(loaded);
}

TEST(ModuleApiTest, ExecutablePathAndItsTestOverride) {
  const std::string real = win::ExecutablePath();
  EXPECT_TRUE(real.ends_with("/module_tests")) << real;
  // An address inside the module layer leads to its own library, not to the executable that calls
  // it.
  EXPECT_EQ(win::ModuleFileName(win::ModuleOfAddress(reinterpret_cast<const void*>(&win::ExecutablePath))),
            VESK_WIN_LIBRARY_PATH);
  win::SetExecutablePathForTesting("/opt/host/host.exe");
  EXPECT_EQ(win::ExecutablePath(), "/opt/host/host.exe");
  // An empty path ends the override; left in place, it would reach later tests in this process.
  win::SetExecutablePathForTesting("");
  EXPECT_EQ(win::ExecutablePath(), real);
}

}  // namespace
