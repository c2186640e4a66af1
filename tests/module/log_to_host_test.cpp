// LogToHost from inside a library: WriteLog receives the library's own module handle, level 3 and
// the message converted from the ANSI code page into an OLE string that is freed after the call.
#include <gtest/gtest.h>

#include <string>

#include "MorlintDLL.h"
#include "oleaut/oleaut.h"
#include "test_locale.h"
#include "win/module.h"

namespace {

class LogToHostTest : public testing::Test {
 protected:
  void SetUp() override {
    MorlintClearLog();
    probe_ = win::LoadLibrary(VESK_LOG_PROBE_PATH);
    ASSERT_NE(probe_, nullptr) << win::LastLoadError();
    log_ = reinterpret_cast<void (*)(const char*, size_t)>(win::GetProcAddress(probe_, "ProbeLogToHost"));
    ASSERT_NE(log_, nullptr);
  }
  void TearDown() override {
    if (probe_ != nullptr) win::FreeLibrary(probe_);
    MorlintClearLog();
  }

  // Logs `message` through the library; answers the entry's text after checking handle and level.
  std::u16string LogAndRead(const std::string& message) {
    const int64_t strings = OleLiveStringCount();
    const int32_t index = MorlintLogCount();
    log_(message.data(), message.size());
    EXPECT_EQ(OleLiveStringCount(), strings) << "the OLE string was not freed";
    void* module = nullptr;
    int32_t level = 0;
    const char16_t* text = nullptr;
    if (!MorlintLogEntry(index, &module, &level, &text)) {
      ADD_FAILURE() << "nothing logged";
      return {};
    }
    EXPECT_EQ(module, probe_) << "not the library's own handle";
    EXPECT_NE(module, win::ModuleOfAddress(reinterpret_cast<const void*>(&MorlintClearLog)));
    EXPECT_NE(module, win::ModuleOfAddress(reinterpret_cast<const void*>(&LogToHostTest_Marker)));
    EXPECT_EQ(level, 3);
    return text != nullptr ? std::u16string(text) : u"(null)";
  }

  static void LogToHostTest_Marker() {}
  win::HMODULE probe_ = nullptr;
  void (*log_)(const char*, size_t) = nullptr;
};

TEST_F(LogToHostTest, Utf8Message) {
  VESK_USE_LOCALE(locale, "C.UTF-8");
  // The source is UTF-8, and so is this narrow literal.
  EXPECT_EQ(LogAndRead("数据预处理出现异常！Cannot open file"), u"数据预处理出现异常！Cannot open file");
  EXPECT_EQ(LogAndRead(""), u"") << "an empty message is still a valid string";
}

TEST_F(LogToHostTest, GbkMessage) {
  VESK_USE_LOCALE(locale, "zh_CN.GBK");
  // "无法连接到数据库！" in GBK, followed by ASCII.
  EXPECT_EQ(
      LogAndRead("\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB5\xBD\xCA\xFD\xBE\xDD\xBF\xE2\xA3\xA1 login failed"),
      u"无法连接到数据库！ login failed");
}

}  // namespace
