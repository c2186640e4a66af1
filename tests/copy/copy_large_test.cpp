// A source past 2 GiB: the bar, which counts to 2,147,483,647, shows a rising share and ends full,
// and the copy is whole. The source is sparse, with marked regions where the counts matter.
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "copy_fixture.h"

namespace {

// Marked bytes at an absolute offset; one list serves both to write the source and to check the
// copy.
struct Region {
  int64_t offset;
  std::string bytes;
};

// Gives fewer bytes at the end of the file and none when the open or the read fails, so a
// comparison with the expected region then fails.
std::string ReadAt(const std::string& path, int64_t offset, size_t length) {
  std::string bytes(length, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY);
  const ssize_t got = ::pread(fd, bytes.data(), length, offset);
  ::close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

TEST_F(CopyTest, ASourcePastTwoGibibytesIsCopiedWholeWithTheBarShowingTheShare) {
  // Comes to 2,147,486,728 bytes, 3,081 more than the bar can count: 2,095,110 passes, the last
  // with only 3 bytes.
  const int64_t size = (int64_t{2} << 30) + 3 * kChunk + 5;
  const std::vector<Region> regions = {
      {0, PatternBytes(4096, 1)},
      {(int64_t{1} << 30) - 100, PatternBytes(3000, 2)},
      {(int64_t{2} << 30) - 2000, PatternBytes(4000, 3)},  // across 2,147,483,647
      {size - 700, PatternBytes(700, 4)},
  };
  {
    const int fd = ::open(source_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so the stretches between the regions read as zeros.
    if (::ftruncate(fd, size) != 0) {
      ::close(fd);
      GTEST_SKIP() << "no sparse files here";
    }
    for (const Region& region : regions) {
      ASSERT_EQ(::pwrite(fd, region.bytes.data(), region.bytes.size(), region.offset),
                static_cast<ssize_t>(region.bytes.size()));
    }
    ::close(fd);
  }

  // The bar's percent, looked at every 2^18 passes (about 256 MiB).
  std::vector<int> shares;
  bool copied = false;
  {
    // Only streams on source.mdf are counted, so the number rises by one for each pass's read.
    StreamCalls passes("source.mdf", [this, &shares](vcl::StreamOperation, int number) {
      if (number % (1 << 18) == 0) shares.push_back(window_->Progress_Step->Percent());
    });
    copied = Copy(source_, working_copy_);
  }
  EXPECT_TRUE(copied);
  EXPECT_EQ(FileSizeOf(working_copy_), size);
  for (const Region& region : regions) {
    EXPECT_TRUE(ReadAt(working_copy_, region.offset, region.bytes.size()) == region.bytes)
        << "region at " << region.offset;
  }
  const raize::TRzProgressBar& bar = *window_->Progress_Step;
  EXPECT_GT(bar.TotalParts(), 0u);
  // The source has more bytes than this limit, so the parts cannot stand for one byte each here.
  EXPECT_LE(bar.TotalParts(), 2147483647u);
  EXPECT_EQ(bar.PartsComplete(), bar.TotalParts());
  EXPECT_EQ(bar.Percent(), 100);
  // Seven multiples of 262,144 fit into the passes; the last, 1,835,008, lies near 87 percent. The
  // looks are about 12.5 points apart, so even whole percents must rise.
  ASSERT_GE(shares.size(), 7u);
  for (size_t i = 1; i < shares.size(); ++i) EXPECT_GT(shares[i], shares[i - 1]) << "look " << i;
  EXPECT_GT(shares.front(), 0);
  EXPECT_LT(shares.back(), 100);
}

}  // namespace
