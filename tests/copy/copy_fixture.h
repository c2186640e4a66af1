// The job window as the working copy sees it: the class library and COM set up as the library's
// load and the host set them up, a window constructed directly with its timer already off (the job
// sequence switches it off before it calls the copy), and a folder with a source and a working
// folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DealWithSqlServerCopy.h"
#include "file_fixtures.h"

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the step on the window with the given paths (UTF-8 as in the tests; passed through).
  bool Copy(const std::string& source, const std::string& working_copy);

  // Whether the file can be opened exclusively again, that is, nobody holds it.
  static bool Released(const std::string& path);

  ScratchFolder folder_;
  std::string source_;        // folder/source.mdf
  std::string working_dir_;   // folder/TempLateTemp/
  std::string working_copy_;  // working_dir_ + "SqlCopy.Tmp"
  std::unique_ptr<TForm_DealWithDAZ> window_;
};

constexpr int64_t kChunk = 1025;
inline int64_t PassesFor(int64_t size) { return (size + kChunk - 1) / kChunk; }
// The file streams move bytes to and from the files in blocks of this size.
constexpr int64_t kBlock = vcl::TFileStream::kBlockSize;
inline int64_t BlocksFor(int64_t size) { return (size + kBlock - 1) / kBlock; }
