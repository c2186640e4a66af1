/*
 * Checks how the rtl memory functions turn a manager's refusals into exceptions, and what resizing
 * does to a block. The functions work through one replaceable manager, so the tests swap in an
 * exhausted one or the shared heap for a scope. A block has to go back to the manager it came
 * from, which sets the order of the swaps.
 */
#include "rtl/memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "rtl/ansi_string.h"
#include "rtl/exceptions.h"
#include "sharemm_manager.h"

namespace {

void* NoBlock(int32_t) { return nullptr; }
void* NoResize(void*, int32_t) { return nullptr; }
// A non-zero result reports that the block could not be freed; the shared manager returns 0 on
// success.
int32_t Refuse(void*) { return 1; }

// A manager that has no memory left; the previous one comes back at the end of the scope.
class ScopedExhaustedManager {
 public:
  ScopedExhaustedManager() : previous_(rtl::GetMemoryManager()) {
    rtl::SetMemoryManager(rtl::MemoryManager{&NoBlock, &Refuse, &NoResize});
  }
  ~ScopedExhaustedManager() { rtl::SetMemoryManager(previous_); }

 private:
  rtl::MemoryManager previous_;
};

// The manager takes its size as int32_t. INT32_MAX + 1 = 2147483648 does not fit and could arrive
// as a negative number, so GetMem has to refuse it beforehand, and it refuses 0 too.
TEST(MemoryTest, SizesOutsideTheManagersRangeAreOutOfMemory) {
  for (size_t size : {size_t{0}, static_cast<size_t>(INT32_MAX) + 1, SIZE_MAX}) {
    SCOPED_TRACE(size);
    try {
      rtl::GetMem(size);
      ADD_FAILURE() << "no error";
    } catch (const rtl::EOutOfMemory& error) {
      EXPECT_STREQ(error.what(), "Out of memory");
    }
  }
}

TEST(MemoryTest, ManagerWithoutMemoryRaisesOutOfMemoryEverywhere) {
  void* block = rtl::GetMem(16);  // taken before the manager runs dry
  ScopedExhaustedManager exhausted;
  EXPECT_THROW(rtl::GetMem(1), rtl::EOutOfMemory);
  EXPECT_THROW(rtl::AnsiString("text"), rtl::EOutOfMemory);
  EXPECT_THROW(rtl::ReallocMem(nullptr, 8), rtl::EOutOfMemory);
  // The error itself needs no memory, so it can always be raised and read.
  try {
    throw rtl::EOutOfMemory();
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message().str(), "Out of memory");
  }
  // The exhausted manager refuses every free, so the built-in one is set early to release the
  // block. The scope's destructor then sets the saved manager once more.
  rtl::SetMemoryManager(rtl::BuiltInMemoryManager());
  rtl::FreeMem(block);
}

TEST(MemoryTest, FreeingWhatIsNoLiveBlockIsAnInvalidPointer) {
  vesk_test::ScopedSharedMemoryManager shared;
  char* block = static_cast<char*>(rtl::GetMem(32));
  try {
    rtl::FreeMem(block + 8);
    ADD_FAILURE() << "an inner address was accepted";
  } catch (const rtl::EInvalidPointer& error) {
    EXPECT_STREQ(error.what(), "Invalid pointer operation");
  }
  rtl::FreeMem(block);
  EXPECT_THROW(rtl::FreeMem(block), rtl::EInvalidPointer) << "a second free";
  EXPECT_NO_THROW(rtl::FreeMem(nullptr));
}

// A null block makes ReallocMem allocate and a size of 0 makes it free, so the live count goes up
// by one and back.
TEST(MemoryTest, ReallocKeepsTheContents) {
  vesk_test::ScopedSharedMemoryManager shared;
  const int64_t live = SharemmLiveBlockCount();
  auto* block = static_cast<char*>(rtl::ReallocMem(nullptr, 4));
  std::memcpy(block, "abcd", 4);
  block = static_cast<char*>(rtl::ReallocMem(block, 1 << 20));
  EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
  EXPECT_EQ(SharemmLiveBlockCount(), live + 1);
  EXPECT_EQ(rtl::ReallocMem(block, 0), nullptr);
  EXPECT_EQ(SharemmLiveBlockCount(), live);
}

TEST(MemoryTest, AbortHasItsMessage) {
  EXPECT_STREQ(rtl::EAbort().what(), "Operation aborted");
  EXPECT_STREQ(rtl::EAbort(rtl::AnsiString("stopped")).what(), "stopped");
}

}  // namespace
