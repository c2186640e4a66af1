// The job's first step: the working copy of the source data file, chunk by chunk, with the
// progress bar following the copy and the window's messages handled after every chunk.
#include <cstdint>
#include <memory>

#include "DealWithSqlServerCopy.h"
#include "vcl/streams.h"

namespace {

// Bytes moved per pass: one read and one write of at most this many.
constexpr int32_t kCopyChunkSize = 1025;

// The bar counts up to 2,147,483,647. A larger source is counted in units of 2^shift bytes, the
// same shift for its size and every position, so the bar still shows the share copied.
constexpr int64_t kMaxBarCount = 2147483647;

int BarShiftFor(int64_t size) {
  int shift = 0;
  while ((size >> shift) > kMaxBarCount) ++shift;
  return shift;
}

raize::TUnsignedLongint BarCount(int64_t bytes, int shift) {
  if (bytes <= 0) return 0;
  const int64_t count = bytes >> shift;
  // A source that grows during the copy must not wrap the count; the bar caps it at its total.
  return static_cast<raize::TUnsignedLongint>(count > kMaxBarCount ? kMaxBarCount : count);
}

// The copy loop. False when a pass fails: a read that fails or delivers nothing short of the end,
// a write that takes fewer bytes than were read, or any error raised during a pass.
bool CopyChunks(vcl::TStream& source, vcl::TStream& copy, raize::TRzProgressBar& bar, int bar_shift) {
  try {
    char buffer[kCopyChunkSize];
    while (source.Position() < source.Size()) {
      const int32_t read = source.Read(buffer, kCopyChunkSize);
      if (read <= 0) return false;
      if (copy.Write(buffer, read) != read) return false;
      bar.SetPartsComplete(BarCount(source.Position(), bar_shift));
      vcl::Application->ProcessMessages();
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool TForm_DealWithDAZ::CopySourceFile(AnsiString source_file, AnsiString temp_file) {
  bool result = false;
  // Declared in this order, the working copy is closed before the source on every way out.
  auto source = std::make_unique<vcl::TFileStream>(source_file, vcl::fmOpenRead | vcl::fmShareExclusive);
  auto copy = std::make_unique<vcl::TFileStream>(temp_file, vcl::fmCreate);

  const int64_t size = source->Size();
  const int bar_shift = BarShiftFor(size);
  Progress_Step->SetTotalParts(BarCount(size, bar_shift));
  source->SetPosition(0);

  if (CopyChunks(*source, *copy, *Progress_Step, bar_shift)) result = true;
  copy.reset();
  source.reset();
  return result;
}
