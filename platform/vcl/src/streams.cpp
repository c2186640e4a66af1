// TStream and TFileStream over the win layer's files, with the file stream's block buffer.
#include "vcl/streams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "rtl/codepage.h"
#include "win/file.h"

namespace vcl {
namespace {

std::atomic<const FileStreamObserver*> stream_observer{nullptr};

void Notify(const TFileStream& stream, StreamOperation operation, int32_t count) {
  if (const FileStreamObserver* observer = stream_observer.load(std::memory_order_acquire)) {
    (*observer)(stream, operation, count);
  }
}

AnsiString SystemText() { return AnsiString(win::LastFileErrorText()); }
AnsiString ErrorText(const win::FileError& error) { return AnsiString(win::FileErrorText(error)); }

// The file's full path for messages, as the class library expands a file name: relative to the
// current folder, with "." and ".." resolved; the bytes of each name stay as they are.
AnsiString ExpandedName(const AnsiString& path) {
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path.str()), error);
  if (error) return path;
  return AnsiString(absolute.lexically_normal().native());
}

AnsiString Quoted(const char* before, const AnsiString& path) {
  return rtl::Ansi(before) + rtl::Ansi("\"") + ExpandedName(path) + rtl::Ansi("\". ");
}

// The share bits of a mode: compatibility mode (0) and fmShareExclusive both deny all sharing.
win::FileShare ToShare(uint16_t mode) {
  switch (mode & 0x00F0) {
    case fmShareDenyWrite:
      return win::FileShare::kRead;
    case fmShareDenyNone:
      return win::FileShare::kReadWrite;
    default:
      return win::FileShare::kNone;
  }
}

}  // namespace

int64_t TStream::Size() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void SetFileStreamObserverForTesting(const FileStreamObserver* observer) {
  stream_observer.store(observer, std::memory_order_release);
}

TFileStream::TFileStream(const AnsiString& file_name, uint16_t mode) : file_name_(file_name) {
  if ((mode & fmCreate) == fmCreate) {
    handle_ = win::CreateFile(file_name.c_str(), win::FileAccess::kReadWrite, ToShare(mode),
                              win::FileCreation::kCreateAlways);
    if (handle_ == win::kInvalidHandleValue)
      throw rtl::EFCreateError(Quoted("Cannot create file ", file_name) + SystemText());
    known_end_ = 0;  // emptied by the create
    gathers_writes_ = true;
    return;
  }
  // Write-only access is opened for reading and writing: the win layer knows no write-only handle.
  const auto access = (mode & 0x0003) == fmOpenRead ? win::FileAccess::kRead : win::FileAccess::kReadWrite;
  handle_ = win::CreateFile(file_name.c_str(), access, ToShare(mode), win::FileCreation::kOpenExisting);
  if (handle_ == win::kInvalidHandleValue)
    throw rtl::EFOpenError(Quoted("Cannot open file ", file_name) + SystemText());
}

