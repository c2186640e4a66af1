// The plug-in's code linked into a test program: what the library's load and unload do for it
// (module handle, class library, the plug-in's unit), plus COM on the test thread as the host has it
// and the manual clock. A test program registers it once as a GoogleTest environment.
#pragma once

#include <gtest/gtest.h>

namespace vesk_test {

class PluginInProcess : public ::testing::Environment {
 public:
  // `shared_memory_manager`: take heap blocks from the host's shared memory manager, as the library
  // does, for programs in which instance-library strings cross into the plug-in's code.
  explicit PluginInProcess(bool shared_memory_manager) : shared_memory_manager_(shared_memory_manager) {}
  void SetUp() override;
  void TearDown() override;

 private:
  bool shared_memory_manager_;
};

}  // namespace vesk_test
