/*
 * Gives a copy test its paths and a fresh window to run CopySourceFile on, and afterwards restores
 * the process-wide state.
 */
#include "copy_fixture.h"

#include <sys/stat.h>

#include "plugin_in_process.h"
#include "vcl/forms.h"
#include "win/message.h"

namespace {

// Registered during static initialisation, before the tests run; googletest owns and deletes the
// environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new vesk_test::PluginInProcess(/*shared_memory_manager=*/false));

}  // namespace

void CopyTest::SetUp() {
  source_ = folder_ / "source.mdf";
  working_dir_ = folder_ / "TempLateTemp/";
  working_copy_ = working_dir_ + "SqlCopy.Tmp";
  ASSERT_EQ(::mkdir(working_dir_.c_str(), 0755), 0);
  window_.reset(new TForm_DealWithDAZ(vcl::Application));
  window_->StartTimer->SetEnabled(false);
}

void CopyTest::TearDown() {
  window_.reset();
  win::SetFileSystemForTesting(nullptr);
  win::Message left;
  // Drains messages still queued, which would otherwise reach the next test.
  while (win::PeekMessage(left)) {
  }
}

bool CopyTest::Copy(const std::string& source, const std::string& working_copy) {
  return window_->CopySourceFile(AnsiString(source), AnsiString(working_copy));
}

// Opening without sharing succeeds only if nobody else holds the file; a missing file also gives
// false.
bool CopyTest::Released(const std::string& path) {
  const win::HANDLE file = win::CreateFile(path.c_str(), win::FileAccess::kRead, win::FileShare::kNone,
                                           win::FileCreation::kOpenExisting);
  if (file == win::kInvalidHandleValue) return false;
  win::CloseHandle(file);
  return true;
}