TFileStream::~TFileStream() {
  if (handle_ == win::kInvalidHandleValue) return;
  if (!WriteGathered()) {
    // Nobody hears of this failure: leave an empty file rather than one that looks whole and is not.
    int64_t start = 0;
    win::SetFilePointer(handle_, 0, win::SeekOrigin::kBegin, start);
    win::SetEndOfFile(handle_);
  }
  win::CloseHandle(handle_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  Notify(*this, StreamOperation::kRead, count);
  if (!WriteGathered()) return 0;
  char* bytes = static_cast<char*>(buffer);
  const auto wanted = static_cast<uint32_t>(count);
  uint32_t done = 0;
  int64_t at = position_;
  while (done < wanted) {
    if (use_ == BufferUse::kReading && at >= block_start_ && at < block_start_ + block_bytes_) {
      const auto offset = static_cast<uint32_t>(at - block_start_);
      const uint32_t part = std::min(wanted - done, block_bytes_ - offset);
      std::memcpy(bytes + done, Block() + offset, part);
      done += part;
      at += part;
      continue;
    }
    if (done > 0 && known_end_ >= 0 && at >= known_end_) break;  // the next Read looks further
    if (!FillBlock(at)) return 0;
    if (block_bytes_ == 0) {
      if (at < known_end_) {
        known_end_ = -1;  // the file ends short of where it was seen to end: look again next time
        return 0;
      }
      break;
    }
  }
  position_ = at;
  return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  Notify(*this, StreamOperation::kWrite, count);
  if (!gathers_writes_) {
    // Written at once: a file this stream did not create holds earlier content, which it could not
    // cut to nothing at the close, so a failure must not wait for the close. A handle that cannot
    // write says why at once too.
    if (use_ == BufferUse::kReading) {
      use_ = BufferUse::kNone;
      block_bytes_ = 0;
    }
    uint32_t written = 0;
    if (!MoveFilePointer(position_) ||
        !win::WriteFile(handle_, buffer, static_cast<uint32_t>(count), written))
      return 0;
    position_ = file_pointer_ = position_ + written;
    if (known_end_ >= 0) known_end_ = std::max(known_end_, position_);
    return static_cast<int32_t>(written);
  }
  if (use_ == BufferUse::kReading) {
    use_ = BufferUse::kNone;
    block_bytes_ = 0;
  }
  if (use_ == BufferUse::kWriting && position_ != block_start_ + block_bytes_) {
    if (!WriteGathered()) return 0;
    use_ = BufferUse::kNone;  // gather anew where the position is
  }
  if (use_ != BufferUse::kWriting) {
    use_ = BufferUse::kWriting;
    block_start_ = position_;
    block_bytes_ = 0;
  }
  const char* bytes = static_cast<const char*>(buffer);
  const auto wanted = static_cast<uint32_t>(count);
  for (uint32_t done = 0; done < wanted;) {
    const uint32_t part = std::min(wanted - done, kBlockSize - block_bytes_);
    std::memcpy(Block() + block_bytes_, bytes + done, part);
    block_bytes_ += part;
    done += part;
    if (block_bytes_ == kBlockSize && !WriteGathered()) return 0;
  }
  position_ += count;
  if (known_end_ >= 0) known_end_ = std::max(known_end_, position_);
  return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == soCurrent) {
    base = position_;
  } else if (origin == soEnd) {
    base = LookAtEnd();
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) {
    throw rtl::EStreamError(Quoted("Cannot seek in file ", file_name_) +
                            ErrorText({win::FileErrorCode::kInvalidParameter, EOVERFLOW}));
  }
  if (target < 0) {
    throw rtl::EStreamError(Quoted("Cannot seek in file ", file_name_) +
                            ErrorText({win::FileErrorCode::kNegativeSeek, EINVAL}));
  }
  position_ = target;
  return target;
}

int64_t TFileStream::Size() {
  if (known_end_ >= 0 && position_ < known_end_) return known_end_;
  return LookAtEnd();
}

int64_t TFileStream::LookAtEnd() {
  int64_t end = 0;
  if (!win::SetFilePointer(handle_, 0, win::SeekOrigin::kEnd, end)) {
    throw rtl::EStreamError(Quoted("Cannot seek in file ", file_name_) + SystemText());
  }
  file_pointer_ = end;
  const int64_t gathered_end = use_ == BufferUse::kWriting ? block_start_ + block_bytes_ : 0;
  known_end_ = std::max(end, gathered_end);
  return known_end_;
}

bool TFileStream::FillBlock(int64_t offset) {
  use_ = BufferUse::kNone;
  block_bytes_ = 0;
  uint32_t got = 0;
  if (!MoveFilePointer(offset) || !win::ReadFile(handle_, Block(), kBlockSize, got)) return false;
  file_pointer_ = offset + got;
  use_ = BufferUse::kReading;
  block_start_ = offset;
  block_bytes_ = got;
  // Bytes found past the known end: the file has grown. A read past the end that finds nothing
  // says nothing of where the end is.
  if (known_end_ >= 0 && got > 0) known_end_ = std::max(known_end_, offset + got);
  return true;
}

bool TFileStream::WriteGathered() {
  if (use_ != BufferUse::kWriting || block_bytes_ == 0) return true;
  uint32_t written = 0;
  const bool moved = MoveFilePointer(block_start_);
  const bool whole =
      moved && win::WriteFile(handle_, Block(), block_bytes_, written) && written == block_bytes_;
  if (moved) file_pointer_ = block_start_ + written;
  if (whole) {
    block_start_ += written;
    block_bytes_ = 0;
    return true;
  }
  position_ = block_start_ + written;
  use_ = BufferUse::kNone;
  block_bytes_ = 0;
  known_end_ = -1;  // what was counted on is not all there
  return false;
}

bool TFileStream::MoveFilePointer(int64_t offset) {
  if (file_pointer_ == offset) return true;
  int64_t moved = 0;
  if (!win::SetFilePointer(handle_, offset, win::SeekOrigin::kBegin, moved)) return false;
  file_pointer_ = moved;
  return true;
}

char* TFileStream::Block() {
  if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
  return block_.get();
}

}  // namespace vcl
