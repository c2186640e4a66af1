/*
 * Prepares the process and the state around each test, and converts between the plug-in's ANSI or
 * UTF-16 texts and the UTF-8 that the tests compare. A global environment is registered while the
 * program loads, before any test runs. The host log, idle hook, timer limit and message queue are
 * shared by all tests of the process, so the fixture resets them around each one.
 */
#include "plugin_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "MorlintDLL.h"
#include "plugin_in_process.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "vcl/forms.h"
#include "vcl/streams.h"
#include "win/dialog.h"
#include "win/message.h"

namespace plugin_test {

namespace {

// Initialised for its side effect alone; GoogleTest takes ownership of the environment and deletes
// it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new vesk_test::PluginInProcess(/*shared_memory_manager=*/false));

}  // namespace

std::string Utf8(const OLECHAR* text) {
  // A null text becomes an empty string.
  return rtl::AnsiToUtf8(rtl::Utf16ToAnsi(text == nullptr ? u"" : text).view());
}

std::vector<std::string> HostLog() {
  std::vector<std::string> entries;
  for (int32_t i = 0; i < MorlintLogCount(); ++i) {
    void* module = nullptr;
    int32_t level = 0;
    const char16_t* text = nullptr;
    if (MorlintLogEntry(i, &module, &level, &text)) entries.push_back(Utf8(text));
  }
  return entries;
}

void ClearHostLog() { MorlintClearLog(); }

std::string Utf8(const AnsiString& ansi) { return rtl::AnsiToUtf8(ansi.view()); }

AnsiString AnsiPath(const std::filesystem::path& path) { return rtl::Ansi(path.string()); }

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-plugin-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string FileStreamError(const std::string& path, bool create) {
  try {
    vcl::TFileStream stream(rtl::Ansi(path),
                            create ? vcl::fmCreate : vcl::fmOpenRead | vcl::fmShareExclusive);
  } catch (const rtl::Exception& error) {
    return Utf8(error.Message());
  }
  // Reached only if the stream opened, which the caller did not expect; the test is marked as
  // failed.
  ADD_FAILURE() << "the file stream opened " << path;
  return {};
}

void PluginTest::SetUp() {
  ClearHostLog();
  win::SetIdleHook(nullptr);
  win::SetTimerLimit(-1);
  win::ClearShownMessageBoxes();
}

void PluginTest::TearDown() {
  win::SetIdleHook(nullptr);
  win::SetTimerLimit(-1);
  win::Message message;
  while (win::PeekMessage(message)) {
  }
}

}  // namespace plugin_test
