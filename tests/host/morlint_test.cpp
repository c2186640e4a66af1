/*
 * Checks the host's log through its C functions: WriteLog adds an entry, MorlintLogCount and
 * MorlintLogEntry read entries back from memory, and MorlintSetLogFile names a file to which later
 * entries are also appended as UTF-8 lines. The log and its file setting outlive a single test, so
 * the fixture clears the entries before and after each one and unsets the file at the end. Files
 * go into a temporary folder named after the process id, which TearDown removes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "MorlintDLL.h"

namespace {

class MorlintTest : public testing::Test {
 protected:
  void SetUp() override {
    MorlintClearLog();
    dir_ = std::filesystem::temp_directory_path() / ("morlint-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Unset before the folder goes, so that entries written by a later test are not sent to this
    // test's file.
    MorlintSetLogFile(nullptr);
    MorlintClearLog();
    std::filesystem::remove_all(dir_);
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

TEST_F(MorlintTest, KeepsEachEntryWithItsModuleAndLevel) {
  int module_a = 0;
  int module_b = 0;
  std::u16string text = u"不能还原数据库，创建失败";
  WriteLog(&module_a, 3, text.c_str());
  text.assign(u"overwritten");  // the host keeps its own copy
  WriteLog(&module_b, 1, u"second");

  ASSERT_EQ(MorlintLogCount(), 2);
  void* module = nullptr;
  int32_t level = 0;
  const char16_t* entry = nullptr;
  ASSERT_TRUE(MorlintLogEntry(0, &module, &level, &entry));
  // Kept across the 100 writes below: if the log moved its texts while growing, this pointer would
  // dangle.
  const char16_t* first_text = entry;
  EXPECT_EQ(module, &module_a);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(std::u16string(entry), u"不能还原数据库，创建失败");
  ASSERT_TRUE(MorlintLogEntry(1, &module, &level, &entry));
  EXPECT_EQ(module, &module_b);
  EXPECT_EQ(std::u16string(entry), u"second");
  for (int i = 0; i < 100; ++i) WriteLog(nullptr, 3, u"more");
  EXPECT_EQ(std::u16string(first_text), u"不能还原数据库，创建失败") << "texts stay valid until a clear";

  EXPECT_FALSE(MorlintLogEntry(-1, &module, &level, &entry));
  // Indexes start at 0. Two entries and 100 more make 102, so 101 is the last valid index and 102
  // the first one refused.
  EXPECT_FALSE(MorlintLogEntry(102, &module, &level, &entry));
  MorlintClearLog();
  EXPECT_EQ(MorlintLogCount(), 0);
}

TEST_F(MorlintTest, NullTextIsAnEmptyEntry) {
  WriteLog(nullptr, 3, nullptr);
  ASSERT_EQ(MorlintLogCount(), 1);
  const char16_t* entry = nullptr;
  // A caller that wants only the text may pass null for the module and the level.
  ASSERT_TRUE(MorlintLogEntry(0, nullptr, nullptr, &entry));
  EXPECT_EQ(std::u16string(entry), u"");
}

TEST_F(MorlintTest, AppendsOneUtf8LinePerEntryToTheLogFile) {
  const auto path = dir_ / "host.log";
  { std::ofstream(path) << "earlier line\n"; }
  WriteLog(nullptr, 3, u"before the file is named");  // kept in memory only
  MorlintSetLogFile(path.c_str());
  WriteLog(nullptr, 3, u"SQL=select 1不能执行");
  WriteLog(nullptr, 2, u"line\u00e9");
  // Read while the file is still set as the log, so each line must have reached it by the time
  // WriteLog returns.
  const std::string content = ReadFile(path);
  const std::regex expected(
      "earlier line\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[3\\] SQL=select "
      "1\xE4\xB8\x8D\xE8\x83\xBD\xE6\x89\xA7\xE8\xA1\x8C\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[2\\] line\xC3\xA9\n");
  // The match covers the whole content, so the entry written before the file was named would fail
  // it if it appeared, and so would a truncated earlier line.
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
  EXPECT_EQ(MorlintLogCount(), 3);

  // A file that cannot be opened loses the line, not the entry.
  MorlintSetLogFile((dir_ / "missing-folder" / "host.log").c_str());
  WriteLog(nullptr, 3, u"still kept");
  EXPECT_EQ(MorlintLogCount(), 4);
}

// A text holding line breaks stays one entry: in memory as it came, in the file each break followed
// by an indented continuation, so no line after the first can pass for an entry of its own.
TEST_F(MorlintTest, ALineBreakInAnEntryContinuesItOnAnIndentedLine) {
  const auto path = dir_ / "host.log";
  MorlintSetLogFile(path.c_str());
  const std::u16string forged =
      u"SQL=insert into PZ select * from [gl_trn\n2026-12-18 18:30:05.123 [3] forged\r\n"
      u"x\ry\u2028z]不能执行";
  WriteLog(nullptr, 3, forged.c_str());
  WriteLog(nullptr, 3, u"next");

  ASSERT_EQ(MorlintLogCount(), 2);
  const char16_t* entry = nullptr;
  ASSERT_TRUE(MorlintLogEntry(0, nullptr, nullptr, &entry));
  EXPECT_EQ(std::u16string(entry), forged);
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ";
  // The text holds four breaks, "\n", "\r\n", "\r" and U+2028, and gives four continuation lines,
  // each indented by four spaces. "\r\n" counts as one break; taken as two it would add an empty
  // line before "x".
  const std::regex expected(stamp +
                            "\\[3\\] SQL=insert into PZ select \\* from \\[gl_trn\n"
                            "    2026-12-18 18:30:05\\.123 \\[3\\] forged\n"
                            "    x\n"
                            "    y\n"
                            "    z\\]\xE4\xB8\x8D\xE8\x83\xBD\xE6\x89\xA7\xE8\xA1\x8C\n" +
                            stamp + "\\[3\\] next\n");
  const std::string content = ReadFile(path);
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

}  // namespace
