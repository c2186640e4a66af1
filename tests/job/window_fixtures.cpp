/*
 * Gives window tests a known starting state and the means to build job windows and read back
 * results. SetUp and TearDown reset process-wide settings, so one test's values do not reach the
 * next. A test takes its window from NewWindow, may give it a working copy, then checks message
 * texts or server rows.
 */
#include "window_fixtures.h"

#include "MorlintDLL.h"
#include "ado/adodb.h"
#include "plugin_in_process.h"
#include "rtl/codepage.h"
#include "vcl/forms.h"
#include "win/dialog.h"
#include "win/module.h"

namespace job_test {
namespace {

// The initialiser registers the environment before main runs; googletest owns and deletes it, so
// the pointer is never freed here.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new vesk_test::PluginInProcess(/*shared_memory_manager=*/true));

}  // namespace

void WindowTest::SetUp() {
  MorlintClearLog();
  win::ClearShownMessageBoxes();
  SqlConnectionString() = AnsiString();
  SetInstanceSettings(std::nullopt, std::nullopt);
  win::SetExecutablePathForTesting("");
}

void WindowTest::TearDown() {
  windows_.clear();
  SetInstanceSettings(std::nullopt, std::nullopt);
  win::SetExecutablePathForTesting("");
}

TForm_DealWithDAZ& WindowTest::NewWindow() {
  // The vector holds pointers, so references handed out earlier stay valid when it grows.
  windows_.emplace_back(new TForm_DealWithDAZ(vcl::Application),
                        [](TForm_DealWithDAZ* window) { delete window; });
  return *windows_.back();
}

void WindowTest::PlaceWorkingCopy(TForm_DealWithDAZ& window, const fs::path& source,
                                  const fs::path& work_folder) {
  const fs::path working_folder = work_folder / "TempLateTemp";
  fs::create_directories(working_folder);
  const fs::path copy = working_folder / "SqlCopy.Tmp";
  // With an empty source nothing is copied, but the folder is still created and both paths are
  // still set.
  if (!source.empty()) fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
  window.FTempFolder = rtl::Ansi(working_folder.string() + "/");
  window.FTempFile = rtl::Ansi(copy.string());
}

std::vector<std::string> ShownMessages() {
  std::vector<std::string> texts;
  for (const win::MessageBoxRecord& record : win::ShownMessageBoxes()) texts.push_back(record.text_utf8);
  return texts;
}

std::string Utf8(const AnsiString& ansi) { return rtl::AnsiToUtf8(ansi.view()); }

std::vector<std::string> ServerValues(const std::string& connection, const std::string& sql,
                                      const std::string& column) {
  // Declared before the query that points to it, so it is destroyed after the query.
  ado::TADOConnection server(nullptr);
  server.LoginPrompt = false;
  server.SetConnectionString(rtl::AnsiToUtf16(rtl::Ansi(connection).view()));
  ado::TADOQuery query(nullptr);
  query.SetConnection(&server);
  query.SQL().Add(rtl::Ansi(sql));
  query.Open();
  std::vector<std::string> values;
  for (; !query.Eof(); query.Next()) values.push_back(Utf8(query.FieldByName(column).AsString()));
  query.Close();
  server.SetConnected(false);
  return values;
}

}  // namespace job_test
