/*
 * Checks the shared heap's C functions by their return values and by two running counters, one of
 * live blocks and one of successful frees. SharemmFreeMem answers 0 for a block it released and
 * nonzero for an address it refuses. The counters carry over from one test to the next, so the
 * tests compare against values taken at their start.
 */
#include "sharemm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(SharemmTest, CountsLiveBlocksAndFrees) {
  const int64_t live = SharemmLiveBlockCount();
  const int64_t frees = SharemmFreeCount();
  void* a = SharemmGetMem(16);
  void* b = SharemmGetMem(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SharemmLiveBlockCount(), live + 2);
  EXPECT_EQ(SharemmFreeMem(a), 0);
  EXPECT_EQ(SharemmFreeMem(b), 0);
  EXPECT_EQ(SharemmLiveBlockCount(), live);
  EXPECT_EQ(SharemmFreeCount(), frees + 2);
}

TEST(SharemmTest, RefusesWhatIsNoLiveBlock) {
  const int64_t frees = SharemmFreeCount();
  char* block = static_cast<char*>(SharemmGetMem(32));
  int on_stack = 0;
  EXPECT_NE(SharemmFreeMem(block + 8), 0) << "inner address";
  EXPECT_NE(SharemmFreeMem(&on_stack), 0) << "foreign address";
  EXPECT_NE(SharemmFreeMem(nullptr), 0);
  EXPECT_EQ(SharemmReallocMem(&on_stack, 8), nullptr);
  EXPECT_EQ(SharemmFreeMem(block), 0);
  EXPECT_NE(SharemmFreeMem(block), 0) << "second free";
  // Of the five calls to SharemmFreeMem only one succeeds; refused calls leave the counter alone.
  EXPECT_EQ(SharemmFreeCount(), frees + 1);
  for (int32_t size : {0, -1}) {
    EXPECT_EQ(SharemmGetMem(size), nullptr) << size;
  }
}

TEST(SharemmTest, ResizeKeepsContentsAndTracksTheMovedBlock) {
  const int64_t live = SharemmLiveBlockCount();
  auto* block = static_cast<char*>(SharemmGetMem(8));
  std::memcpy(block, "12345678", 8);
  // Growing from 8 bytes to 1 MiB gives the block reason to move. Moved or not, it must still
  // count as one live block.
  auto* grown = static_cast<char*>(SharemmReallocMem(block, 1 << 20));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "12345678", 8), 0);
  EXPECT_EQ(SharemmLiveBlockCount(), live + 1);
  // A resize to 0 returns null but does not free: the block stays live and its owner must still
  // release it.
  EXPECT_EQ(SharemmReallocMem(grown, 0), nullptr);
  EXPECT_EQ(SharemmFreeMem(grown), 0) << "the resized block is the live one";
  EXPECT_EQ(SharemmLiveBlockCount(), live);
}

TEST(SharemmTest, ThreadsShareOneHeap) {
  const int64_t live = SharemmLiveBlockCount();
  const int64_t frees = SharemmFreeCount();
  constexpr int kThreads = 4;
  constexpr int kBlocks = 500;
  // Each thread frees the blocks its neighbour allocated.
  std::vector<std::vector<void*>> blocks(kThreads);
  // The lists are filled before any worker starts and only read afterwards, so the workers need no
  // lock for them.
  for (auto& list : blocks) {
    for (int i = 0; i < kBlocks; ++i) list.push_back(SharemmGetMem(24));
  }
  std::vector<std::thread> threads;
  int refused = 0;
  std::mutex refused_mutex;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The remainder wraps the last thread round to list 0. Each list has exactly one thread
      // freeing it, so no block is freed twice.
      for (void* block : blocks[(t + 1) % kThreads]) {
        void* fresh = SharemmGetMem(8);
        const bool ok = SharemmFreeMem(block) == 0 && SharemmFreeMem(fresh) == 0;
        if (!ok) {
          std::lock_guard lock(refused_mutex);
          ++refused;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(SharemmLiveBlockCount(), live);
  // Each of the 4 * 500 blocks is freed along with one fresh block, which makes 4000 frees.
  EXPECT_EQ(SharemmFreeCount(), frees + 2 * kThreads * kBlocks);
}

}  // namespace
