// The instance library itself: where its connection strings come from and whose memory holds them.
#include <gtest/gtest.h>

#include "rtl/ansi_string.h"
#include "sharemm.h"
#include "win/module.h"
#include "window_fixtures.h"

namespace job_test {
namespace {

using InstanceFunction = void (*)(char**);

class InstanceLibraryTest : public WindowTest {
 protected:
  // Calls `name` of the full variant in a fresh host folder on a variable holding `before`.
  AnsiString Call(const char* name, const AnsiString& before = AnsiString()) {
    win::HMODULE module = win::LoadLibrary(host_.library.c_str());
    EXPECT_NE(module, nullptr) << win::LastLoadError();
    auto function = reinterpret_cast<InstanceFunction>(win::GetProcAddress(module, name));
    AnsiString variable = before;
    if (function != nullptr) function(variable.variable());
    win::FreeLibrary(module);
    return variable;
  }
  HostInstallation host_{scratch_.path() / "host", Vandrel::kBoth};
};

TEST_F(InstanceLibraryTest, TakesTheEnvironmentBeforeTheConfFileAndLeavesAnUnsetStringNull) {
  const AnsiString nothing = Call("GetSqlHinstance");
  EXPECT_TRUE(nothing.empty());
  EXPECT_EQ(nothing.ref_count(), 0);
  EXPECT_TRUE(Call("ShowSqlinstance").empty());

  host_.WriteConf({"conf-main", "conf-fallback"});
  EXPECT_EQ(Call("GetSqlHinstance").str(), "conf-main");
  EXPECT_EQ(Call("ShowSqlinstance").str(), "conf-fallback");

  SetInstanceSettings("env-main", "env-fallback");
  EXPECT_EQ(Call("GetSqlHinstance").str(), "env-main");
  EXPECT_EQ(Call("ShowSqlinstance").str(), "env-fallback");
}

// Without a fallback the main string comes back from ShowSqlinstance, so that the second attempt
// reports the main string's own failure instead of an empty string's.
TEST_F(InstanceLibraryTest, WithoutAFallbackShowSqlinstanceHandsBackTheMainStringAgain) {
  host_.WriteConf({"only-main"});
  EXPECT_EQ(Call("GetSqlHinstance").str(), "only-main");
  EXPECT_EQ(Call("ShowSqlinstance").str(), "only-main");
  host_.WriteConf({"conf-main", ""});
  EXPECT_EQ(Call("ShowSqlinstance").str(), "conf-main");
  SetInstanceSettings("env-main", "");
  EXPECT_EQ(Call("ShowSqlinstance").str(), "env-main");
}

TEST_F(InstanceLibraryTest, HandsOverASharedBlockThatOutlivesTheLibraryAndReleasesTheOldOne) {
  SetInstanceSettings("Data Source=x;Initial Catalog=master", std::nullopt);
  const int64_t live_before = SharemmLiveBlockCount();
  {
    const AnsiString text = Call("GetSqlHinstance", AnsiString("an earlier text"));
    // Read after the library was released: the block is the shared manager's, not the library's.
    EXPECT_EQ(text.str(), "Data Source=x;Initial Catalog=master");
    EXPECT_EQ(text.ref_count(), 1);
    EXPECT_EQ(SharemmLiveBlockCount(), live_before + 1);
  }
  EXPECT_EQ(SharemmLiveBlockCount(), live_before);
}

}  // namespace
}  // namespace job_test
