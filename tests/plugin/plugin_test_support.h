// What the plug-in's tests share: the process set up as the library's load sets it up, the
// host log as text, scratch folders and small files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DealWithSqlServerCopy.h"

namespace plugin_test {

// The host log's entries since the last clear, as UTF-8.
std::vector<std::string> HostLog();
void ClearHostLog();
// ANSI text of the plug-in as UTF-8, and back.
std::string Utf8(const AnsiString& ansi);
AnsiString AnsiPath(const std::filesystem::path& path);
std::string Utf8(const OLECHAR* text);

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The message of the file stream's open error (create = false) for `path`, or of its create error
// for a path whose folder is missing (so nothing is created).
std::string FileStreamError(const std::string& path, bool create);

// The job window's caption, by which the tests find its window during the modal run.
inline const char* const kJobWindowCaption = "sqlserver拷贝文件预处理";
inline const char* const kJobFailedPrefix = "数据预处理出现异常！";

// Each test starts with an empty host log, no idle hook, no timer limit, no message boxes shown,
// and leaves the thread's queue empty.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace plugin_test
