// TStream and TFileStream over the win layer's files.
#include "vcl/streams.h"

#include <filesystem>
#include <system_error>

#include "rtl/codepage.h"
#include "win/file.h"

namespace vcl {
namespace {

AnsiString SystemText() { return AnsiString(win::LastFileErrorText()); }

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

win::SeekOrigin ToOrigin(TSeekOrigin origin) {
  switch (origin) {
    case soBeginning:
      return win::SeekOrigin::kBegin;
    case soCurrent:
      return win::SeekOrigin::kCurrent;
    case soEnd:
      break;
  }
  return win::SeekOrigin::kEnd;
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

TFileStream::TFileStream(const AnsiString& file_name, uint16_t mode) : file_name_(file_name) {
  if ((mode & fmCreate) == fmCreate) {
    handle_ = win::CreateFile(file_name.c_str(), win::FileAccess::kReadWrite, ToShare(mode),
                              win::FileCreation::kCreateAlways);
    if (handle_ == win::kInvalidHandleValue)
      throw rtl::EFCreateError(Quoted("Cannot create file ", file_name) + SystemText());
    return;
  }
  // Write-only access is opened for reading and writing: the win layer knows no write-only handle.
  const auto access = (mode & 0x0003) == fmOpenRead ? win::FileAccess::kRead : win::FileAccess::kReadWrite;
  handle_ = win::CreateFile(file_name.c_str(), access, ToShare(mode), win::FileCreation::kOpenExisting);
  if (handle_ == win::kInvalidHandleValue)
    throw rtl::EFOpenError(Quoted("Cannot open file ", file_name) + SystemText());
}

TFileStream::~TFileStream() {
  if (handle_ != win::kInvalidHandleValue) win::CloseHandle(handle_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  uint32_t done = 0;
  if (count <= 0 || !win::ReadFile(handle_, buffer, static_cast<uint32_t>(count), done)) return 0;
  return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  uint32_t done = 0;
  if (count <= 0 || !win::WriteFile(handle_, buffer, static_cast<uint32_t>(count), done)) return 0;
  return static_cast<int32_t>(done);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t position = 0;
  if (!win::SetFilePointer(handle_, offset, ToOrigin(origin), position)) {
    throw rtl::EStreamError(Quoted("Cannot seek in file ", file_name_) + SystemText());
  }
  return position;
}

}  // namespace vcl
